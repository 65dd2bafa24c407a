// video_encoder_test.cpp - the ffmpeg capture: streams, formats, and never losing a file;
// the scaler and the refresh colours it records.
#include "host/video_encoder.h"

#include "host/text_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double VGA_HZ = 25175000.0 / 359200.0;

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-capture-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path)) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    }
};

// Restores an environment variable or the current folder when the test ends.
struct SavedPath {
    std::string value = std::getenv("PATH") ? std::getenv("PATH") : "";
    ~SavedPath() { setenv("PATH", value.c_str(), 1); }
};
struct SavedFolder {
    fs::path folder = fs::current_path();
    ~SavedFolder() { fs::current_path(folder); }
};

bool on_path(const std::string& program)
{
    std::stringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

#define SKIP_WITHOUT_FFMPEG()                                                \
    if (!on_path("ffmpeg") || !on_path("ffprobe")) {                         \
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)"; \
    }

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs a command line and calls take() with each block of its stdout.
template <typename Take>
int run(const std::string& command, Take take)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::vector<char> block(1 << 16);
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), pipe)) > 0) take(block.data(), got);
    return pclose(pipe);
}

std::string run_text(const std::string& command)
{
    std::string text;
    run(command, [&text](const char* data, std::size_t size) { text.append(data, size); });
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string probe(const fs::path& file, const char* stream, const char* entries)
{
    return run_text("ffprobe -v error -select_streams " + std::string(stream) +
                    " -count_frames -show_entries " + entries + " -of csv=p=0 " +
                    quoted("file:" + file.string()));
}

double fraction(const std::string& text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::atof(text.c_str());
    return std::atof(text.substr(0, slash).c_str()) / std::atof(text.substr(slash + 1).c_str());
}

// A 320 x 200 test picture that changes from frame to frame in every channel.
std::uint8_t source_channel(int frame, int x, int y, int channel)
{
    switch (channel) {
    case 0: return static_cast<std::uint8_t>(x + frame * 7);
    case 1: return static_cast<std::uint8_t>(y * 3 + frame);
    default: return static_cast<std::uint8_t>((x ^ y) + frame * 31);
    }
}

std::vector<std::uint8_t> source_frame(int frame)
{
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            for (int c = 0; c < 3; ++c) rgb[(y * 320 + x) * 3 + c] = source_channel(frame, x, y, c);
        }
    }
    return rgb;
}

// Sound frames due by the start of refresh n, on the machine's clock.
std::uint64_t sound_frames_before(std::uint64_t refresh)
{
    return refresh * AUDIO_RATE_HZ * VGA_REFRESH_RATE_DENOMINATOR / VGA_REFRESH_RATE_NUMERATOR;
}

std::int16_t sound_sample(std::uint64_t index)
{
    return static_cast<std::int16_t>((index * 389) % 40000 - 20000);
}

// Records frames (repeating those from..to-1 of picture "from") with their sound.
struct Clip {
    int frames = 20;
    int repeat_from = -1, repeat_to = -1;
    int picture(int frame) const
    {
        return frame >= repeat_from && frame < repeat_to ? repeat_from : frame;
    }
};

void record(VideoEncoder& encoder, const Clip& clip)
{
    std::vector<std::int16_t> stereo;
    for (int frame = 0; frame < clip.frames; ++frame) {
        const std::vector<std::uint8_t> rgb = source_frame(clip.picture(frame));
        ASSERT_TRUE(encoder.write_frame(rgb.data(), 320, 200)) << encoder.error();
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

// --- pictures ---

TEST(VideoScale, WholeRatiosGiveEqualBlocksAndNoColumnIsLost)
{
    // 4 x 2 to 20 x 12: every source pixel becomes exactly 5 x 6, as 320 x 200 in 1600 x 1200.
    std::vector<std::uint8_t> source(4 * 2 * 3);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 11);
    std::vector<std::uint8_t> target(20 * 12 * 3);
    scale_nearest_rgb(source.data(), 4, 2, target.data(), 20, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(target[(y * 20 + x) * 3 + c], source[((y / 6) * 4 + x / 5) * 3 + c])
                    << "pixel " << x << "," << y;
            }
        }
    }

    // 720 columns into 1600 (2.22 each): every column shows, 2 or 3 pixels wide, in order.
    std::vector<std::uint8_t> row(720 * 3);
    for (int x = 0; x < 720; ++x) {
        row[x * 3] = static_cast<std::uint8_t>(x);
        row[x * 3 + 1] = static_cast<std::uint8_t>(x >> 8);
        row[x * 3 + 2] = 0;
    }
    std::vector<std::uint8_t> wide(1600 * 3);
    scale_nearest_rgb(row.data(), 720, 1, wide.data(), 1600, 1);
    std::vector<int> widths(720, 0);
    int previous = -1;
    for (int x = 0; x < 1600; ++x) {
        const int column = wide[x * 3] | wide[x * 3 + 1] << 8;
        ASSERT_GE(column, previous);
        previous = column;
        ++widths[column];
    }
    for (int x = 0; x < 720; ++x) ASSERT_TRUE(widths[x] == 2 || widths[x] == 3) << "column " << x;
}

