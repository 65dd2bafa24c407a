// frame_folder.cpp - creating, clearing and probing a frame folder.
#include "host/headless/frame_folder.h"

#include "file/output_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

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

bool host_prepare_frame_folder(const std::string& folder, bool force, std::string* error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (!made && !std::filesystem::is_directory(folder, made) && !made) {
        made = std::make_error_code(std::errc::not_a_directory);
    }
    if (made) {
        *error = "cannot use frames folder " + folder + ": " + made.message();
        return false;
    }
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        *error = "cannot read frames folder " + folder + ": " + output_file_errno_text(errno);
        return false;
    }
    std::string earlier_frame;
    std::string removal_error;
    while (const dirent* entry = readdir(listing)) {
        if (!is_glob_frame_name(entry->d_name)) continue;
        if (earlier_frame.empty()) earlier_frame = entry->d_name;
        if (!force || !is_written_frame_name(entry->d_name)) continue;
        const std::string frame = folder + "/" + entry->d_name;
        if (unlink(frame.c_str()) != 0 && removal_error.empty()) {
            removal_error = "cannot replace " + frame + ": " + output_file_errno_text(errno);
        }
    }
    closedir(listing);
    if (!earlier_frame.empty() && !force) {
        *error = "frames folder " + folder + " already holds frames (" + earlier_frame +
                 "); add --force to replace them";
        return false;
    }
    if (!removal_error.empty()) {
        *error = removal_error;
        return false;
    }
    std::string probe;
    const int fd = output_file_open_temporary(folder + "/frame", &probe);
    if (fd < 0) {
        *error = "cannot write to frames folder " + folder + ": " + output_file_errno_text(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}
