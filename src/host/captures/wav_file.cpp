// wav_file.cpp - the WAV writer: header first with sizes to come, samples, then the sizes.
#include "host/captures/wav_file.h"

#include "file/output_file.h"
#include "host/captures/settled_capture.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// The format tag 1 in the fmt chunk marks plain integer PCM, so no extension fields follow it.
constexpr std::uint16_t PCM_FORMAT = 1;
constexpr std::uint16_t CHANNELS = 2;
constexpr std::uint16_t BITS_PER_SAMPLE = 16;
// The RIFF size field holds data_bytes + 36 in 32 bits, so the data may be at most 0xFFFFFFFF - 36
// = 4294967259 bytes; otherwise that field would wrap.
constexpr std::uint64_t MAX_DATA_BYTES = 0xFFFFFFFFu - (WAV_HEADER_BYTES - 8);
// A 64 KiB stdio buffer set in host_wav_open, so that the 16 KiB chunks from host_wav_write are
// gathered into fewer writes.
constexpr std::size_t OUTPUT_BUFFER_BYTES = 1 << 16;
// 4096 frames of 4 bytes make the 16384-byte stack buffer in host_wav_write.
constexpr std::uint32_t CHUNK_FRAMES = 4096;

// Little-endian, low byte first: 0x1234 becomes the bytes 34 12.
static void put_u16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

static void put_u32(std::uint8_t* at, std::uint32_t value)
{
    put_u16(at, static_cast<std::uint16_t>(value));
    put_u16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Builds the canonical 44-byte header: RIFF size = data + 36, a 16-byte fmt chunk, byte rate =
// rate × 4 (44100 Hz gives 176400), block align 4, then the data size.
static void make_header(std::uint8_t* header, std::uint32_t rate_hz, std::uint32_t data_bytes)
{
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, data_bytes + (WAV_HEADER_BYTES - 8));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, PCM_FORMAT);
    put_u16(header + 22, CHANNELS);
    put_u32(header + 24, rate_hz);
    put_u32(header + 28, rate_hz * WAV_FRAME_BYTES);
    put_u16(header + 32, WAV_FRAME_BYTES);
    put_u16(header + 34, BITS_PER_SAMPLE);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);
}

// An errno of 0 is reported as EIO, so the line still gives a reason.
static std::string write_error(const WavFile& wav, int error_number)
{
    return "cannot write " + wav.path + ": " +
           output_file_errno_text(error_number ? error_number : EIO);
}