TEST(VideoRefresh, GraphicsGoThroughMaskAndDacTextThroughTheTextPalette)
{
    std::vector<std::uint8_t> frame(FRAME_BYTES, 0);
    std::vector<std::uint8_t> dac(256 * 3, 0);
    frame[0] = 0x15;      // the mask 0Fh makes it entry 5
    frame[FRAME_BYTES - 1] = 0x05;
    dac[5 * 3] = 63, dac[5 * 3 + 1] = 0, dac[5 * 3 + 2] = 32;
    dac[0x15 * 3] = 10;   // would show if the mask were ignored
    RefreshPicture picture{};
    picture.graphics = true;
    picture.frame = frame.data();
    picture.dac = dac.data();
    picture.pixel_mask = 0x0F;
    std::vector<std::uint8_t> rgb(REFRESH_RGB_MAX_BYTES);
    int width = 0, height = 0;
    refresh_to_rgb(picture, rgb.data(), &width, &height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 200);
    // 6-bit to 8-bit: 63 is full 255, 32 is 128 + its top bits (2).
    const std::uint8_t EXPECTED[3] = {255, 0, 130};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rgb[c], EXPECTED[c]);
        EXPECT_EQ(rgb[(FRAME_BYTES - 1) * 3 + c], EXPECTED[c]);
    }

    std::vector<std::uint16_t> cells(TEXT_COLUMNS * TEXT_ROWS, 0x7FDB);  // white on light grey
    picture = RefreshPicture{};
    picture.text = cells.data();
    picture.cursor_row = TEXT_ROWS;
    refresh_to_rgb(picture, rgb.data(), &width, &height);
    ASSERT_EQ(width, 720);
    ASSERT_EQ(height, 400);
    EXPECT_EQ(rgb[0], 255) << "a full block in white";
    EXPECT_EQ(rgb[8 * 3], 255) << "and its ninth column";
    EXPECT_EQ(rgb[(400 * 720 - 1) * 3 + 1], 255);
}

TEST(VideoProgress, ShowsBarPercentTimesAndSpeed)
{
    EXPECT_EQ(video_progress_line(90, 180, 30),
              "record [###############...............]  50%  1:30 / 3:00  3.0x");
    EXPECT_EQ(video_progress_line(200, 180, 0),
              "record [##############################] 100%  3:20 / 3:00");
    EXPECT_EQ(video_progress_line(61, 0, 0), "record 1:01");
}

// --- the capture ---

TEST(VideoEncoder, LosslessMkvHoldsEveryFrameAndTheSoundExactly)
{
    SKIP_WITHOUT_FFMPEG();
    TempFolder folder;
    const fs::path file = folder.path / "clip.mkv";
    Clip clip;
    clip.frames = 40;
    clip.repeat_from = 10, clip.repeat_to = 25;  // a pause: one picture held for 15 refreshes
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.start(settings_for(file))) << encoder.error();
    record(encoder, clip);
    ASSERT_TRUE(encoder.finish()) << encoder.error();
    EXPECT_EQ(encoder.frames_written(), 40u);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mkv"}) << "no temporary left";

    EXPECT_EQ(probe(file, "v:0", "stream=codec_name,width,height,nb_read_frames"),
              "h264,1600,1200,40");
    EXPECT_NEAR(fraction(probe(file, "v:0", "stream=r_frame_rate")), VGA_HZ, 0.001);

    // Every decoded frame is the source with each pixel a 5 x 6 block.
    const std::size_t frame_bytes = 1600 * 1200 * 3;
    std::vector<std::uint8_t> decoded;
    int frame = 0, mismatched_frames = 0;
    run("ffmpeg -v error -i " + quoted("file:" + file.string()) +
            " -map 0:v -f rawvideo -pix_fmt rgb24 -",
        [&](const char* data, std::size_t size) {
            decoded.insert(decoded.end(), data, data + size);
            while (decoded.size() >= frame_bytes) {
                const int picture = clip.picture(frame);
                bool same = true;
                for (int y = 0; y < 1200 && same; ++y) {
                    for (int x = 0; x < 1600 && same; ++x) {
                        for (int c = 0; c < 3; ++c) {
                            same &= decoded[(y * 1600 + x) * 3 + c] ==
                                    source_channel(picture, x / 5, y / 6, c);
                        }
                    }
                }
                mismatched_frames += !same;
                decoded.erase(decoded.begin(), decoded.begin() + frame_bytes);
                ++frame;
            }
        });
    EXPECT_EQ(frame, 40);
    EXPECT_EQ(mismatched_frames, 0);
    EXPECT_TRUE(decoded.empty());

    // The sound: as long as the pictures, every sample as written.
    EXPECT_EQ(probe(file, "a:0", "stream=codec_name,sample_rate,channels"), "flac,45000,2");
    std::vector<std::uint8_t> sound;
    run("ffmpeg -v error -i " + quoted("file:" + file.string()) + " -map 0:a -f s16le -",
        [&sound](const char* data, std::size_t size) { sound.insert(sound.end(), data, data + size); });
    ASSERT_EQ(sound.size(), sound_frames_before(40) * 4);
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
        {"clip.mp4", "h264,yuv420p", "aac,48000"},
        {"clip.webm", "vp9,yuv420p", "opus,48000"},
        {"CAPS.MP4", "h264,yuv420p", "aac,48000"},
    };
    for (const FormatCase& c : CASES) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path file = folder.path / c.name;
        Clip clip;
        clip.frames = 150;  // two seconds: long enough for both encoders to buffer ahead
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings_for(file, 640, 400))) << encoder.error();
        record(encoder, clip);
        ASSERT_TRUE(encoder.finish()) << encoder.error();
        EXPECT_EQ(probe(file, "v:0", "stream=codec_name,pix_fmt,width,height,nb_read_frames"),
                  std::string(c.video) + ",640,400,150");
        EXPECT_EQ(probe(file, "a:0", "stream=codec_name,sample_rate"), c.audio);
        const double seconds = std::atof(probe(file, "a:0", "stream=duration").c_str());
        EXPECT_NEAR(seconds, 150 / VGA_HZ, 0.05) << "sound as long as the pictures";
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
        {"missing/clip.mkv", 1600, 1200, "cannot write in the folder"},
    };
    for (const BadCase& c : CASES) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        VideoEncoder encoder;
        EXPECT_FALSE(encoder.start(settings_for(folder.path / c.name, c.width, c.height)));
        EXPECT_NE(encoder.error().find(c.says), std::string::npos) << encoder.error();
        EXPECT_EQ(encoder.error().rfind("record: ", 0), 0u) << encoder.error();
        EXPECT_TRUE(folder.names().empty());
        EXPECT_FALSE(encoder.write_frame(source_frame(0).data(), 320, 200));
        EXPECT_FALSE(encoder.finish());
    }
}

