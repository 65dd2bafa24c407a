// wav_file_test.cpp - the WAV writer: header, length, byte order, temporary name, --force.
#include "host/captures/wav_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Reads a little-endian 32-bit value; the top byte is widened to uint32 before its shift by 24, so
// the shift does not overflow a signed int. For example, bytes 0x10 0x27 0x00 0x00 give 10000.
std::uint32_t u32_at(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t u16_at(const std::vector<unsigned char>& bytes, std::size_t at)
{
    // Reads a little-endian 16-bit value; the caller casts it back to int16 to compare samples.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string text_at(const std::vector<unsigned char>& bytes, std::size_t at)
{
    // Reads a four-character chunk tag such as "RIFF".
    return std::string(bytes.begin() + at, bytes.begin() + at + 4);
}

}  // namespace

TEST(WavFile, HeaderAndLengthMatchTheFramesWritten)
{
    ScratchFolder folder;
    const std::string path = folder / "show.wav";
    WavFile wav;
    std::string error;
    ASSERT_TRUE(host_wav_open(wav, path, 45000, false, &error)) << error;
    // Until it is finished, the file has no name of its own.
    EXPECT_FALSE(std::filesystem::exists(path));

    // 10000 frames in uneven pieces, with a sample pattern that shows the byte order.
    std::vector<std::int16_t> samples(2 * 10000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The pattern is truncated to int16 and both bytes change from sample to sample, so a
        // swapped byte order shows up; i = 1 gives -19963.
        samples[i] = static_cast<std::int16_t>(i * 37 - 20000);
    }
    // The pieces add up to 10000 frames, and the zero-frame write must also succeed. at counts
    // frames, so the pointer advances by at * 2 samples for stereo.
    const std::uint32_t pieces[] = {1, 4999, 0, 5000};
    std::size_t at = 0;
    for (std::uint32_t frames : pieces) {
        ASSERT_TRUE(host_wav_write(wav, samples.data() + at * 2, frames, &error)) << error;
        at += frames;
    }
    ASSERT_TRUE(host_wav_finish(wav, &error)) << error;

    const std::vector<unsigned char> bytes = read_bytes(path);
    // A 44-byte header plus 4 bytes a frame (2 channels of 16 bits) gives 40044 bytes.
    ASSERT_EQ(bytes.size(), 44u + 10000u * 4u);
    EXPECT_EQ(text_at(bytes, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field: 40044 - 8 = 40036.
    EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(text_at(bytes, 8), "WAVE");
    EXPECT_EQ(text_at(bytes, 12), "fmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16u);
    EXPECT_EQ(u16_at(bytes, 20), 1);        // PCM
    EXPECT_EQ(u16_at(bytes, 22), 2);        // stereo
    EXPECT_EQ(u32_at(bytes, 24), 45000u);   // frames a second
    // 45000 frames a second times a 4-byte frame gives 180000.
    EXPECT_EQ(u32_at(bytes, 28), 180000u);  // bytes a second
    EXPECT_EQ(u16_at(bytes, 32), 4);
    EXPECT_EQ(u16_at(bytes, 34), 16);
    EXPECT_EQ(text_at(bytes, 36), "data");
    EXPECT_EQ(u32_at(bytes, 40), 40000u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(static_cast<std::int16_t>(u16_at(bytes, 44 + i * 2)), samples[i]) << i;
    }
    // Only the finished file is left in the folder, with no temporary name beside it.
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"show.wav"});
}

TEST(WavFile, ReplacesAnExistingFileOnlyWithForce)
{
    ScratchFolder folder;
    const std::string path = folder / "show.wav";
    write_text(path, "keep me");
    WavFile wav;
    std::string error;
    // Without force the existing file stays as it was, all 7 bytes of "keep me".
    EXPECT_FALSE(host_wav_open(wav, path, 45000, false, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(path).size(), 7u);

    ASSERT_TRUE(host_wav_open(wav, path, 45000, true, &error)) << error;
    const std::int16_t silence[2] = {0, 0};
    ASSERT_TRUE(host_wav_write(wav, silence, 1, &error)) << error;
    ASSERT_TRUE(host_wav_finish(wav, &error)) << error;
    // A 44-byte header plus one 4-byte frame gives 48 bytes.
    EXPECT_EQ(read_bytes(path).size(), 48u);
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"show.wav"});
}

TEST(WavFile, UnwritablePlacesAreNamedAndLeaveNothing)
{
    ScratchFolder folder;
    write_text(folder / "plain", "");
    std::filesystem::create_directory(folder.path / "folder");
    // The four places are a missing parent, a parent that is a plain file, an existing folder, and
    // that folder with a trailing slash.
    const std::string places[] = {folder / "missing/show.wav", folder / "plain/show.wav",
                                  folder / "folder", folder / "folder/"};
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        WavFile wav;
        std::string error;
        EXPECT_FALSE(host_wav_open(wav, place, 45000, true, &error));
        EXPECT_NE(error.find(place), std::string::npos) << error;
    }
    // Each failed open leaves nothing behind, not even a temporary file.
    EXPECT_EQ(folder_names(folder.path), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(folder_names(folder.path / "folder").empty());
}
