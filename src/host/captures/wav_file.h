// wav_file.h - 16-bit stereo PCM WAV files, written as the sound comes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int WAV_HEADER_BYTES = 44;
constexpr int WAV_FRAME_BYTES = 4;  // left and right, 16 bits each

struct WavFile {
    std::FILE* file = nullptr;
    std::string path;            // the name it gets once finished
    std::string temporary_path;  // where it is written until then
    bool force = false;
    std::uint32_t rate_hz = 0;
    std::uint64_t frames = 0;
};

// Starts a WAV for path under a temporary name (an existing path is refused unless force).
// False with one line naming the file and the reason in *error.
bool host_wav_open(WavFile& wav, const std::string& path, std::uint32_t rate_hz, bool force,
                   std::string* error);

// Appends frames of interleaved left, right samples.
bool host_wav_write(WavFile& wav, const std::int16_t* stereo, std::uint32_t frames,
                    std::string* error);

// Ends the file: the header gets the sizes of the whole frames that reached it (their number
// in wav.frames) and the file is closed, still under its temporary name. False with one line
// in *error when the sound could not all be written; the temporary then holds what could,
// unless closing failed too, when it is removed (temporary_path empty).
bool host_wav_close(WavFile& wav, std::string* error);

// The sound is whole: closes the file and gives it its name (replacing an earlier file only
// with force; one that took the name meanwhile is kept, and the sound beside it). False with
// one line in *error when that fails.
bool host_wav_finish(WavFile& wav, std::string* error);

// Closes and removes an unfinished WAV.
void host_wav_abandon(WavFile& wav);
