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

// The sound is whole: writes the sizes into the header, closes the file and gives it its
// name (replacing an earlier file only with force). False with one line in *error when that
// fails; the sound is then as good as cut short, and host_wav_keep_cut decides what stays.
bool host_wav_finish(WavFile& wav, std::string* error);

// The capture ended early or failed: the whole frames that reached the file take its name
// when no file has it, with a header that says how many there are; an earlier file is never
// replaced, and then the cut sound is removed. One line in *report says which.
void host_wav_keep_cut(WavFile& wav, std::string* report);

// Closes and removes an unfinished WAV.
void host_wav_abandon(WavFile& wav);
