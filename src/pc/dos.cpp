// dos.cpp - DOS files by handle, read-only, and the C library's buffered streams over them.
#include "pc/machine_parts.h"

#include "pc/pc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// DOS hands out 0..4 to its standard devices; a program's files start at 5.
constexpr int FIRST_HANDLE = 5;
constexpr int MAX_HANDLES = 255;
constexpr std::uint32_t STREAM_BUFFER_BYTES = 16384;
constexpr std::int64_t LARGEST_POSITION = 0x7FFFFFFF;
// Reading takes the time a hard disk of the day took through DOS, a sector at a time: a
// second for every 256 KiB.
constexpr std::int64_t DISK_BYTES_PER_SECOND = 256 * 1024;

// Host file descriptors by handle - FIRST_HANDLE; -1 for a closed handle.
static std::vector<int> open_files;

struct PcStream {
    int handle;
    std::int64_t position;       // where the next byte comes from
    std::int64_t buffer_start;   // the file position of buffer[0]
    std::uint32_t buffer_bytes;  // how much of buffer holds file bytes
    // The last read found nothing more: getc's end-of-file indicator, which holds until a
    // seek, so that reading on past the end asks the file nothing each byte.
    bool at_end;
    std::uint8_t buffer[STREAM_BUFFER_BYTES];
};

static std::set<PcStream*> open_streams;
// The stream last found open: a stream is read a byte at a time, and looking it up in
// open_streams for every byte would cost more than the byte.
static PcStream* last_checked_stream = nullptr;

void dos_power_on()
{
    // Files a previous run left open stay open: whoever holds their handles may still close
    // them.
}

void dos_release_program()
{
    for (PcStream* stream : open_streams) delete stream;
    open_streams.clear();
    last_checked_stream = nullptr;
    for (int descriptor : open_files) {
        if (descriptor >= 0) close(descriptor);
    }
    open_files.clear();
}

// --- names ---

static char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool same_name_ignoring_case(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    }
    return *a == *b;
}

// The name to open: a path as given (DOS's backslashes as separators), or the entry of the
// current folder whose name matches regardless of case. An exact match wins; among others,
// the first in byte order, so that the choice does not depend on the folder's order.
static void resolve_name(const char* name, std::string& path)
{
    path = name;
    const bool has_path = path.find('/') != std::string::npos ||
                          path.find('\\') != std::string::npos ||
                          path.find("..") != std::string::npos;
    if (has_path) {
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
        return;
    }
    DIR* folder = opendir(".");
    if (folder == nullptr) return;
    std::string best;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, name) == 0) {
            best = entry->d_name;
            found = true;
            break;
        }
        if (same_name_ignoring_case(entry->d_name, name) && (!found || best > entry->d_name)) {
            best = entry->d_name;
            found = true;
        }
    }
    closedir(folder);
    if (found) path = best;
}

// --- handles ---

static int file_descriptor(int handle, const char* operation)
{
    const int index = handle - FIRST_HANDLE;
    if (index < 0 || index >= static_cast<int>(open_files.size()) || open_files[index] < 0) {
        pc_fatal("%s: handle %d is not open", operation, handle);
    }
    return open_files[index];
}

int pc_file_open(const char* name)
{
    if (name == nullptr || name[0] == '\0') return -1;
    std::string path;
    resolve_name(name, path);
    // Without O_NONBLOCK a named pipe would hold the open until a writer came.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return -1;
    // DOS opens files only: not a folder, and nothing here stands in for a device.
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);

    for (std::size_t i = 0; i < open_files.size(); ++i) {
        if (open_files[i] < 0) {
            open_files[i] = descriptor;
            return static_cast<int>(i) + FIRST_HANDLE;
        }
    }
    if (open_files.size() >= MAX_HANDLES - FIRST_HANDLE) {
        close(descriptor);
        return -1;
    }
    open_files.push_back(descriptor);
    return static_cast<int>(open_files.size()) - 1 + FIRST_HANDLE;
}

