// output_file.cpp - output checks, temporary files, syncs and renames, on POSIX calls.
#include "file/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

constexpr int TEMPORARY_NAME_TRIES = 100;
constexpr const char* TEMPORARY_MARK = ".tmp-";

// --- the temporaries held, for a process that must end at once ---

// A few are open at a time (a capture's WAV and video, a frame, a screenshot). A slot is
// taken before its file is created and freed once the file is renamed or removed. Taking and
// freeing go under a lock; a signal handler reads only the slots marked held, without locks
// or allocation, and never frees one, since the process is ending.
constexpr int TEMPORARY_SLOTS = 16;
constexpr std::size_t TEMPORARY_PATH_BYTES = 4096;

struct TemporarySlot {
    std::atomic<bool> held{false};
    char path[TEMPORARY_PATH_BYTES];
};

static TemporarySlot temporary_slots[TEMPORARY_SLOTS];
static std::mutex temporary_slots_lock;

static void hold_temporary(const std::string& path)
{
    if (path.size() >= TEMPORARY_PATH_BYTES) return;
    const std::lock_guard<std::mutex> guard(temporary_slots_lock);
    for (TemporarySlot& slot : temporary_slots) {
        if (slot.held.load()) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.held.store(true);
        return;
    }
}

static void release_temporary(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(temporary_slots_lock);
    for (TemporarySlot& slot : temporary_slots) {
        if (slot.held.load() && path == slot.path) {
            slot.held.store(false);
            return;
        }
    }
}

void output_file_remove_temporaries()
{
    for (TemporarySlot& slot : temporary_slots) {
        if (slot.held.load()) unlink(slot.path);
    }
}

void output_file_discard(const std::string& temporary_path)
{
    unlink(temporary_path.c_str());
    release_temporary(temporary_path);
}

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
        hold_temporary(*temporary_path);
        const int fd = open(temporary_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0666);
        if (fd >= 0) return fd;
        const int open_error = errno;
        release_temporary(*temporary_path);
        errno = open_error;
        if (errno != EEXIST) return -1;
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
        output_file_discard(*temporary_path);
    }
    return file;
}

bool output_file_check(const std::string& path, bool replace, std::string* error)
{
    if (!may_write(path, replace, error)) return false;
    const std::string folder = folder_of(path);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        *error = write_error(path, errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = write_error(path, ENOTDIR);
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = write_error(path, errno);
        return false;
    }
    return true;
}

// "NAME" and the process's id from ".NAME.tmp-PID-N"; false for any other name.
static bool parse_temporary_name(const std::string& file_name, std::string* name, long* pid)
{
    const std::size_t mark = file_name.rfind(TEMPORARY_MARK);
    if (file_name.size() < 2 || file_name[0] != '.' || mark == std::string::npos || mark < 2) {
        return false;
    }
    const std::size_t pid_begin = mark + std::strlen(TEMPORARY_MARK);
    const std::size_t dash = file_name.find('-', pid_begin);
    if (dash == std::string::npos || dash == pid_begin || dash + 1 == file_name.size() ||
        dash - pid_begin > 9) {
        return false;
    }
    for (std::size_t i = pid_begin; i < file_name.size(); ++i) {
        if (i != dash && (file_name[i] < '0' || file_name[i] > '9')) return false;
    }
    *name = file_name.substr(1, mark - 1);
    *pid = std::stol(file_name.substr(pid_begin, dash - pid_begin));
    return true;
}

std::vector<OutputLeftover> output_file_find_leftovers(const std::string& folder)
{
    std::vector<OutputLeftover> leftovers;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return leftovers;
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    while (const dirent* entry = readdir(listing)) {
        std::string name;
        long pid = 0;
        if (!parse_temporary_name(entry->d_name, &name, &pid)) continue;
        // A process still running may be another run writing there now: its files stay.
        if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        leftovers.push_back(OutputLeftover{prefix + entry->d_name, name});
    }
    closedir(listing);
    return leftovers;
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
        if (rename(temporary_path.c_str(), path.c_str()) == 0) {
            release_temporary(temporary_path);
            return true;
        }
        *error = write_error(path, errno);
        return false;
    }
    // A link fails when the name is taken, where a rename would replace the file.
    if (link(temporary_path.c_str(), path.c_str()) == 0) {
        output_file_discard(temporary_path);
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
    if (rename(temporary_path.c_str(), path.c_str()) == 0) {
        release_temporary(temporary_path);
        return true;
    }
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
        output_file_discard(temporary_path);
        return false;
    }
    if (!give_name(temporary_path, path, replace, error)) {
        output_file_discard(temporary_path);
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
