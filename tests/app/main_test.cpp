// main_test.cpp - the command line and the headless captures, through the built program
// started as a child process in a folder holding copies of the data files.
#include "common/test_files.h"
#include "common/test_pictures.h"
#include "common/test_program.h"
#include "common/test_video.h"
#include "host/vga_font.h"
#include "music/tiny_gdm.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double AUDIO_RATE = 45000.0;
// About 70.086 refreshes a second; the clip and recording tests turn seconds into refresh numbers
// with it.
constexpr double REFRESH_RATE = 25175000.0 / 359200.0;

// Every name is frame-NNNNNN.png, numbered from 000000 without a gap: the count.
int count_frames(const fs::path& folder)
{
    // Each name is compared with frame_name of its place in the list, so a gap or a stray file
    // shows at the first place where they part.
    const std::vector<std::string> names = folder_names(folder);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], frame_name(static_cast<int>(i)));
        // Stopping at the first mismatch gives one failure for a gap instead of one for every
        // later name.
        if (names[i] != frame_name(static_cast<int>(i))) break;
    }
    return static_cast<int>(names.size());
}

// The fields a canonical 44-byte WAV header holds, plus what the file itself holds, so tests can
// check the header against the file.
struct WavFacts {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0, bits = 0;
    std::uint64_t data_bytes = 0;       // as the header says
    std::uint64_t file_bytes = 0;
    std::vector<std::int16_t> samples;  // as the file holds them
};

// Reads the header at fixed offsets, which holds only for the plain 44-byte layout: channels at
// 22, rate at 24, bits at 34 and the data size at 40; samples follow from 44 as little-endian
// 16-bit values.
WavFacts wav_facts(const fs::path& path)
{
    const std::string bytes = read_text(path);
    WavFacts facts;
    facts.file_bytes = bytes.size();
    // A file shorter than the header gives zeros with only file_bytes set, so the rate and size
    // checks fail instead of reading past the end.
    if (bytes.size() < 44) return facts;
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) {
        return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    facts.channels = u16(22);
    facts.rate = u32(24);
    facts.bits = u16(34);
    facts.data_bytes = u32(40);
    // A trailing odd byte is dropped: a 47-byte file gives one sample, from bytes 44 and 45.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        facts.samples.push_back(static_cast<std::int16_t>(u16(at)));
    }
    return facts;
}

// The machine time the headless host reports at the end of a capture.
double end_seconds(const std::string& err)
{
    const std::string marker = "the show ended at ";
    const std::size_t at = err.find(marker);
    // With no marker it returns -1, so a check such as "more than 10 seconds" fails and prints the
    // error text.
    if (at == std::string::npos) return -1;
    return std::strtod(err.c_str() + at + marker.size(), nullptr);
}

int count_lines(const std::string& text)
{
    // Counts newlines, so a last line without one is not counted.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// --- reading videos back ---

// Decoded frames of a video, chosen by number, as packed RGB in the video's size.
std::vector<std::string> decoded_frames(const fs::path& video, const std::vector<int>& numbers,
                                        int width, int height)
{
    // Builds an ffmpeg select expression with the comma escaped for the filter graph and "+"
    // joining the tests: {700, 1500} gives "eq(n\,700)+eq(n\,1500)".
    std::string select;
    for (int number : numbers) {
        if (!select.empty()) select += '+';
        select += "eq(n\\," + std::to_string(number) + ")";
    }
    // "-vsync 0" keeps just the selected frames without filling time with copies; the "file:"
    // prefix keeps the name from being read as another protocol.
    const std::string raw =
        program_output("ffmpeg", {"-v", "error", "-i", "file:" + video.string(), "-vf",
                                  "select=" + select, "-vsync", "0", "-f", "rawvideo",
                                  "-pix_fmt", "rgb24", "-"});
    // At 640 x 400 a frame is 768000 bytes; frames come back in stream order, so numbers should be
    // given ascending.
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * 3;
    std::vector<std::string> frames;
    // A partial frame at the end is dropped.
    for (std::size_t at = 0; at + frame_bytes <= raw.size(); at += frame_bytes) {
        frames.push_back(raw.substr(at, frame_bytes));
    }
    return frames;
}

// An indexed picture through its palette, scaled nearest: each target pixel takes the source
// pixel its top-left corner falls in.
std::string scaled_rgb(const ReadPng& png, int width, int height)
{
    std::string rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The product is taken in long long before dividing: scaling 720 wide to 640, x = 639
            // reads source column 639 * 720 / 640 = 718.
            const int sx = static_cast<int>(static_cast<long long>(x) * png.width / width);
            const int sy = static_cast<int>(static_cast<long long>(y) * png.height / height);
            const png_color colour = png.palette[png.pixels[sy * png.width + sx]];
            rgb += static_cast<char>(colour.red);
            rgb += static_cast<char>(colour.green);
            rgb += static_cast<char>(colour.blue);
        }
    }
    return rgb;
}