bool host_wav_open(WavFile& wav, const std::string& path, std::uint32_t rate_hz, bool force,
                   std::string* error)
{
    // Resetting first means a WavFile reused from an earlier capture starts with frames 0 and no
    // stale paths.
    wav = WavFile{};
    wav.path = path;
    wav.force = force;
    wav.rate_hz = rate_hz;
    wav.file = output_file_create(path, force, &wav.temporary_path, error);
    if (wav.file == nullptr) return false;
    std::setvbuf(wav.file, nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
    std::uint8_t header[WAV_HEADER_BYTES];
    // Sizes of 0 hold the header's place; close_with_sizes writes the real ones over them at
    // offset 0.
    make_header(header, rate_hz, 0);
    if (std::fwrite(header, 1, sizeof header, wav.file) != sizeof header) {
        *error = write_error(wav, errno);
        host_wav_abandon(wav);
        return false;
    }
    return true;
}

bool host_wav_write(WavFile& wav, const std::int16_t* stereo, std::uint32_t frames,
                    std::string* error)
{
    // Checked before anything is written, in 64-bit arithmetic, so a write that would pass the
    // limit appends nothing at all.
    if ((wav.frames + frames) * WAV_FRAME_BYTES > MAX_DATA_BYTES) {
        *error = "cannot write " + wav.path + ": the sound is longer than a WAV file can hold";
        return false;
    }
    // Samples go out little-endian whatever the host's byte order.
    std::uint8_t bytes[CHUNK_FRAMES * WAV_FRAME_BYTES];
    while (frames > 0) {
        const std::uint32_t count = frames < CHUNK_FRAMES ? frames : CHUNK_FRAMES;
        for (std::uint32_t i = 0; i < count * CHANNELS; ++i) {
            put_u16(bytes + i * 2, static_cast<std::uint16_t>(stereo[i]));
        }
        // A short fwrite leaves wav.frames without that chunk, so close_with_sizes never counts
        // frames beyond those fully handed over.
        if (std::fwrite(bytes, WAV_FRAME_BYTES, count, wav.file) != count) {
            *error = write_error(wav, errno);
            return false;
        }
        wav.frames += count;
        stereo += count * CHANNELS;
        frames -= count;
    }
    return true;
}

// Makes the header describe the whole frames that reached the file, and closes it. The
// number of those frames in *frames; false with errno set when the file refuses.
static bool close_with_sizes(WavFile& wav, std::uint64_t* frames)
{
    // Measures what actually reached the file rather than trusting wav.frames, because a failed
    // flush can leave samples out. For example, a file of 44 + 10 bytes gives 10 data bytes,
    // rounded down to 8, which is 2 frames, then capped at wav.frames.
    const int fd = fileno(wav.file);
    struct stat info;
    std::uint64_t data_bytes = 0;
    // If fstat fails or the file is no longer than the header, the data counts as empty.
    if (fstat(fd, &info) == 0 && info.st_size > WAV_HEADER_BYTES) {
        data_bytes = static_cast<std::uint64_t>(info.st_size) - WAV_HEADER_BYTES;
    }
    data_bytes -= data_bytes % WAV_FRAME_BYTES;
    if (data_bytes > wav.frames * WAV_FRAME_BYTES) data_bytes = wav.frames * WAV_FRAME_BYTES;
    *frames = data_bytes / WAV_FRAME_BYTES;
    std::uint8_t header[WAV_HEADER_BYTES];
    make_header(header, wav.rate_hz, static_cast<std::uint32_t>(data_bytes));
    // ftruncate drops a torn partial frame. The header goes through the descriptor with pwrite,
    // which needs the stdio buffer flushed first (host_wav_close does that).
    bool written = ftruncate(fd, static_cast<off_t>(WAV_HEADER_BYTES + data_bytes)) == 0 &&
                   pwrite(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    // Saved before fclose can overwrite errno, so the reason reported is the truncate's or
    // pwrite's.
    const int error_number = errno;
    const bool closed = std::fclose(wav.file) == 0;
    wav.file = nullptr;
    if (!written) errno = error_number;
    return written && closed;
}

bool host_wav_close(WavFile& wav, std::string* error)
{
    std::uint64_t frames = 0;
    // The flush must come before close_with_sizes measures the file; if it fails, the sizes still
    // describe whatever did get there.
    const bool flushed = std::fflush(wav.file) == 0;  // what does not fit is lost either way
    const int flush_error = errno;
    // Only a failure to close deletes the temporary; a failed flush after a good close keeps it
    // with the partial sound.
    if (!close_with_sizes(wav, &frames)) {
        *error = write_error(wav, errno);
        host_wav_abandon(wav);
        return false;
    }
    wav.frames = frames;
    if (!flushed) {
        *error = write_error(wav, flush_error);
        return false;
    }
    return true;
}

bool host_wav_finish(WavFile& wav, std::string* error)
{
    // After a failed flush the file is closed but the temporary remains; abandoning here discards
    // it. After a failed close it is already gone, and this call does nothing.
    if (!host_wav_close(wav, error)) {
        host_wav_abandon(wav);
        return false;
    }
    CaptureOutcome outcome;
    outcome.whole = true;
    outcome.replace = wav.force;
    // For example, 88200 frames at 44100 Hz give 2.0 seconds.
    outcome.seconds = static_cast<double>(wav.frames) / wav.rate_hz;
    const bool named = host_settle_capture(wav.temporary_path, wav.path, outcome, "the sound",
                                           error);
    // Cleared whether or not the naming succeeded, so a later host_wav_abandon discards nothing.
    wav.temporary_path.clear();
    return named;
}

void host_wav_abandon(WavFile& wav)
{
    // Repeated calls do nothing once file is null and temporary_path is empty.
    if (wav.file != nullptr) std::fclose(wav.file);
    wav.file = nullptr;
    if (!wav.temporary_path.empty()) output_file_discard(wav.temporary_path);
    wav.temporary_path.clear();
}
