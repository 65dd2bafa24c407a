// frame_folder.cpp - checking, creating, clearing and probing a frame folder.
#include "host/headless/frame_folder.h"

#include "file/output_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// The name of the file made to prove that the folder can be written, before its temporary
// form: ".frame.tmp-PID-N".
constexpr const char* PROBE_NAME = "frame";

static bool is_glob_frame_name(const char* name)
{
    const std::size_t length = std::strlen(name);
    return length >= 10 && std::strncmp(name, "frame-", 6) == 0 &&
           std::strcmp(name + length - 4, ".png") == 0;
}

// The names this host writes: frame- then digits then .png.
static bool is_written_frame_name(const char* name)
{
    if (!is_glob_frame_name(name)) return false;
    const std::size_t length = std::strlen(name);
    for (std::size_t i = 6; i < length - 4; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

static std::string use_error(const std::string& folder, int error_number)
{
    return "cannot use frames folder " + folder + ": " + output_file_errno_text(error_number);
}

// The first frame-*.png in folder, "" when there is none; false when it cannot be listed.
static bool find_earlier_frame(const std::string& folder, std::string* earlier_frame,
                               std::string* error)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        *error = "cannot read frames folder " + folder + ": " + output_file_errno_text(errno);
        return false;
    }
    earlier_frame->clear();
    while (const dirent* entry = readdir(listing)) {
        if (is_glob_frame_name(entry->d_name)) {
            *earlier_frame = entry->d_name;
            break;
        }
    }
    closedir(listing);
    return true;
}

bool host_check_frame_folder(const std::string& folder, bool force, std::string* error)
{
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            *error = use_error(folder, ENOTDIR);
            return false;
        }
        std::string earlier_frame;
        if (!find_earlier_frame(folder, &earlier_frame, error)) return false;
        if (!earlier_frame.empty() && !force) {
            *error = "frames folder " + folder + " already holds frames (" + earlier_frame +
                     "); add --force to replace them";
            return false;
        }
        if (access(folder.c_str(), W_OK | X_OK) != 0) {
            *error = use_error(folder, errno);
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        *error = use_error(folder, errno);
        return false;
    }
    // Missing: the folder it would be made in decides.
    std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    while (!parent.empty() && stat(parent.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            *error = use_error(folder, errno);
            return false;
        }
        parent = parent.parent_path();
    }
    if (parent.empty()) parent = ".";
    if (stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = use_error(folder, ENOTDIR);
        return false;
    }
    if (access(parent.c_str(), W_OK | X_OK) != 0) {
        *error = use_error(folder, errno);
        return false;
    }
    return true;
}

bool host_make_frame_folder(const std::string& folder, std::vector<std::string>* created,
                            std::string* error)
{
    created->clear();
    std::vector<std::string> missing;
    struct stat info;
    for (std::filesystem::path part = folder; !part.empty() && part != part.root_path();
         part = part.parent_path()) {
        if (stat(part.c_str(), &info) == 0) break;
        missing.push_back(part.string());
    }
    for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
        if (mkdir(part->c_str(), 0777) != 0 && errno != EEXIST) {
            *error = use_error(folder, errno);
            host_unmake_frame_folder(*created);
            created->clear();
            return false;
        }
        created->push_back(*part);
    }
    std::string probe;
    const int fd = output_file_open_temporary(folder + "/" + PROBE_NAME, &probe);
    if (fd < 0) {
        *error = "cannot write to frames folder " + folder + ": " + output_file_errno_text(errno);
        host_unmake_frame_folder(*created);
        created->clear();
        return false;
    }
    close(fd);
    output_file_discard(probe);
    return true;
}

void host_unmake_frame_folder(const std::vector<std::string>& created)
{
    for (auto part = created.rbegin(); part != created.rend(); ++part) rmdir(part->c_str());
}

bool host_clear_frame_folder(const std::string& folder, std::string* error)
{
    for (const OutputLeftover& leftover : output_file_find_leftovers(folder)) {
        if (leftover.name == PROBE_NAME || is_written_frame_name(leftover.name.c_str())) {
            unlink(leftover.path.c_str());
        }
    }
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        *error = "cannot read frames folder " + folder + ": " + output_file_errno_text(errno);
        return false;
    }
    std::string removal_error;
    while (const dirent* entry = readdir(listing)) {
        if (!is_written_frame_name(entry->d_name)) continue;
        const std::string frame = folder + "/" + entry->d_name;
        if (unlink(frame.c_str()) != 0 && removal_error.empty()) {
            removal_error = "cannot replace " + frame + ": " + output_file_errno_text(errno);
        }
    }
    closedir(listing);
    if (!removal_error.empty()) {
        *error = removal_error;
        return false;
    }
    return true;
}