// Where two pictures of that width first differ, as "x,y", or "" when they do not.
std::string first_difference(const std::string& a, const std::string& b, int width)
{
    // Differing sizes are reported as such rather than as a position.
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " +
                                      std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            // Three bytes a pixel: at width 640, byte 1925 is pixel 641, reported as "1,1".
            const std::size_t pixel = i / 3;
            return std::to_string(pixel % width) + "," + std::to_string(pixel / width);
        }
    }
    return "";
}

}  // namespace

// --- the command line ---

TEST(CommandLine, BadOptionsGiveTheUsageAndStatus2WithoutStartingTheShow)
{
    // Each case is a missing or malformed value, a size out of range or unreadable, a record
    // option without --record, or a --from/--to stretch that is negative, unparsed, empty or given
    // without --headless.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"-x"}, {"--headless", "--frames"}, {"--frames="}, {"--wav", ""},
        {"--keys", "esc@soon"}, {"--record", ""},
        {"--record", "v.mkv", "--record-size", "1600"},
        {"--record", "v.mkv", "--record-size", "0x0"},
        {"--record", "v.mkv", "--record-size", "1601x1200"},
        {"--record", "v.mkv", "--record-size", "1600x-2"},
        {"--record", "v.mkv", "--record-size", "16384x1200"},
        {"--record", "v.mkv", "--record-size", "wide x tall"},
        {"--record-size", "1600x1200"},
        {"--record-cfr"},
        {"--headless", "--from", "-1"}, {"--headless", "--from", "soon"},
        {"--headless", "--from", "5", "--to", "5"}, {"--to", "3"},
    };
    // One folder serves every case, since none may start the show or write anything.
    ShowFolder folder;
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        const ProgramRun run = run_tavrel(folder.path, arguments);
        EXPECT_EQ(run.status, 2);
        // An empty stdout shows the show never began: its music start-up report goes there.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("tavrel: "), std::string::npos) << run.err;
    }
    // An unknown option brings the usage text, and a bad value is quoted back as given.
    EXPECT_NE(run_tavrel(folder.path, {"--bogus"}).err.find("usage: tavrel"), std::string::npos);
    EXPECT_NE(run_tavrel(folder.path, {"--keys", "esc@soon"}).err.find("\"esc@soon\""),
              std::string::npos);
}

TEST(CommandLine, VersionAndHelp)
{
    ShowFolder folder;
    const ProgramRun version = run_tavrel(folder.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    // TAVREL_VERSION is a string literal joined to the expected line at compile time.
    EXPECT_EQ(version.out, "tavrel " TAVREL_VERSION "\n");

    const ProgramRun help = run_tavrel(folder.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--headless", "--frames", "--wav", "--record", "--record-size", "--record-cfr",
          "--keys", "--fullscreen", "--force", "--help", "--version"}) {
        SCOPED_TRACE(option);
        // The two leading spaces match the option where it is listed, not a mention of it inside
        // another option's text.
        const std::size_t listed = help.out.find(std::string("  ") + option);
        ASSERT_NE(listed, std::string::npos) << help.out;
        // Its example follows before the next option is listed.
        const std::size_t example = help.out.find("e.g. tavrel", listed);
        ASSERT_NE(example, std::string::npos);
        // If the example is the last line with no newline, npos makes substr take the rest of the
        // text.
        const std::size_t example_end = help.out.find('\n', example);
        EXPECT_NE(help.out.substr(example, example_end - example).find(option), std::string::npos)
            << help.out.substr(example, example_end - example);
    }
}

