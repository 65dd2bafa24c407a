// video_encoder_test.cpp - the ffmpeg capture: streams, formats, and never losing a file.
#include "host/captures/video_encoder.h"

#include "host/picture.h"
#include "host/text_render.h"
#include "common/test_program.h"
#include "common/test_files.h"
#include "common/test_video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double VGA_HZ = 25175000.0 / 359200.0;

// Restores an environment variable or the current folder when the test ends.
struct SavedPath {
    std::string value = std::getenv("PATH") ? std::getenv("PATH") : "";
    ~SavedPath() { setenv("PATH", value.c_str(), 1); }
};
struct SavedFolder {
    fs::path folder = fs::current_path();
    ~SavedFolder() { fs::current_path(folder); }
};


// A 320 x 200 test picture that changes from frame to frame in every channel.
std::uint32_t source_pixel(int frame, int x, int y)
{
    const std::uint32_t red = static_cast<std::uint8_t>(x + frame * 7);
    const std::uint32_t green = static_cast<std::uint8_t>(y * 3 + frame);
    const std::uint32_t blue = static_cast<std::uint8_t>((x ^ y) + frame * 31);
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

std::vector<std::uint32_t> source_frame(int frame)
{
    std::vector<std::uint32_t> argb(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) argb[y * 320 + x] = source_pixel(frame, x, y);
    }
    return argb;
}

// A text screen of every character in many colours, the cursor hidden.
struct TextScreen {
    std::vector<std::uint16_t> cells = std::vector<std::uint16_t>(TEXT_COLUMNS * TEXT_ROWS);
    RefreshPicture picture{};
    TextScreen()
    {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i] = static_cast<std::uint16_t>((i % 256) | ((i * 7) % 128) << 8);
        }
        picture.text = cells.data();
        picture.cursor_row = TEXT_ROWS;
    }
};

// Sound frames due by the start of refresh n, on the machine's clock.
std::uint64_t sound_frames_before(std::uint64_t refresh)
{
    return refresh * AUDIO_RATE_HZ * VGA_REFRESH_RATE_DENOMINATOR / VGA_REFRESH_RATE_NUMERATOR;
}

std::int16_t sound_sample(std::uint64_t index)
{
    return static_cast<std::int16_t>((index * 389) % 40000 - 20000);
}

// Graphics frames (those from repeat_from to repeat_to - 1 all showing picture repeat_from),
// then text refreshes, with their sound.
struct Clip {
    int frames = 20;
    int repeat_from = -1, repeat_to = -1;
    int text_frames = 0;
    int picture(int frame) const
    {
        return frame >= repeat_from && frame < repeat_to ? repeat_from : frame;
    }
};

void record(VideoEncoder& encoder, const Clip& clip)
{
    std::vector<std::int16_t> stereo;
    TextScreen text;
    for (int frame = 0; frame < clip.frames + clip.text_frames; ++frame) {
        if (frame < clip.frames) {
            const std::vector<std::uint32_t> argb = source_frame(clip.picture(frame));
            ASSERT_TRUE(encoder.write_frame(argb.data(), 320, 200)) << encoder.error();
        } else {
            text.picture.number = static_cast<std::uint64_t>(frame);
            ASSERT_TRUE(encoder.write_refresh(text.picture)) << encoder.error();
        }
        const std::uint64_t first = sound_frames_before(frame);
        const std::uint64_t count = sound_frames_before(frame + 1) - first;
        stereo.resize(count * 2);
        for (std::uint64_t i = 0; i < count * 2; ++i) stereo[i] = sound_sample(first * 2 + i);
        ASSERT_TRUE(encoder.write_audio(stereo.data(), static_cast<std::uint32_t>(count)))
            << encoder.error();
    }
}

VideoSettings settings_for(const fs::path& file, int width = VIDEO_DEFAULT_WIDTH,
                           int height = VIDEO_DEFAULT_HEIGHT)
{
    VideoSettings settings;
    settings.path = file.string();
    settings.width = width;
    settings.height = height;
    return settings;
}

}  // namespace

// --- the capture ---

