// output_file.cpp - output checks, temporary files, syncs and renames, on POSIX calls.
#include "file/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr int TEMPORARY_NAME_TRIES = 100;
constexpr int BESIDE_NAME_TRIES = 100;
constexpr const char* TEMPORARY_MARK = ".tmp-";
// ".NAME.tmp-PID-N" must fit in a folder entry: room for the mark, a pid and a try number.
constexpr std::size_t TEMPORARY_NAME_ROOM = 1 + 5 + 10 + 1 + 3;
constexpr char HASHED_NAME_MARK = '~';

// --- the temporaries held, for a process that must end at once ---

// A few are open at a time (a capture's WAV and video, a frame, a screenshot). A slot is
// taken before its file is created and freed once the file is renamed or removed. Taking and
// freeing go under a lock; a signal handler reads only the slots marked held, without locks
// or allocation, and never frees one, since the process is ending. A temporary that finds no
// slot is not made at all: every one that exists can be removed.
constexpr int TEMPORARY_SLOTS = 64;
constexpr std::size_t TEMPORARY_PATH_BYTES = PATH_MAX;

struct TemporarySlot {
    std::atomic<bool> held{false};
    char path[TEMPORARY_PATH_BYTES];
};

static TemporarySlot temporary_slots[TEMPORARY_SLOTS];
static std::mutex temporary_slots_lock;

// False with errno set when there is no room to hold it.
static bool hold_temporary(const std::string& path)
{
    if (path.size() >= TEMPORARY_PATH_BYTES) {
        errno = ENAMETOOLONG;
        return false;
    }
    const std::lock_guard<std::mutex> guard(temporary_slots_lock);
    for (TemporarySlot& slot : temporary_slots) {
        if (slot.held.load()) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.held.store(true);
        return true;
    }
    errno = EMFILE;
    return false;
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

void output_file_keep(const std::string& temporary_path)
{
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

std::string output_file_temporary_name(const std::string& name)
{
    if (name.size() + TEMPORARY_NAME_ROOM <= NAME_MAX) return name;
    // A long name stands in by its hash, so that the temporary still fits in the folder.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char byte : name) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
    }
    char hashed[24];
    std::snprintf(hashed, sizeof hashed, "%c%016llx", HASHED_NAME_MARK,
                  static_cast<unsigned long long>(hash));
    return hashed;
}

static std::string temporary_stem(const std::string& path)
{
    return folder_of(path) + "/." + output_file_temporary_name(name_of(path)) + TEMPORARY_MARK +
           std::to_string(static_cast<long>(getpid())) + "-";
}

// Makes a fresh temporary beside path with make(name), which returns -1 with errno set.
template <typename Make>
static int make_temporary(const std::string& path, std::string* temporary_path, Make make)
{
    const std::string stem = temporary_stem(path);
    // A name already taken, a leftover or someone's own file, is passed over and left alone.
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        *temporary_path = stem + std::to_string(attempt);
        if (!hold_temporary(*temporary_path)) return -1;
        const int made = make(temporary_path->c_str());
        if (made >= 0) return made;
        const int make_error = errno;
        release_temporary(*temporary_path);
        errno = make_error;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int output_file_open_temporary(const std::string& path, std::string* temporary_path)
{
    // O_EXCL makes what is written a fresh file of ours, not something a link points at.
    return make_temporary(path, temporary_path, [](const char* name) {
        return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
}

bool output_file_make_temporary_folder(const std::string& path, std::string* temporary_path)
{
    return make_temporary(path, temporary_path, [](const char* name) {
               return mkdir(name, 0777);
           }) >= 0;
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
    // A link, dangling or not, is a file that is there; what it leads to says what it is.
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return true;
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0) info.st_mode = S_IFREG;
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

bool output_file_is_leftover_of(const OutputLeftover& leftover, const std::string& name)
{
    return leftover.name == name || leftover.name == output_file_temporary_name(name);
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

// "dir/show.TAG.mkv" for "dir/show.mkv"; the stem is shortened (at a character's start) when
// the name would not fit in a folder entry.
std::string output_file_tagged_name(const std::string& path, const std::string& tag)
{
    const std::string name = name_of(path);
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : "";
    const std::size_t room = NAME_MAX - 1 - tag.size() - extension.size();
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    const std::string folder = path.find('/') == std::string::npos ? "" : folder_of(path) + "/";
    return (folder == "//" ? "/" : folder) + stem + "." + tag + extension;
}

// Renames from to to unless to is taken; false with errno set.
static bool rename_no_replace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without the flag: check, then rename.
    struct stat info;
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

bool output_file_publish_beside(const std::string& temporary_path, const std::string& path,
                                const std::string& tag, std::string* kept_path,
                                std::string* error)
{
    struct stat info;
    if (lstat(temporary_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        !sync_file(temporary_path)) {
        *error = write_error(path, errno);
        return false;
    }
    const std::string tagged = output_file_tagged_name(path, tag);
    const std::size_t dot = tagged.rfind('.');
    const bool tagged_has_extension = dot != std::string::npos && dot > tagged.rfind(tag);
    for (int attempt = 1; attempt <= BESIDE_NAME_TRIES; ++attempt) {
        std::string candidate = tagged;
        if (attempt > 1) {
            char number[16];
            std::snprintf(number, sizeof number, "-%d", attempt);
            candidate.insert(tagged_has_extension ? dot : candidate.size(), number);
        }
        if (rename_no_replace(temporary_path, candidate)) {
            release_temporary(temporary_path);
            *kept_path = candidate;
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            *error = write_error(candidate, errno);
            return false;
        }
    }
    *error = write_error(tagged, EEXIST);
    return false;
}

bool output_file_exchange(const std::string& a, const std::string& b)
{
#ifdef RENAME_EXCHANGE
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
#else
    // The web build's C library has no atomic exchange; nothing there swaps outputs.
    (void)a;
    (void)b;
    errno = ENOSYS;
#endif
    return false;
}

// Where path's last part lies: its folder's device and inode, and the name in it. A path
// naming a folder itself ("", ".", "..", "a/") is that folder, with no name.
struct Place {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

static Place place_of(std::string path)
{
    Place place;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string folder = folder_of(path), name = name_of(path);
    if (name.empty() || name == "." || name == "..") {
        folder = path.empty() ? "." : path;
        name.clear();
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return place;
    place.known = true;
    place.device = info.st_dev;
    place.inode = info.st_ino;
    place.name = name;
    return place;
}

bool output_file_same_place(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const Place first = place_of(a), second = place_of(b);
    return first.known && second.known && first.device == second.device &&
           first.inode == second.inode && first.name == second.name;
}
