// frame_folder.cpp - checking, creating, clearing and probing a frame folder.
#include "host/headless/frame_folder.h"

#include "file/output_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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

// Whether every frame-NNNNNN.png in folder is a file that a new set may replace.
static bool frames_can_be_replaced(const std::string& folder, std::string* error)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        *error = "cannot read frames folder " + folder + ": " + output_file_errno_text(errno);
        return false;
    }
    bool replaceable = true;
    while (const dirent* entry = readdir(listing)) {
        if (!is_written_frame_name(entry->d_name)) continue;
        const std::string frame = folder + "/" + entry->d_name;
        struct stat info;
        if (lstat(frame.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            *error = "cannot replace " + frame + ": it is " +
                     (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file");
            replaceable = false;
            break;
        }
    }
    closedir(listing);
    return replaceable;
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
        if (!earlier_frame.empty() && !frames_can_be_replaced(folder, error)) return false;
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
        if (error != nullptr) {
            *error = "cannot read frames folder " + folder + ": " + output_file_errno_text(errno);
        }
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
        if (error != nullptr) *error = removal_error;
        return false;
    }
    return true;
}

// --- a set of frames written whole or kept as cut ---

// Whether name is a file this host writes in a frames folder, or a temporary of one that
// an earlier run left.
static bool is_ours(const std::string& folder, const char* name)
{
    if (is_written_frame_name(name)) return true;
    for (const OutputLeftover& leftover : output_file_find_leftovers(folder)) {
        if (leftover.path == folder + "/" + name &&
            (leftover.name == PROBE_NAME || is_written_frame_name(leftover.name.c_str()))) {
            return true;
        }
    }
    return false;
}

// Removes what this host wrote in folder, moving anything else to keep_in (when given), then
// the folder itself once empty. False when something had to stay.
static bool empty_and_remove(const std::string& folder, const std::string& keep_in)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return false;
    std::vector<std::string> others;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (is_ours(folder, entry->d_name)) {
            unlink((folder + "/" + name).c_str());
        } else {
            others.push_back(name);
        }
    }
    closedir(listing);
    bool emptied = true;
    for (const std::string& name : others) {
        const std::string from = folder + "/" + name, to = keep_in + "/" + name;
        if (keep_in.empty() ||
            renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            emptied = false;
        }
    }
    return emptied && rmdir(folder.c_str()) == 0;
}

bool host_open_frame_set(FrameSet& set, const std::string& folder, bool force,
                         std::string* error)
{
    set = FrameSet{};
    set.folder = folder;
    std::string earlier_frame;
    struct stat info;
    if (force && stat(folder.c_str(), &info) == 0 &&
        find_earlier_frame(folder, &earlier_frame, error) && !earlier_frame.empty()) {
        // The earlier set stays whole until the new one is: it is written beside.
        if (!output_file_make_temporary_folder(folder, &set.writing)) {
            *error = use_error(folder, errno);
            return false;
        }
        set.beside = true;
        return true;
    }
    if (!host_make_frame_folder(folder, &set.created, error)) return false;
    set.writing = folder;
    if (force && !host_clear_frame_folder(folder, error)) {
        host_unmake_frame_folder(set.created);
        return false;
    }
    return true;
}

bool host_publish_frame_set(FrameSet& set, std::string* error)
{
    if (!set.beside) return true;
    // From here the folder is taken to hold the new set, as it will in a moment.
    std::string earlier = set.writing;
    set.beside = false;
    set.writing = set.folder;
    if (!output_file_exchange(earlier, set.folder)) {
        // Without an exchange: the earlier set steps aside, then the new one takes its name.
        const std::string written = earlier;
        std::string aside;
        const bool moved = output_file_make_temporary_folder(set.folder, &aside) &&
                           rmdir(aside.c_str()) == 0 &&
                           rename(set.folder.c_str(), aside.c_str()) == 0;
        if (!aside.empty()) output_file_keep(aside);
        if (!moved || rename(written.c_str(), set.folder.c_str()) != 0) {
            const int rename_error = errno;
            if (moved) rename(aside.c_str(), set.folder.c_str());
            set.beside = true;
            set.writing = written;
            *error = "cannot replace the frames in " + set.folder + ": " +
                     output_file_errno_text(rename_error);
            return false;
        }
        earlier = aside;
    }
    // The earlier frames are now where the new ones were written; what else was there moves
    // into the folder again.
    output_file_keep(earlier);
    if (!empty_and_remove(earlier, set.folder)) {
        *error = "the earlier frames of " + set.folder + " are left in " + earlier;
        return false;
    }
    return true;
}

void host_drop_frame_set(FrameSet& set)
{
    if (set.beside) {
        output_file_keep(set.writing);
        empty_and_remove(set.writing, "");
    } else {
        host_clear_frame_folder(set.folder, nullptr);
        host_unmake_frame_folder(set.created);
    }
    set = FrameSet{};
}
