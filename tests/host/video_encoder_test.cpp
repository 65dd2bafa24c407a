// video_encoder_test.cpp - the video capture: streams, formats, and never losing a file.
#include "host/captures/video_encoder.h"

#include "host/picture.h"
#include "host/text_render.h"
#include "common/test_program.h"
#include "common/test_files.h"
#include "common/test_video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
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
#include <sys/resource.h>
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

// The refresh each frame stands for, from its time after the first frame's: frames of a
// constant-rate video come one a refresh, those of a variable-rate one only where the
// picture changed. (A WebM file starts both streams a few milliseconds late, by the Opus
// encoder's delay.)
std::vector<int> frame_refreshes(const fs::path& file)
{
    std::vector<int> refreshes;
    std::stringstream times(program_output(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                    "-of", "csv=p=0", "file:" + file.string()}));
    std::string time;
    double first = -1;
    while (std::getline(times, time)) {
        const double seconds = std::atof(time.c_str());
        if (first < 0) first = seconds;
        refreshes.push_back(static_cast<int>(std::lround((seconds - first) * VGA_HZ)));
    }
    return refreshes;
}

TEST(VideoEncoder, LosslessMkvShowsEveryRefreshAtItsTimeAndTheSoundExactly)
{
    SKIP_WITHOUT_FFMPEG();
    // Refreshes 10 to 24 hold one picture, 41 to 44 repeat the text screen of 40: a variable
    // rate leaves them out but for the last, shown again so that the video lasts to the end.
    struct RateCase { const char* name; bool every_refresh; int frames; };
    constexpr RateCase CASES[] = {
        {"a frame each refresh", true, 45},
        {"a frame each change", false, 10 + 1 + 15 + 1 + 1},
    };
    for (const RateCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path file = folder.path / "clip.mkv";
        Clip clip;
        clip.frames = 40;
        clip.repeat_from = 10, clip.repeat_to = 25;  // a pause: one picture held 15 refreshes
        clip.text_frames = 5;                          // then the text screen: a change of size
        VideoEncoder encoder;
        VideoSettings settings = settings_for(file);
        settings.every_refresh = c.every_refresh;
        ASSERT_TRUE(encoder.start(settings)) << encoder.error();
        record(encoder, clip);
        ASSERT_TRUE(encoder.finish()) << encoder.error();
        EXPECT_EQ(encoder.refreshes_written(), 45u);
        EXPECT_EQ(encoder.frames_encoded(), static_cast<std::uint64_t>(c.frames));
        EXPECT_EQ(folder_names(folder.path), std::vector<std::string>{"clip.mkv"})
            << "no temporary left";

        EXPECT_EQ(probe(file, "v:0", "stream=codec_name,width,height,nb_read_frames"),
                  "h264,1600,1200," + std::to_string(c.frames));
        EXPECT_NEAR(fraction(probe(file, "v:0", "stream=r_frame_rate")), VGA_HZ, 0.001);
        const std::vector<int> refreshes = frame_refreshes(file);
        ASSERT_EQ(refreshes.size(), static_cast<std::size_t>(c.frames));
        EXPECT_EQ(refreshes.front(), 0);
        EXPECT_EQ(refreshes.back(), 44) << "the last refresh has a frame";

        // Every refresh shows its source scaled: a graphics pixel is a 5 x 6 block, a text
        // pixel 2 or 3 wide and 3 high. A frame stands until the next one's time.
        TextScreen text;
        std::vector<std::uint32_t> text_argb(TEXT_PICTURE_BYTES);
        host_refresh_to_argb(text.picture, text_argb.data());
        const std::size_t row_bytes = 1600 * 3, frame_bytes = row_bytes * 1200;
        std::vector<std::uint8_t> decoded, expected_row(row_bytes);
        std::size_t frame = 0;
        int mismatched_refreshes = 0;
        decode(file,
               {"-map", "0:v", "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24"},
            [&](const char* data, std::size_t size) {
                decoded.insert(decoded.end(), data, data + size);
                while (decoded.size() >= frame_bytes && frame < refreshes.size()) {
                    const int last = frame + 1 < refreshes.size() ? refreshes[frame + 1] : 45;
                    for (int refresh = refreshes[frame]; refresh < last; ++refresh) {
                        bool same = true;
                        for (int y = 0; y < 1200 && same; ++y) {
                            for (int x = 0; x < 1600; ++x) {
                                const std::uint32_t pixel =
                                    refresh < clip.frames
                                        ? source_pixel(clip.picture(refresh), x / 5, y / 6)
                                        : text_argb[(y / 3) * TEXT_PICTURE_WIDTH +
                                                    x * 720 / 1600];
                                expected_row[x * 3] = static_cast<std::uint8_t>(pixel >> 16);
                                expected_row[x * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
                                expected_row[x * 3 + 2] = static_cast<std::uint8_t>(pixel);
                            }
                            same = std::memcmp(decoded.data() + y * row_bytes,
                                               expected_row.data(), row_bytes) == 0;
                        }
                        mismatched_refreshes += !same;
                    }
                    decoded.erase(decoded.begin(), decoded.begin() + frame_bytes);
                    ++frame;
                }
            });
        EXPECT_EQ(frame, refreshes.size());
        EXPECT_EQ(mismatched_refreshes, 0);
        EXPECT_TRUE(decoded.empty());

        // The sound: as long as the refreshes, every sample as written.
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
}

TEST(VideoEncoder, SharingFormatsStampEachChangeWithItsRefresh)
{
    SKIP_WITHOUT_FFMPEG();
    // 60 refreshes, the last 20 holding one picture: frames at 0 to 40, then one at 59.
    std::vector<int> expected;
    for (int refresh = 0; refresh <= 40; ++refresh) expected.push_back(refresh);
    expected.push_back(59);
    for (const char* name : {"clip.mp4", "clip.webm"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const fs::path file = folder.path / name;
        Clip clip;
        clip.frames = 60;
        clip.repeat_from = 40, clip.repeat_to = 60;
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings_for(file, 640, 400))) << encoder.error();
        record(encoder, clip);
        ASSERT_TRUE(encoder.finish()) << encoder.error();
        EXPECT_EQ(frame_refreshes(file), expected);
        std::size_t sound_bytes = 0;
        decode(file, {"-map", "0:a", "-f", "s16le"},
            [&sound_bytes](const char*, std::size_t size) { sound_bytes += size; });
        EXPECT_NEAR(sound_bytes / 4 / 48000.0, 60 / VGA_HZ, 0.05)
            << "sound as long as the refreshes";
    }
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

TEST(VideoEncoder, RecordsWithoutTheFfmpegProgram)
{
    SKIP_WITHOUT_FFMPEG();  // to read the video back
    ScratchFolder folder;
    const fs::path empty_bin = folder.path / "bin";
    fs::create_directory(empty_bin);
    const fs::path file = folder.path / "clip.webm";
    {
        SavedPath saved;
        setenv("PATH", empty_bin.c_str(), 1);
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings_for(file, 320, 200))) << encoder.error();
        record(encoder, Clip{});
        ASSERT_TRUE(encoder.finish()) << encoder.error();
    }
    EXPECT_EQ(probe(file, "v:0", "stream=codec_name,nb_read_frames"), "vp9,20");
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

TEST(VideoEncoder, AFailingWriteIsReportedAndLeavesNoFile)
{
    // The file may grow to 256 KiB; past that, writes fail (and SIGXFSZ, ignored, ends
    // nothing).
    ScratchFolder folder;
    rlimit saved_limit{};
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    const auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 << 10, saved_limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    VideoEncoder encoder;
    bool writing = encoder.start(settings_for(folder.path / "clip.mkv", 320, 200));
    EXPECT_TRUE(writing) << encoder.error();
    for (int frame = 0; frame < 200 && writing; ++frame) {
        const std::vector<std::uint32_t> argb = source_frame(frame);
        writing = encoder.write_frame(argb.data(), 320, 200);
    }
    const bool finished = writing && encoder.finish();
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_signal);
    EXPECT_FALSE(finished);
    const std::string& error = encoder.error();
    EXPECT_NE(error.find("record: cannot write " + (folder.path / "clip.mkv").string() +
                         ": File too large"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_TRUE(folder_names(folder.path).empty());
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