TEST(VideoEncoder, AnExistingFileIsReplacedOnlyWhenForced)
{
    SKIP_WITHOUT_FFMPEG();
    TempFolder folder;
    const fs::path file = folder.path / "keep.mkv";
    std::ofstream(file) << "precious";

    VideoEncoder encoder;
    VideoSettings settings = settings_for(file, 320, 200);
    EXPECT_FALSE(encoder.start(settings));
    EXPECT_NE(encoder.error().find("already exists"), std::string::npos) << encoder.error();
    EXPECT_NE(encoder.error().find("--force"), std::string::npos) << encoder.error();
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.mkv"});

    settings.force = true;
    ASSERT_TRUE(encoder.start(settings)) << encoder.error();
    record(encoder, Clip{});
    ASSERT_TRUE(encoder.finish()) << encoder.error();
    EXPECT_EQ(probe(file, "v:0", "stream=nb_read_frames"), "20");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.mkv"});
}

TEST(VideoEncoder, WithoutFfmpegSaysWhichPackageAndCreatesNothing)
{
    TempFolder folder;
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
    EXPECT_EQ(folder.names(), std::vector<std::string>{"bin"});
}

TEST(VideoEncoder, ANameStartingWithADashIsAFileNotAnOption)
{
    SKIP_WITHOUT_FFMPEG();
    TempFolder folder;
    SavedFolder saved;
    fs::current_path(folder.path);
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.start(settings_for("-y.mkv", 320, 200))) << encoder.error();
    record(encoder, Clip{});
    ASSERT_TRUE(encoder.finish()) << encoder.error();
    EXPECT_EQ(folder.names(), std::vector<std::string>{"-y.mkv"});
    EXPECT_EQ(probe(folder.path / "-y.mkv", "v:0", "stream=nb_read_frames"), "20");
}

TEST(VideoEncoder, AFailingFfmpegIsReportedAndLeavesNoFile)
{
    // A stand-in ffmpeg that complains and quits, as a build without a codec would.
    TempFolder folder;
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
    const std::vector<std::uint8_t> rgb = source_frame(0);
    bool writing = true;
    for (int frame = 0; frame < 200 && writing; ++frame) {
        writing = encoder.write_frame(rgb.data(), 320, 200);
    }
    EXPECT_FALSE(writing && encoder.finish());
    const std::string& error = encoder.error();
    EXPECT_NE(error.find("exit status 3"), std::string::npos) << error;
    EXPECT_NE(error.find("Unknown encoder 'libx264rgb'"), std::string::npos) << error;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"bin"});
}

TEST(VideoEncoder, AnAbandonedCaptureLeavesNothingBehind)
{
    SKIP_WITHOUT_FFMPEG();
    TempFolder folder;
    {
        VideoEncoder encoder;
        ASSERT_TRUE(encoder.start(settings_for(folder.path / "clip.mkv", 320, 200)))
            << encoder.error();
        Clip clip;
        clip.frames = 10;
        record(encoder, clip);
    }  // gone without finish(), as when the program fails half way
    EXPECT_TRUE(folder.names().empty());
}