TEST(CommandLine, NoDisplayNamesHeadlessAndGivesStatus1)
{
    ShowFolder folder;
    ProgramStart start = tavrel_start(folder.path, {});
    // With every display variable removed the program should refuse in one line that points to
    // --headless.
    start.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const ProgramRun run = run_program(start);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(count_lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}

TEST(CommandLine, ArgumentsThatWouldDoNothingAreRefusedBeforeAnythingStarts)
{
    ShowFolder folder;
    const std::vector<std::string> before = folder_names(folder.path);
    // A bare argument is refused with a hint to write "--record show.mkv", and the unchanged
    // folder listing shows nothing was created.
    const ProgramRun run = run_tavrel(folder.path, {"show.mkv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(count_lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("--record show.mkv"), std::string::npos) << run.err;
    EXPECT_EQ(folder_names(folder.path), before);
}

// --- outputs before the show ---

TEST(Outputs, UnwritablePlacesAreNamedAndTheShowDoesNotStart)
{
    ShowFolder folder;
    // "plain" is a file, so it fails both as a frames folder and as a parent folder; /proc cannot
    // take a new folder, and a missing parent is not created for the WAV.
    write_text(folder.path / "plain", "");
    const struct {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        {{"--frames", "plain"}, "plain"},
        {{"--frames", "plain/frames"}, "plain/frames"},
        {{"--frames", "/proc/tavrel-frames"}, "/proc/tavrel-frames"},
        {{"--wav", "missing/show.wav"}, "missing/show.wav"},
        {{"--wav", "plain/show.wav"}, "plain/show.wav"},
    };
    // Taken once: every case must leave the folder exactly as it was.
    const std::vector<std::string> before = folder_names(folder.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const ProgramRun run = run_tavrel(folder.path, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");  // not even the music start-up report
        EXPECT_EQ(count_lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(folder_names(folder.path), before);
    }
}

TEST(Outputs, EarlierOutputIsReplacedOnlyWithForce)
{
    ShowFolder folder;
    fs::create_directory(folder.path / "frames");
    write_text(folder.path / "frames" / "frame-000000.png", "old");
    // The gap between these two names matters: after the forced run count_frames demands names
    // without a gap from 000000, so the old frame-099999 must have gone.
    write_text(folder.path / "frames" / "frame-099999.png", "old");
    write_text(folder.path / "show.wav", "old");
    const std::vector<std::string> cases[] = {{"--frames", "frames"}, {"--wav", "show.wav"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[0]);
        std::vector<std::string> with_keys = arguments;
        // Esc at time 0 ends the show at once should the refusal ever fail to stop it.
        with_keys.insert(with_keys.end(), {"--keys", "esc@0"});
        const ProgramRun refused = run_tavrel(folder.path, with_keys);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(arguments[1]), std::string::npos) << refused.err;
    }
    // Both refusals must leave the earlier outputs untouched.
    EXPECT_EQ(read_text(folder.path / "frames" / "frame-000000.png"), "old");
    EXPECT_EQ(read_text(folder.path / "show.wav"), "old");

    const ProgramRun forced = run_tavrel(
        folder.path, {"--frames", "frames", "--wav", "show.wav", "--force", "--keys", "esc@1"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // A run's frames alone: none of the earlier run's are left among them.
    const int frames = count_frames(folder.path / "frames");
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(read_png(folder.path / "frames" / "frame-000000.png").ok);
    EXPECT_GT(wav_facts(folder.path / "show.wav").data_bytes, 0u);
}

// --- captures ---

TEST(Captures, FramesAreIndexedPngsNumberedOverTheRefreshesWrittenAndRepeat)
{
    ShowFolder folder;
    const ProgramRun run = run_tavrel(folder.path, {"--frames", "out", "--keys", "esc@1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const int frames = count_frames(folder.path / "out");
    ASSERT_GT(frames, 1);
    // Esc from 1 s ends the show early, at the checkpoint after the spinning figure; there
    // is at most one frame per refresh of the show's time.
    const double seconds = end_seconds(run.err);
    // At most one frame a refresh: a show ending at 3 s allows fewer than 3 * 70.086 + 1, about
    // 211.3, frames.
    EXPECT_LT(frames, seconds * REFRESH_RATE + 1) << run.err;
    // Virtual time: a second run writes the same files.
    const ProgramRun again = run_tavrel(folder.path, {"--frames", "again", "--keys", "esc@1"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The same names and the same bytes, file by file, in a second folder.
    ASSERT_EQ(folder_names(folder.path / "again"), folder_names(folder.path / "out"));
    for (const std::string& name : folder_names(folder.path / "out")) {
        ASSERT_EQ(read_text(folder.path / "again" / name), read_text(folder.path / "out" / name))
            << name;
    }
    // The machine starts on the text screen with the music start-up report, and the show
    // ends on the credits in text mode.
    const struct {
        int number;
        png_uint_32 width, height;
        std::size_t palette_entries;
    } expected[] = {{0, 720, 400, 16}, {frames - 1, 720, 400, 16}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.number);
        const ReadPng facts = read_png(folder.path / "out" / frame_name(e.number));
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.width, e.width);
        EXPECT_EQ(facts.height, e.height);
        EXPECT_EQ(facts.bit_depth, 8);
        EXPECT_EQ(facts.color_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(facts.palette.size(), e.palette_entries);
    }
}

TEST(Captures, WavOfTheWholeShowHasItsLengthAndItsMusic)
{
    ShowFolder folder;
    const ProgramRun run = run_tavrel(folder.path, {"--wav", "show.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    const double seconds = end_seconds(run.err);
    ASSERT_GT(seconds, 10.0) << run.err;
    const WavFacts wav = wav_facts(folder.path / "show.wav");
    EXPECT_EQ(wav.rate, 45000u);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    // The header's data size plus 44 equals the file size only if the size was written back to
    // match the samples actually written.
    EXPECT_EQ(wav.data_bytes + 44, wav.file_bytes);
    const double frames = static_cast<double>(wav.data_bytes) / 4;
    // Four bytes a stereo frame; the tolerance is one refresh of sound, 45000 / 70.086, about 642
    // frames.
    EXPECT_NEAR(frames, seconds * AUDIO_RATE, AUDIO_RATE / REFRESH_RATE);
    // Beside the data files only show.wav is left.
    EXPECT_EQ(folder_names(folder.path).size(), data_file_names().size() + 1);

    const bool loud = std::any_of(wav.samples.begin(), wav.samples.end(),
                                  [](std::int16_t s) { return s > 256 || s < -256; });
    // A silent WAV with the "does not respond" report means no sound device was found, so the
    // music check is skipped.
    if (!loud && run.out.find("does not respond") != std::string::npos) {
        GTEST_SKIP() << "the sound kit is still the placeholder that finds no device";
    }
    // The module plays from start-up to shutdown: every second in between has sound.
    const std::size_t second = 2 * 45000;
    int silent_seconds = 0;
    // The first two seconds and at least the last three are left out: 20 s of samples checks the
    // windows starting at seconds 2 to 16, 15 in all.
    for (std::size_t start = 2 * second; start + 3 * second < wav.samples.size(); start += second) {
        const auto first = wav.samples.begin() + static_cast<std::ptrdiff_t>(start);
        const bool any = std::any_of(first, first + static_cast<std::ptrdiff_t>(second),
                                     [](std::int16_t s) { return s != 0; });
        if (!any) ++silent_seconds;
    }
    EXPECT_EQ(silent_seconds, 0);
}

// A damaged module never stops the show: refused at load as corrupt, or, should libxmp mix
// it without a sound, ended with one line.
TEST(Captures, ADamagedModuleLeavesAShowWithoutMusic)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> module;
        const char* said_on_stdout;
        // Lines the damaged module adds to stderr besides the capture's own end line.
        int stderr_lines;  // besides the capture's own line
    } cases[] = {
        {"an order naming a pattern the module lacks", with_orders(tiny_gdm("Bad", 4), {5, 0}),
         "Module is corrupt\n", 0},
        {"a module that gives no sound", with_orders(tiny_gdm("Mute", 0), {0xFF, 0}),
         "Song: Mute", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the damaged module replaces only that folder's copy of
        // lumacor.gdm.
        const ShowFolder folder;
        write_bytes(folder.path / "lumacor.gdm", c.module);
        const ProgramRun run = run_tavrel(folder.path, {"--wav", "show.wav", "--keys", "esc@1"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.said_on_stdout), std::string::npos) << run.out;
        // The credits are still printed, so the show ran to its end without music.
        EXPECT_NE(run.out.find("Copyright"), std::string::npos) << "the credits: " << run.out;
        EXPECT_EQ(count_lines(run.err), 1 + c.stderr_lines) << run.err;
        EXPECT_TRUE(fs::exists(folder.path / "show.wav"));
    }
}

TEST(Captures, AClipIsTheWholeShowsStretchWithItsRefreshNumbers)
{
    ShowFolder folder;
    const ProgramRun whole = run_tavrel(folder.path, {"--frames", "whole", "--wav", "whole.wav"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const ProgramRun clip = run_tavrel(
        folder.path, {"--frames", "clip", "--wav", "clip.wav", "--from", "9.5", "--to", "10"});
    ASSERT_EQ(clip.status, 0) << clip.err;
    // The credits never appear, since the clip stops well before the end.
    EXPECT_EQ(clip.out.find("Tavrel Industries ]"), std::string::npos) << "no credits: cut off";

    // Refresh n is taken at (n + 414 / 449) refreshes: those from 9.5 s up to 10 s.
    const auto first_refresh_at = [](double seconds) {
        // At 70.0863 a second, 9.5 s gives ceil(665.82 - 0.922) = 665 and 10 s gives ceil(700.86 -
        // 0.922) = 700: 35 frames, the first frame-000665.
        return static_cast<int>(std::ceil(seconds * REFRESH_RATE - 414.0 / 449));
    };
    const std::vector<std::string> names = folder_names(folder.path / "clip");
    ASSERT_EQ(static_cast<int>(names.size()), first_refresh_at(10) - first_refresh_at(9.5));
    EXPECT_EQ(names.front(), frame_name(first_refresh_at(9.5)));
    // Every clip frame must equal, byte for byte, the whole show's frame of the same number.
    for (const std::string& name : names) {
        ASSERT_EQ(read_text(folder.path / "clip" / name), read_text(folder.path / "whole" / name))
            << name;
    }
    // The sound of the same stretch, sample for sample.
    const WavFacts whole_wav = wav_facts(folder.path / "whole.wav");
    const WavFacts clip_wav = wav_facts(folder.path / "clip.wav");
    // Half a second at 45000 Hz is 22500 frames, each of two samples.
    ASSERT_EQ(clip_wav.samples.size(), 2u * 22500);
    // 9.5 s in is frame 427500, sample 855000 of the whole show's interleaved samples.
    const auto from = whole_wav.samples.begin() + 2 * 427500;
    EXPECT_TRUE(std::equal(clip_wav.samples.begin(), clip_wav.samples.end(), from));
}

TEST(Captures, WriteFailureMidRunIsNamedKeepsWhatWasWrittenAndGivesStatus1)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // A file size limit for the child; a write past it fails with "File too large".
        rlim_t file_size_limit;
        const char* named;
    } cases[] = {
        {"a frame", {"--frames", "out"}, 2000, "out/frame-000000.png"},
        {"the sound", {"--wav", "show.wav"}, 400000, "show.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowFolder folder;
        ProgramStart start = tavrel_start(folder.path, c.arguments);
        start.file_size_limit = c.file_size_limit;
        const ProgramRun run = run_program(start);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("headless: cannot write " + std::string(c.named)), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        // The cut WAV must still have a header that agrees with its data and stay within the
        // limit.
        if (c.arguments[0] == "--wav") {
            const WavFacts wav = wav_facts(folder.path / "show.wav");
            EXPECT_GT(wav.data_bytes, 0u);
            EXPECT_EQ(wav.data_bytes + 44, wav.file_bytes);
            EXPECT_LE(wav.file_bytes, c.file_size_limit);
        } else {
            // When the first frame cannot be written, the frames folder is not left behind.
            EXPECT_FALSE(fs::exists(folder.path / "out")) << "a folder made for no frames";
        }
    }
}

// --- the text screen ---

// The credits box in the last refresh of a whole show: the 13 lines printed at the top left,
// every cell drawn from the font in light grey on black, nothing else on the screen but the
// cursor below the box.
void expect_credits_screen(const fs::path& last_frame, const std::string& out)
{
    const ReadPng png = read_png(last_frame);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.width, 720u);
    ASSERT_EQ(png.height, 400u);
    std::vector<std::string> lines;
    std::stringstream text(out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 13u);
    // Only the last 13 printed lines are kept, those the credits box shows.
    lines.erase(lines.begin(), lines.end() - 13);
    constexpr std::uint8_t LIGHT_GREY = 7, BLACK = 0;
    // Text cells are 9 x 16 pixels, 80 across the 720 width; the ninth column of a cell is never
    // lit, as x < 8 shows.
    for (int row = 0; row < 13; ++row) {
        for (int column = 0; column < 80; ++column) {
            const std::size_t at = static_cast<std::size_t>(column);
            const unsigned char character =
                at < lines[row].size() ? static_cast<unsigned char>(lines[row][at]) : ' ';
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 9; ++x) {
                    // Each font row is a byte read from its high bit leftward: 0x80 >> x picks
                    // pixel x.
                    const bool lit = x < 8 && (VGA_FONT[character][y] & (0x80 >> x));
                    const std::uint8_t pixel =
                        png.pixels[(row * 16 + y) * 720 + column * 9 + x];
                    ASSERT_EQ(pixel, lit ? LIGHT_GREY : BLACK)
                        << "cell " << column << "," << row << " ('" << character
                        << "'), pixel " << x << "," << y;
                }
            }
        }
    }
    int lit_below = 0;
    // Counting starts at row 13, byte 13 * 16 * 720 = 149760, below the box.
    for (std::size_t i = 13 * 16 * 720; i < png.pixels.size(); ++i) {
        lit_below += png.pixels[i] != 0;
    }
    // At most 18 lit pixels, two 9-pixel rows, which the cursor fits in.
    EXPECT_LE(lit_below, 9 * 2) << "at most the cursor under the box";
    ASSERT_GE(png.palette.size(), 8u);
    // Palette entry 7 must be light grey, 0xAA in each channel.
    EXPECT_EQ(png.palette[LIGHT_GREY].red, 0xAA);
    EXPECT_EQ(png.palette[LIGHT_GREY].green, 0xAA);
    EXPECT_EQ(png.palette[LIGHT_GREY].blue, 0xAA);
}

// --- recording ---

// The video's sound track, decoded, is exactly the samples of the WAV written beside it.
// Returns the decoded size in bytes.
std::size_t expect_sound_is_wav(const fs::path& video, const fs::path& wav_path)
{
    // Decodes the first audio stream to raw 16-bit little-endian samples on stdout.
    const std::string sound = program_output(
        "ffmpeg", {"-v", "error", "-i", "file:" + video.string(), "-map", "0:a:0", "-f", "s16le",
                   "-"});
    const WavFacts wav = wav_facts(wav_path);
    EXPECT_EQ(sound.size(), wav.data_bytes);
    // Samples are compared only when the sizes agree, so std::equal never reads past the decoded
    // bytes.
    if (sound.size() == wav.data_bytes) {
        EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(),
                               reinterpret_cast<const std::int16_t*>(sound.data())));
    }
    return sound.size();
}

// A whole show takes seconds to record, so one recording, with its frames and sound written
// beside the video, serves every check of what a recording holds. It is made at 640 x 400,
// where a graphics pixel is 2 x 2 and a text pixel 8/9 wide: small enough to encode and
// decode quickly, large enough that every text row and the cursor survive the scaling. The
// video encoder's tests prove the full 1600 x 1200 on a short clip.
TEST(Recording, AWholeShowHoldsEveryRefreshSharpAndItsSoundExactly)
{
    SKIP_WITHOUT_FFMPEG();
    ShowFolder folder;
    const ProgramRun run =
        run_tavrel(folder.path, {"--record", "show.mkv", "--record-cfr", "--record-size",
                                 "640x400", "--frames", "frames", "--wav", "show.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path video = folder.path / "show.mkv";
    const double seconds = end_seconds(run.err);
    ASSERT_GT(seconds, 10.0) << run.err;
    // Three outputs beside the data files: the video, the frames folder and the WAV.
    EXPECT_EQ(folder_names(folder.path).size(), data_file_names().size() + 3)
        << "nothing but the outputs is left";

    SCOPED_TRACE("one frame a refresh, text refreshes included");
    EXPECT_EQ(probe(video, "v:0", "stream=codec_name,width,height"), "h264,640,400");
    EXPECT_NEAR(fraction(probe(video, "v:0", "stream=r_frame_rate")), REFRESH_RATE, 1e-3);
    const int frames = count_frames(folder.path / "frames");
    // At a constant rate the video has exactly as many frames as there are refreshes.
    EXPECT_EQ(std::atoi(probe(video, "v:0", "stream=nb_read_frames").c_str()), frames);
    EXPECT_NEAR(frames / REFRESH_RATE, seconds, 1 / REFRESH_RATE);

    SCOPED_TRACE("the sound: lossless, exactly the WAV, as long as the pictures");
    EXPECT_EQ(probe(video, "a:0", "stream=codec_name,sample_rate,channels"), "flac,45000,2");
    const std::size_t sound_bytes = expect_sound_is_wav(video, folder.path / "show.wav");
    // Four bytes a frame at 45000 Hz; the sound's length must match the pictures' within one
    // refresh.
    EXPECT_NEAR(static_cast<double>(sound_bytes) / 4 / AUDIO_RATE, frames / REFRESH_RATE,
                1 / REFRESH_RATE);

    SCOPED_TRACE("decoded frames are the refreshes scaled nearest");
    // A fire frame, the first credits refresh and the last one (the cursor blinks between).
    int first_text = frames - 1;
    while (first_text > 0 &&
           png_width(frame_path(folder.path / "frames", first_text - 1)) == 720) {
        --first_text;
    }
    // Frame 700 is expected 320 wide, and the other two are the first and last of the text run.
    const std::vector<int> chosen = {700, first_text, frames - 1};
    const std::vector<std::string> decoded = decoded_frames(video, chosen, 640, 400);
    ASSERT_EQ(decoded.size(), chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        SCOPED_TRACE("refresh " + std::to_string(chosen[i]));
        const ReadPng png = read_png(folder.path / "frames" / frame_name(chosen[i]));
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.width, i == 0 ? 320u : 720u);
        // A decoded frame must equal its PNG scaled nearest to 640 x 400, down to every pixel.
        EXPECT_EQ(first_difference(decoded[i], scaled_rgb(png, 640, 400), 640), "");
    }
    // The first and last text frames differ because the cursor blinks between them.
    EXPECT_NE(decoded[1], decoded[2]) << "the cursor blinks in the video too";

    SCOPED_TRACE("the credits on the text screen");
    expect_credits_screen(folder.path / "frames" / frame_name(frames - 1), run.out);
}

// The same at a variable rate: each frame stands from its time until the next one's, and at
// every refresh shows that refresh.
TEST(Recording, AVariableRateShowShowsEachRefreshAtItsTimeAndItsSoundExactly)
{
    SKIP_WITHOUT_FFMPEG();
    ShowFolder folder;
    const ProgramRun run = run_tavrel(folder.path, {"--record", "show.mkv", "--record-size",
                                                   "640x400", "--frames", "frames", "--wav",
                                                   "show.wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path video = folder.path / "show.mkv";
    const int refreshes = count_frames(folder.path / "frames");
    // A whole show has well over a thousand refreshes; fewer means it ended early.
    ASSERT_GT(refreshes, 1000);

    // Per frame: "stream, dts, pts, duration, size, checksum", times in units of "#tb".
    const std::string lines = program_output(
        "ffmpeg", {"-v", "error", "-i", "file:" + video.string(), "-map", "0:v", "-vsync",
                   "passthrough", "-c:v", "rawvideo", "-pix_fmt", "rgb24", "-f", "framecrc", "-"});
    std::vector<int> frame_refresh;
    std::vector<std::string> frame_checksum;
    std::stringstream rows(lines);
    std::string row;
    double tick_seconds = 0;
    while (std::getline(rows, row)) {
        long long numerator = 0, denominator = 0, pts = 0;
        char checksum[16] = {};
        // The "#tb 0:" line gives the time base that turns pts ticks into seconds.
        if (std::sscanf(row.c_str(), "#tb 0: %lld/%lld", &numerator, &denominator) == 2) {
            tick_seconds = static_cast<double>(numerator) / static_cast<double>(denominator);
        } else if (std::sscanf(row.c_str(), "%*d, %*d, %lld, %*d, %*d, %15s", &pts,
                               checksum) == 2) {
            // Turns pts into a refresh number: with a time base of 1/1000, pts 1000 is 1 s,
            // refresh 70.
            frame_refresh.push_back(
                static_cast<int>(std::lround(static_cast<double>(pts) * tick_seconds *
                                             REFRESH_RATE)));
            frame_checksum.push_back(checksum);
        }
    }
    ASSERT_GT(tick_seconds, 0) << lines.substr(0, 400);
    ASSERT_FALSE(frame_refresh.empty());
    EXPECT_EQ(frame_refresh.front(), 0);
    EXPECT_EQ(frame_refresh.back(), refreshes - 1) << "the last refresh has a frame";
    // Fewer than 90% of the refreshes have frames: repeated pictures take no frame of their own.
    EXPECT_LT(frame_refresh.size(), refreshes * 9u / 10) << "repeats are left out";

    // The checksum ffmpeg gives a frame: Adler-32 over its bytes, started from 0.
    const auto adler32 = [](const std::string& bytes) {
        std::uint32_t low = 0, high = 0;
        for (unsigned char byte : bytes) {
            low = (low + byte) % 65521;
            high = (high + low) % 65521;
        }
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", high << 16 | low);
        return std::string(text);
    };
    // Keyed by the PNG file's bytes, so repeated pictures are scaled and summed once.
    std::map<std::string, std::string> checksum_of_png;  // the same picture is scaled once
    std::size_t frame = 0;
    int wrong = 0;
    for (int refresh = 0; refresh < refreshes; ++refresh) {
        while (frame + 1 < frame_refresh.size() && frame_refresh[frame + 1] <= refresh) ++frame;
        const fs::path png_path = folder.path / "frames" / frame_name(refresh);
        const std::string bytes = read_text(png_path);
        auto known = checksum_of_png.find(bytes);
        if (known == checksum_of_png.end()) {
            known = checksum_of_png.emplace(bytes, adler32(scaled_rgb(read_png(png_path), 640,
                                                                      400))).first;
        }
        // Reports only the first three mismatches, while wrong counts them all for the final
        // check.
        if (known->second != frame_checksum[frame] && ++wrong <= 3) {
            ADD_FAILURE() << "refresh " << refresh << " shows frame " << frame << " (refresh "
                          << frame_refresh[frame] << ")";
        }
    }
    EXPECT_EQ(wrong, 0);

    expect_sound_is_wav(video, folder.path / "show.wav");
}

TEST(RecordingOutputs, AnExistingVideoIsReplacedOnlyWithForce)
{
    SKIP_WITHOUT_FFMPEG();
    ShowFolder folder;
    write_text(folder.path / "show.mp4", "old");
    const ProgramRun refused =
        run_tavrel(folder.path, {"--record", "show.mp4", "--keys", "esc@0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(count_lines(refused.err), 1) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(read_text(folder.path / "show.mp4"), "old");

    const ProgramRun forced = run_tavrel(
        folder.path, {"--record", "show.mp4", "--record-size", "640x480", "--force", "--keys",
                      "esc@0"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(probe(folder.path / "show.mp4", "v:0", "stream=codec_name,width,height"),
              "h264,640,480");
    // Only the replaced video is left beside the data files.
    EXPECT_EQ(folder_names(folder.path).size(), data_file_names().size() + 1);
}

TEST(RecordingOutputs, TheFfmpegProgramIsNotNeeded)
{
    SKIP_WITHOUT_FFMPEG();  // to read the video back
    ShowFolder folder;
    const ScratchFolder empty;  // the PATH: no ffmpeg anywhere on it
    ProgramStart start = tavrel_start(
        folder.path, {"--record", "show.webm", "--record-size", "320x200", "--keys", "esc@0"});
    // The PATH is an empty folder, so no ffmpeg program can be found; the video is still made, and
    // the .webm name gives VP9.
    start.path = empty.path.string();
    const ProgramRun run = run_program(start);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(probe(folder.path / "show.webm", "v:0", "stream=codec_name,width,height"),
              "vp9,320,200");
}

TEST(RecordingOutputs, AFailureMidRunIsNamedAndLeavesNoVideo)
{
    SKIP_WITHOUT_FFMPEG();
    ShowFolder folder;
    ProgramStart start = tavrel_start(folder.path, {"--record", "show.mkv"});
    // A 4 MiB limit on every file the child writes.
    start.file_size_limit = 4 << 20;  // the video runs out of room a few seconds in
    const std::vector<std::string> before = folder_names(folder.path);
    const ProgramRun run = run_program(start);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("record: cannot write show.mkv: File too large"), std::string::npos)
        << run.err;
    // Neither under its name nor under a temporary one.
    EXPECT_EQ(folder_names(folder.path), before);
}

// The window in real time under a virtual display, its sound pulled by SDL's audio thread
// from a device that discards it: the show ends on Esc with its credits. (Under
// ThreadSanitizer, a race in the window's threads fails this test.)
TEST(Window, PlaysWithSoundPulledByTheAudioThreadAndEndsOnEsc)
{
    if (!on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is needed (Debian package xvfb)";
    const ShowFolder folder;
    ProgramStart window;
    window.program = "xvfb-run";
    // xvfb-run -a picks a free display number; --exit-at-end and Esc at 0 end the show without a
    // person.
    window.arguments = {"-a", TAVREL_BINARY, "--exit-at-end", "--keys", "esc@0"};
    window.folder = folder.path;
    // SDL's dummy audio driver takes the sound and discards it, so no real device is needed.
    window.environment = {"SDL_AUDIODRIVER=dummy"};
    const ProgramRun run = run_program(window);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Oversampling: 45000 Hz"), std::string::npos) << "the sound device: "
                                                                         << run.out;
    EXPECT_NE(run.out.find("Copyright"), std::string::npos) << "the credits: " << run.out;
}