std::int32_t pc_file_read(int handle, void* buffer, std::uint32_t bytes)
{
    const int descriptor = file_descriptor(handle, "file_read");
    if (bytes > LARGEST_POSITION) bytes = LARGEST_POSITION;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < bytes) {
        const ssize_t got = read(descriptor, out + done, bytes - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? static_cast<std::int32_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<std::uint32_t>(got);
    }
    pc_busy_ns(done * std::int64_t{1000000000} / DISK_BYTES_PER_SECOND);
    return static_cast<std::int32_t>(done);
}

std::int32_t pc_file_seek(int handle, std::int32_t offset, int origin)
{
    const int descriptor = file_descriptor(handle, "file_seek");
    int whence = SEEK_SET;
    if (origin == PC_SEEK_CUR) {
        whence = SEEK_CUR;
    } else if (origin == PC_SEEK_END) {
        whence = SEEK_END;
    } else if (origin != PC_SEEK_SET) {
        return -1;
    }
    const off_t before = lseek(descriptor, 0, SEEK_CUR);
    const off_t after = lseek(descriptor, offset, whence);
    // A position past what a 32-bit answer can say is refused as well, and undone.
    if (after < 0 || after > LARGEST_POSITION) {
        if (after >= 0 && before >= 0) lseek(descriptor, before, SEEK_SET);
        return -1;
    }
    return static_cast<std::int32_t>(after);
}

void pc_file_close(int handle)
{
    const int descriptor = file_descriptor(handle, "file_close");
    close(descriptor);
    open_files[handle - FIRST_HANDLE] = -1;
}

// --- streams ---

static PcStream* checked_stream(PcStream* stream, const char* operation)
{
    const bool last_checked = stream != nullptr && stream == last_checked_stream;
    if (!last_checked && open_streams.count(stream) == 0) {
        pc_fatal("%s: %p is not an open stream", operation, static_cast<void*>(stream));
    }
    last_checked_stream = stream;
    return stream;
}

PcStream* pc_stream_open(const char* name)
{
    const int handle = pc_file_open(name);
    if (handle < 0) return nullptr;
    PcStream* stream = new PcStream;
    stream->handle = handle;
    stream->position = 0;
    stream->buffer_start = 0;
    stream->buffer_bytes = 0;
    stream->at_end = false;
    open_streams.insert(stream);
    return stream;
}

std::uint8_t pc_stream_read_byte(PcStream* stream)
{
    checked_stream(stream, "stream_read_byte");
    const std::int64_t offset = stream->position - stream->buffer_start;
    if (offset < 0 || offset >= stream->buffer_bytes) {
        if (stream->at_end) return 0xFF;
        stream->buffer_start = stream->position;
        stream->buffer_bytes = 0;
        if (stream->position > LARGEST_POSITION ||
            pc_file_seek(stream->handle, static_cast<std::int32_t>(stream->position),
                         PC_SEEK_SET) < 0) {
            return 0xFF;
        }
        const std::int32_t got = pc_file_read(stream->handle, stream->buffer,
                                              STREAM_BUFFER_BYTES);
        // getc's EOF, stored in a byte, for the end of the file and a failed read alike.
        if (got <= 0) {
            stream->at_end = true;
            return 0xFF;
        }
        stream->buffer_bytes = static_cast<std::uint32_t>(got);
    }
    const std::uint8_t byte = stream->buffer[stream->position - stream->buffer_start];
    ++stream->position;
    return byte;
}

void pc_stream_seek(PcStream* stream, std::int32_t offset, int origin)
{
    checked_stream(stream, "stream_seek");
    std::int64_t base = 0;
    if (origin == PC_SEEK_CUR) {
        base = stream->position;
    } else if (origin == PC_SEEK_END) {
        base = pc_file_seek(stream->handle, 0, PC_SEEK_END);
        if (base < 0) return;
    } else if (origin != PC_SEEK_SET) {
        return;
    }
    const std::int64_t target = base + offset;
    if (target < 0 || target > LARGEST_POSITION) return;
    stream->position = target;
    stream->at_end = false;
}

void pc_stream_close(PcStream* stream)
{
    checked_stream(stream, "stream_close");
    open_streams.erase(stream);
    if (last_checked_stream == stream) last_checked_stream = nullptr;
    pc_file_close(stream->handle);
    delete stream;
}
