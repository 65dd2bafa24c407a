// config_file.h - writing MSE.CFG, and replacing a file without leaving it half-written.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

constexpr const char* CONFIG_FILE_NAME = "MSE.CFG";
constexpr std::size_t CONFIG_FILE_BYTES = 10;
constexpr int TEMPORARY_NAME_TRIES = 100;

// What MSE.CFG says: the device (0 = no sound, 1..6 = the kit's devices) and where the card
// sits. The fifth word of the file is reserved and written as 0.
struct SoundSettings {
    std::uint16_t device;
    std::uint16_t port;
    std::uint16_t irq_level;
    std::uint16_t dma_channel;
};

inline void config_file_encode(const SoundSettings& settings,
                               std::uint8_t (&bytes)[CONFIG_FILE_BYTES])
{
    const std::uint16_t words[CONFIG_FILE_BYTES / 2] = {
        settings.device, settings.port, settings.irq_level, settings.dma_channel, 0};
    for (std::size_t i = 0; i < CONFIG_FILE_BYTES / 2; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
}

// Writes `bytes` to `path` through a new temporary file beside it, then renames it over the
// old one: a reader sees the old file or the new one, never a part. On false, `error` names
// the file and the reason, and the old file is as it was. Only a regular file is replaced: a
// rename would put a plain file in place of a device or a pipe.
inline bool replace_file(const std::filesystem::path& path, const std::uint8_t* bytes,
                         std::size_t size, std::string& error)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = "cannot replace " + path.string() + ": " +
                (S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "it is not a regular file");
        return false;
    }
    // O_EXCL makes what is written a fresh file of ours, not something a link points at; a
    // name already taken, a leftover or someone's own file, is passed over and left alone.
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES && fd < 0; ++attempt) {
        temporary = path;
        temporary += attempt == 0 ? std::string(".tmp") : ".tmp" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    int write_errno = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            write_errno = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (write_errno == 0 && ::fsync(fd) != 0) write_errno = errno;
    if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno != 0) {
        error = "cannot write " + temporary.string() + ": " + std::strerror(write_errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

inline bool write_config_file(const std::filesystem::path& path, const SoundSettings& settings,
                              std::string& error)
{
    std::uint8_t bytes[CONFIG_FILE_BYTES];
    config_file_encode(settings, bytes);
    return replace_file(path, bytes, sizeof bytes, error);
}
