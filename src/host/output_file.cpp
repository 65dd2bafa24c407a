// output_file.cpp - output checks, temporary files and renames, on POSIX calls.
#include "host/output_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr int TEMPORARY_NAME_TRIES = 100;

bool host_write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;  // nothing taken: a retry would spin
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string host_errno_text(int error_number)
{
    return std::strerror(error_number);
}

static std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string name_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p: every missing folder on the way is created.
static bool make_folders(const std::string& folder, int* error_number)
{
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        if (mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
        *error_number = errno;
        return false;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        *error_number = errno;
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error_number = ENOTDIR;
        return false;
    }
    return true;
}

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

// Opens a new hidden file beside path, ".NAME.tmp-PID-N", with the usual permissions.
static int create_temporary(const std::string& path, std::string* temporary_path,
                            int* error_number)
{
    const std::string stem = folder_of(path) + "/." + name_of(path) + ".tmp-" +
                             std::to_string(static_cast<long>(getpid())) + "-";
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        *temporary_path = stem + std::to_string(attempt);
        const int fd = open(temporary_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    *error_number = errno;
    return -1;
}

bool host_prepare_frame_folder(const std::string& folder, bool force, std::string* error)
{
    int error_number = 0;
    if (!make_folders(folder, &error_number)) {
        *error = "cannot use frames folder " + folder + ": " + host_errno_text(error_number);
        return false;
    }
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        *error = "cannot read frames folder " + folder + ": " + host_errno_text(errno);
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
            removal_error = "cannot replace " + frame + ": " + host_errno_text(errno);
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
    const int fd = create_temporary(folder + "/frame", &probe, &error_number);
    if (fd < 0) {
        *error = "cannot write to frames folder " + folder + ": " + host_errno_text(error_number);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

std::FILE* host_create_output(const std::string& path, bool force, std::string* temporary_path,
                              std::string* error)
{
    struct stat info;
    if (path.empty() || path.back() == '/') {
        *error = "cannot write \"" + path + "\": not a file name";
        return nullptr;
    }
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = "cannot write " + path + ": it is a folder";
            return nullptr;
        }
        // The finished file is renamed into place, which would put a plain file where a
        // device or a pipe was.
        if (!S_ISREG(info.st_mode)) {
            *error = "cannot write " + path + ": it is not a regular file";
            return nullptr;
        }
        if (!force) {
            *error = path + " already exists; add --force to replace it";
            return nullptr;
        }
    }
    int error_number = 0;
    const int fd = create_temporary(path, temporary_path, &error_number);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + host_errno_text(error_number);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + host_errno_text(errno);
        close(fd);
        unlink(temporary_path->c_str());
    }
    return file;
}

bool host_publish_output(const std::string& temporary_path, const std::string& path,
                         bool force, std::string* error)
{
    if (force) {
        if (rename(temporary_path.c_str(), path.c_str()) == 0) return true;
        *error = "cannot write " + path + ": " + host_errno_text(errno);
        return false;
    }
    // A link fails when the name is taken, where a rename would replace the file.
    if (link(temporary_path.c_str(), path.c_str()) == 0) {
        unlink(temporary_path.c_str());
        return true;
    }
    if (errno == EEXIST) {
        *error = "cannot write " + path + ": it appeared while the show ran; add --force to "
                 "replace it";
        return false;
    }
    // Some file systems have no hard links: check, then rename.
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        *error = "cannot write " + path + ": it appeared while the show ran; add --force to "
                 "replace it";
        return false;
    }
    if (rename(temporary_path.c_str(), path.c_str()) == 0) return true;
    *error = "cannot write " + path + ": " + host_errno_text(errno);
    return false;
}

bool host_write_output(const std::string& path, const void* data, std::size_t size, bool force,
                       std::string* error)
{
    std::string temporary_path;
    int error_number = 0;
    const int fd = create_temporary(path, &temporary_path, &error_number);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + host_errno_text(error_number);
        return false;
    }
    if (!host_write_all(fd, data, size)) {
        *error = "cannot write " + path + ": " + host_errno_text(errno);
        close(fd);
        unlink(temporary_path.c_str());
        return false;
    }
    if (close(fd) != 0) {
        *error = "cannot write " + path + ": " + host_errno_text(errno);
        unlink(temporary_path.c_str());
        return false;
    }
    if (!host_publish_output(temporary_path, path, force, error)) {
        unlink(temporary_path.c_str());
        return false;
    }
    return true;
}