TEST(VideoEncoder, LosslessMkvHoldsEveryFrameAndTheSoundExactly)
{
    SKIP_WITHOUT_FFMPEG();
    ScratchFolder folder;
    const fs::path file = folder.path / "clip.mkv";
    Clip clip;
    clip.frames = 40;
    clip.repeat_from = 10, clip.repeat_to = 25;  // a pause: one picture held for 15 refreshes
    clip.text_frames = 5;                          // then the text screen: a change of size
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.start(settings_for(file))) << encoder.error();
    record(encoder, clip);
    ASSERT_TRUE(encoder.finish()) << encoder.error();
    EXPECT_EQ(encoder.frames_written(), 45u);
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"clip.mkv"}) << "no temporary left";

    EXPECT_EQ(probe(file, "v:0", "stream=codec_name,width,height,nb_read_frames"),
              "h264,1600,1200,45");
    EXPECT_NEAR(fraction(probe(file, "v:0", "stream=r_frame_rate")), VGA_HZ, 0.001);

    // Every decoded frame is its source scaled: a graphics pixel is a 5 x 6 block, a text
    // pixel 2 or 3 wide and 3 high.
    TextScreen text;
    std::vector<std::uint32_t> text_argb(TEXT_PICTURE_BYTES);
    host_refresh_to_argb(text.picture, text_argb.data());
    const std::size_t row_bytes = 1600 * 3, frame_bytes = row_bytes * 1200;
    std::vector<std::uint8_t> decoded, expected_row(row_bytes);
    int frame = 0, mismatched_frames = 0;
    decode(file, {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24"},
        [&](const char* data, std::size_t size) {
            decoded.insert(decoded.end(), data, data + size);
            while (decoded.size() >= frame_bytes) {
                bool same = true;
                for (int y = 0; y < 1200 && same; ++y) {
                    for (int x = 0; x < 1600; ++x) {
                        const std::uint32_t pixel =
                            frame < clip.frames
                                ? source_pixel(clip.picture(frame), x / 5, y / 6)
                                : text_argb[(y / 3) * TEXT_PICTURE_WIDTH + x * 720 / 1600];
                        expected_row[x * 3] = static_cast<std::uint8_t>(pixel >> 16);
                        expected_row[x * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
                        expected_row[x * 3 + 2] = static_cast<std::uint8_t>(pixel);
                    }
                    same = std::memcmp(decoded.data() + y * row_bytes, expected_row.data(),
                                       row_bytes) == 0;
                }
                mismatched_frames += !same;
                decoded.erase(decoded.begin(), decoded.begin() + frame_bytes);
                ++frame;
            }
        });
    EXPECT_EQ(frame, 45);
    EXPECT_EQ(mismatched_frames, 0);
    EXPECT_TRUE(decoded.empty());

    // The sound: as long as the pictures, every sample as written.
    EXPECT_EQ(probe(file, "a:0", "stream=codec_name,sample_rate,channels"), "flac,45000,2");
    std::vector<std::uint8_t> sound;
    decode(file, {"-map", "0:a", "-f", "s16le"},
        [&sound](const char* data, std::size_t size) {
            sound.insert(sound.end(), data, data + size);
        });
    ASSERT_EQ(sound.size(), sound_frames_before(45) * 4);
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < sound.size() / 2; ++i) {
        const auto sample = static_cast<std::int16_t>(sound[i * 2] | sound[i * 2 + 1] << 8);
        wrong += sample != sound_sample(i);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(VideoEncoder, SharingFormatsDecodeWithTheirCodecs)
{
    SKIP_WITHOUT_FFMPEG();
    struct FormatCase { const char* name; const char* video; const char* audio; };
    constexpr FormatCase CASES[] = {
        {"clip.mp4", "h264,640,400,yuv420p,150", "aac,48000"},
        {"clip.webm", "vp9,640,400,yuv420p,150", "opus,48000"},
        {"CAPS.MP4", "h264,640,400,yuv420p,150", "aac,48000"},
    };
    for (const FormatCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path file = folder.path / c.name;
        Clip clip;
        clip.frames = 150;  // two seconds: long enough for both encoders to buffer ahead
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings_for(file, 640, 400))) << encoder.error();
        record(encoder, clip);
        ASSERT_TRUE(encoder.finish()) << encoder.error();
        EXPECT_EQ(probe(file, "v:0", "stream=codec_name,width,height,pix_fmt,nb_read_frames"),
                  c.video);
        EXPECT_EQ(probe(file, "a:0", "stream=codec_name,sample_rate"), c.audio);
        std::size_t sound_bytes = 0;
        decode(file, {"-map", "0:a", "-f", "s16le"},
            [&sound_bytes](const char*, std::size_t size) { sound_bytes += size; });
        EXPECT_NEAR(sound_bytes / 4 / 48000.0, 150 / VGA_HZ, 0.05)
            << "sound as long as the pictures";
    }
}

