// output_file.cpp - output checks, temporary files, syncs and renames, on POSIX calls.
#include "file/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr int TEMPORARY_NAME_TRIES = 100;

bool output_file_write_all(int fd, const void* data, std::size_t size)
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

std::string output_file_errno_text(int error_number)
{
    return std::strerror(error_number);
}

static std::string write_error(const std::string& path, int error_number)
{
    return "cannot write " + path + ": " + output_file_errno_text(error_number);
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

int output_file_open_temporary(const std::string& path, std::string* temporary_path)
{
    const std::string stem = folder_of(path) + "/." + name_of(path) + ".tmp-" +
                             std::to_string(static_cast<long>(getpid())) + "-";
    // O_EXCL makes what is written a fresh file of ours, not something a link points at; a
    // name already taken, a leftover or someone's own file, is passed over and left alone.
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        *temporary_path = stem + std::to_string(attempt);
        const int fd = open(temporary_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Whether path may be written: not a folder name, and when taken, a regular file that the
// caller asked to replace. The finished file is renamed into place, which would put a plain
// file where a device or a pipe was.
static bool may_write(const std::string& path, bool replace, std::string* error)
{
    if (path.empty() || path.back() == '/') {
        *error = "cannot write \"" + path + "\": not a file name";
        return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return true;
    const std::string verb = replace ? "cannot replace " : "cannot write ";
    if (S_ISDIR(info.st_mode)) {
        *error = verb + path + ": it is a folder";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = verb + path + ": it is not a regular file";
        return false;
    }
    if (!replace) {
        *error = path + " already exists; add --force to replace it";
        return false;
    }
    return true;
}

std::FILE* output_file_create(const std::string& path, bool replace, std::string* temporary_path,
                              std::string* error)
{
    if (!may_write(path, replace, error)) return nullptr;
    const int fd = output_file_open_temporary(path, temporary_path);
    if (fd < 0) {
        *error = write_error(path, errno);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = write_error(path, errno);
        close(fd);
        unlink(temporary_path->c_str());
    }
    return file;
}

static bool sync_file(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    const int sync_error = errno;
    close(fd);
    errno = sync_error;
    return synced;
}

static bool give_name(const std::string& temporary_path, const std::string& path,
                      bool replace, std::string* error)
{
    if (replace) {
        if (rename(temporary_path.c_str(), path.c_str()) == 0) return true;
        *error = write_error(path, errno);
        return false;
    }
    // A link fails when the name is taken, where a rename would replace the file.
    if (link(temporary_path.c_str(), path.c_str()) == 0) {
        unlink(temporary_path.c_str());
        return true;
    }
    const std::string taken = "cannot write " + path + ": it appeared while the show ran; add "
                              "--force to replace it";
    if (errno == EEXIST) {
        *error = taken;
        return false;
    }
    // Some file systems have no hard links: check, then rename.
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        *error = taken;
        return false;
    }
    if (rename(temporary_path.c_str(), path.c_str()) == 0) return true;
    *error = write_error(path, errno);
    return false;
}

bool output_file_publish(const std::string& temporary_path, const std::string& path,
                         bool replace, std::string* error)
{
    // The name goes to the file only once its bytes are on the disk: a crash then leaves
    // the old file or the new one, never an empty one under the new name.
    if (!sync_file(temporary_path)) {
        *error = write_error(path, errno);
        return false;
    }
    return give_name(temporary_path, path, replace, error);
}

static bool write_whole(const std::string& path, const void* data, std::size_t size,
                        bool replace, bool sync, std::string* error)
{
    if (!may_write(path, replace, error)) return false;
    std::string temporary_path;
    const int fd = output_file_open_temporary(path, &temporary_path);
    if (fd < 0) {
        *error = write_error(path, errno);
        return false;
    }
    bool written = output_file_write_all(fd, data, size) && (!sync || fsync(fd) == 0);
    int error_number = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error_number = errno;
    }
    if (!written) {
        *error = write_error(path, error_number);
        unlink(temporary_path.c_str());
        return false;
    }
    if (!give_name(temporary_path, path, replace, error)) {
        unlink(temporary_path.c_str());
        return false;
    }
    return true;
}

bool output_file_write(const std::string& path, const void* data, std::size_t size,
                       bool replace, std::string* error)
{
    return write_whole(path, data, size, replace, true, error);
}

bool output_file_write_unsynced(const std::string& path, const void* data, std::size_t size,
                                bool replace, std::string* error)
{
    return write_whole(path, data, size, replace, false, error);
}