TEST(VideoEncoder, RefusesBadSettingsBeforeWritingAnything)
{
    SKIP_WITHOUT_FFMPEG();
    struct BadCase { const char* name; int width, height; const char* says; };
    constexpr BadCase CASES[] = {
        {"clip.avi", 1600, 1200, "give a name ending in .mkv"},
        {"clip", 1600, 1200, "give a name ending in .mkv"},
        {".mkv", 1600, 1200, "give a name ending in .mkv"},
        {"clip.mp4", 1601, 1200, "even width and height"},
        {"clip.webm", 1600, 1199, "even width and height"},
        {"clip.mkv", 0, 1200, "out of range"},
        {"clip.mkv", 1600, 100000, "out of range"},
        {"missing/clip.mkv", 1600, 1200, "cannot write"},
    };
    for (const BadCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        VideoEncoder encoder;
        EXPECT_FALSE(encoder.start(settings_for(folder.path / c.name, c.width, c.height)));
        EXPECT_NE(encoder.error().find(c.says), std::string::npos) << encoder.error();
        EXPECT_EQ(encoder.error().rfind("record: ", 0), 0u) << encoder.error();
        EXPECT_TRUE(folder_names(folder.path).empty());
        EXPECT_FALSE(encoder.write_frame(source_frame(0).data(), 320, 200));
        EXPECT_FALSE(encoder.finish());
    }
}

TEST(VideoEncoder, AnExistingFileIsReplacedOnlyWhenForced)
{
    SKIP_WITHOUT_FFMPEG();
    ScratchFolder folder;
    const fs::path file = folder.path / "keep.mkv";
    std::ofstream(file) << "precious";

    VideoEncoder encoder;
    VideoSettings settings = settings_for(file, 320, 200);
    EXPECT_FALSE(encoder.start(settings));
    EXPECT_NE(encoder.error().find("already exists"), std::string::npos) << encoder.error();
    EXPECT_NE(encoder.error().find("--force"), std::string::npos) << encoder.error();
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"keep.mkv"});

    settings.force = true;
    ASSERT_TRUE(encoder.start(settings)) << encoder.error();
    record(encoder, Clip{});
    ASSERT_TRUE(encoder.finish()) << encoder.error();
    EXPECT_EQ(probe(file, "v:0", "stream=nb_read_frames"), "20");
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"keep.mkv"});
}

TEST(VideoEncoder, WithoutFfmpegSaysWhichPackageAndCreatesNothing)
{
    ScratchFolder folder;
    const fs::path empty_bin = folder.path / "bin";
    fs::create_directory(empty_bin);
    SavedPath saved;
    setenv("PATH", empty_bin.c_str(), 1);

    VideoEncoder encoder;
    EXPECT_FALSE(encoder.start(settings_for(folder.path / "clip.mkv")));
    const std::string& error = encoder.error();
    EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
    EXPECT_NE(error.find("Debian package ffmpeg"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"bin"});
}

TEST(VideoEncoder, ANameStartingWithADashIsAFileNotAnOption)
{
    SKIP_WITHOUT_FFMPEG();
    ScratchFolder folder;
    SavedFolder saved;
    fs::current_path(folder.path);
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.start(settings_for("-y.mkv", 320, 200))) << encoder.error();
    record(encoder, Clip{});
    ASSERT_TRUE(encoder.finish()) << encoder.error();
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"-y.mkv"});
    EXPECT_EQ(probe(folder.path / "-y.mkv", "v:0", "stream=nb_read_frames"), "20");
}

TEST(VideoEncoder, AFailingFfmpegIsReportedAndLeavesNoFile)
{
    // A stand-in ffmpeg that complains and quits, as a build without a codec would.
    ScratchFolder folder;
    const fs::path bin = folder.path / "bin";
    fs::create_directory(bin);
    const fs::path fake = bin / "ffmpeg";
    std::ofstream(fake) << "#!/bin/sh\n"
                           "echo 'first complaint' >&2\n"
                           "echo \"Unknown encoder 'libx264rgb'\" >&2\n"
                           "exit 3\n";
    fs::permissions(fake, fs::perms::owner_all);
    SavedPath saved;
    setenv("PATH", (bin.string() + ":" + saved.value).c_str(), 1);

    VideoEncoder encoder;
    ASSERT_TRUE(encoder.start(settings_for(folder.path / "clip.mkv", 320, 200)))
        << encoder.error();
    // Writing may fail at once or only at the end, once ffmpeg is seen to be gone.
    const std::vector<std::uint32_t> argb = source_frame(0);
    bool writing = true;
    for (int frame = 0; frame < 200 && writing; ++frame) {
        writing = encoder.write_frame(argb.data(), 320, 200);
    }
    EXPECT_FALSE(writing && encoder.finish());
    const std::string& error = encoder.error();
    EXPECT_NE(error.find("exit status 3"), std::string::npos) << error;
    EXPECT_NE(error.find("Unknown encoder 'libx264rgb'"), std::string::npos) << error;
    EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"bin"});
}

TEST(VideoEncoder, AnAbandonedCaptureLeavesNothingBehind)
{
    SKIP_WITHOUT_FFMPEG();
    ScratchFolder folder;
    {
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings_for(folder.path / "clip.mkv", 320, 200)))
            << encoder.error();
        Clip clip;
        clip.frames = 10;
        record(encoder, clip);
    }  // gone without finish(), as when the program fails half way
    EXPECT_TRUE(folder_names(folder.path).empty());
}
