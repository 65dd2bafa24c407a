// demo_test.cpp - the whole program: start-up failures, Esc at the checkpoints, the frames of a
// whole show and the credits box, run as the built tavrel in scratch folders with the data files.
#include "main/demo.h"

#include "common/test_files.h"
#include "common/test_pictures.h"
#include "common/test_program.h"
#include "input/keyboard.h"
#include "kit/kit_xmp.h"
#include "pc/host.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// --- the timeline's clock ---

// A refresh is 449 lines of 800 dots at 25.175 MHz; a BIOS tick is 65536 pulses of
// 1193182 Hz. DOS reads take a second for every 256 KiB and a BIOS mode set as long as
// clearing video memory at 4 MB a second. The start-up reads MSE.CFG, the driver's 64-byte
// header and the module; the show then sets mode 13h (64 KiB), reads the title picture,
// shows it at the next retrace and waits 60 ticks from there.
constexpr double REFRESH_S = 449 * 800 / 25.175e6;
constexpr double RETRACE_S = 412 * 800 / 25.175e6;  // where a refresh's retrace begins
constexpr double TICK_S = 65536 / 1193182.0;
constexpr double DISK_BYTES_PER_S = 256 * 1024;
constexpr double GRAPHICS_MODE_SET_S = 64 * 1024 / 4e6;
constexpr double TEXT_MODE_SET_S = 40 * 1024 / 4e6;

static double data_file_bytes(const char* name)
{
    return static_cast<double>(fs::file_size(data_folder() / name));
}

static int title_refresh()
{
    const double start_up =
        (data_file_bytes("MSE.CFG") + 64 + data_file_bytes("lumacor.gdm")) / DISK_BYTES_PER_S;
    const double title_read =
        start_up + GRAPHICS_MODE_SET_S + data_file_bytes("tavrel01.pcx") / DISK_BYTES_PER_S;
    int title = 0;
    while (RETRACE_S + title * REFRESH_S < title_read) ++title;
    return title;
}

static double title_seconds()
{
    return RETRACE_S + title_refresh() * REFRESH_S;
}

// The n-th retrace-paced frame after the title's 60-tick pause, counted in refreshes from
// the title's, the first graphics refresh written.
static int refresh_after_pause(int frames)
{
    const double title = title_seconds();
    const double pause_end = (std::floor(title / TICK_S) + 60) * TICK_S;
    int first = 0;
    while (title + first * REFRESH_S < pause_end) ++first;
    return first + frames - 1;
}

// A --keys time the given number of seconds after the title picture went up.
static std::string after_title(double seconds)
{
    return std::to_string(title_seconds() + seconds);
}

// Frames before step 10 ends: the fire (57), the square (320), the fire (30), the spiral
// (320, one fire frame each), the fire (30), page 0 (none), the fire of step 10 (30).
constexpr int FRAMES_TO_STEP_10_END = 57 + 320 + 30 + 320 + 30 + 30;

// --- running the program ---

static std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The data files have whatever case their maker gave them; DOS names match either way.
static void remove_data_file(const fs::path& folder, const std::string& name)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (lower(entry.path().filename().string()) == lower(name)) fs::remove(entry.path());
    }
}

// The built program in the folder, with options as they would be typed.
static ProgramRun run_tavrel(const fs::path& folder, const std::string& options)
{
    std::istringstream words(options);
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) arguments.push_back(word);
    return run_tavrel(folder, arguments);
}

// --- the frames a run dumps ---

// The graphics refreshes from the title's on: those before it show the black screen of mode
// 13h while the title is read.
static GraphicsFrames graphics_from_title(const fs::path& frames)
{
    GraphicsFrames found;
    const int total = frame_count(frames);
    found.first = title_refresh();
    while (found.first + found.count < total &&
           is_graphics_frame(frame_path(frames, found.first + found.count))) {
        ++found.count;
    }
    return found;
}

// A picture as ImageMagick reads it: 320 x 200 of red, green, blue bytes.
static Bytes rgb_of(const fs::path& picture)
{
    const std::string rgb = program_output("convert", {picture.string(), "-depth", "8", "rgb:-"});
    return Bytes(rgb.begin(), rgb.end());
}

// A frame holds the DAC's six bits a component, a picture file eight: they agree when the
// frame shows the picture with its palette. -1 when they do, else the first differing pixel.
static long first_colour_difference(const Bytes& frame, const Bytes& picture, int first_row)
{
    if (frame.size() != 192000 || picture.size() != 192000) return 0;
    for (std::size_t i = static_cast<std::size_t>(first_row) * 960; i < frame.size(); ++i) {
        if (frame[i] >> 2 != picture[i] >> 2) return static_cast<long>(i / 3);
    }
    return -1;
}

// --- the credits box ---

static std::vector<std::string> last_lines(const std::string& text, std::size_t count)
{
    std::vector<std::string> lines;
    std::size_t end = text.size();
    while (lines.size() < count && end > 0) {
        const std::size_t start = text.rfind('\n', end - 2);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        lines.insert(lines.begin(), text.substr(from, end - from));
        end = from;
    }
    return lines;
}

static void expect_credits_box(const std::string& out)
{
    const std::vector<std::string> box = last_lines(out, 13);
    ASSERT_EQ(box.size(), 13u);
    const std::string rule = "[" + std::string(44, '-') + "]\n";
    for (std::size_t i = 0; i < box.size(); ++i) {
        SCOPED_TRACE("credits line " + std::to_string(i + 1));
        EXPECT_EQ(box[i].size(), 47u) << box[i];
        EXPECT_EQ(box[i].front(), '[');
        EXPECT_EQ(box[i].substr(45), "]\n");
    }
    for (int rule_line : {0, 2, 6, 9, 12}) EXPECT_EQ(box[rule_line], rule);
    EXPECT_EQ(box[1], "[             Tavrel Industries              ]\n");
    EXPECT_EQ(box[7].substr(0, 15), "[  Code........");
    EXPECT_EQ(box[8].substr(0, 15), "[  Graphics....");
    EXPECT_EQ(box[10].substr(0, 18), "[   Contact us at ");
    EXPECT_NE(box[7].find("Quillion ("), std::string::npos) << "the coder is the composer";
}

// --- start-up failures ---

struct MissingCase {
    const char* name;
    std::vector<std::string> removed;
    const char* message;
};

TEST(DemoStartUp, AMissingPictureEndsTheProgramBeforeAnythingElse)
{
    const MissingCase cases[] = {
        {"both pictures", {"tavrel01.pcx", "D3_200.pcx"}, "TAVREL01.PCX not found\n"},
        {"the title picture", {"tavrel01.pcx"}, "TAVREL01.PCX not found\n"},
        {"the closing picture", {"D3_200.pcx"}, "D3_200.PCX not found\n"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ShowFolder folder;
        for (const std::string& name : c.removed) remove_data_file(folder.path, name);
        const ProgramRun run = run_tavrel(folder.path, "--headless --frames frames");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.message) << "no music start-up line, nothing else";
        EXPECT_EQ(frame_count(folder.path / "frames"), 0) << "the graphics mode never came";
    }
}

// The heap is the machine's, so these run in-process; stdout goes to stderr for the check.
static void run_with_heap_limit(std::uint32_t bytes)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    if (chdir(TAVREL_DATA_DIR) != 0) std::_Exit(3);
    pc_test_reset(nullptr, &XMP_SOUND_KIT);
    pc_test_set_heap_limit(bytes);
    demo_main();
    std::_Exit(4);
}

TEST(DemoStartUpDeathTest, ARefusedBufferEndsTheProgramWithItsMessage)
{
    EXPECT_EXIT(run_with_heap_limit(64320 - 1), ::testing::ExitedWithCode(1),
                "^\nNot enough memory to create double buffer\\.$");
    EXPECT_EXIT(run_with_heap_limit(64320), ::testing::ExitedWithCode(1),
                "^\nNot enough memory to create scratch double buffer\\.$");
}

// --- Esc and the whole show ---

class DemoShow : public ::testing::Test {
protected:
    // One whole show, with Esc pressed and let go within step 10: a press between two
    // checkpoints is not seen, so the show runs to its end.
    static void SetUpTestSuite()
    {
        whole = std::make_unique<ShowFolder>();
        whole_run = run_tavrel(whole->path, "--frames frames --keys esc@" + after_title(14.2) + "-" +
                                                after_title(14.3));
    }
    static void TearDownTestSuite() { whole.reset(); }
    static std::unique_ptr<ShowFolder> whole;
    static ProgramRun whole_run;
};

std::unique_ptr<ShowFolder> DemoShow::whole;
ProgramRun DemoShow::whole_run;

TEST(DemoKeys, EscHeldFromTheStartShowsTheTitleOnceBeforeTheCredits)
{
    const ShowFolder folder;
    const ProgramRun run = run_tavrel(folder.path, "--frames frames --keys esc@0");
    EXPECT_EQ(run.status, 0) << run.err;
    expect_credits_box(run.out);
    // The title goes up at the start of a retrace; the BIOS's switch back to text mode takes
    // 10 ms, so the refresh taken at the end of that retrace shows it, and the next one the
    // credits' text screen.
    const fs::path frames = folder.path / "frames";
    EXPECT_GT(frame_count(frames), title_refresh() + 1);
    EXPECT_TRUE(is_graphics_frame(frame_path(frames, title_refresh() - 1)));
    EXPECT_EQ(graphics_from_title(frames).count, 1);
    if (on_path("convert")) {
        EXPECT_EQ(first_colour_difference(rgb_of(frame_path(frames, title_refresh())),
                                          rgb_of(folder.path / "tavrel01.pcx"), 0),
                  -1);
    }
}

// --- Esc from the start, in-process: what reached the screen and the DAC ---

static bool esc_sent = false;

// Holds Esc from the first poll that finds the intro's handler in place.
static void press_esc_once_installed(std::int64_t)
{
    if (!esc_sent && pc_get_vector(KEYBOARD_VECTOR) == &keyboard_handler) {
        pc_host_key(0x01);
        esc_sent = true;
    }
}

TEST(DemoInProcess, EscHeldFromTheStartPresentsOnlyTheTitleWithItsPalette)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    const fs::path title = data_folder() / "tavrel01.pcx";
    const Bytes title_rgb = rgb_of(title);
    const Bytes file = read_bytes(title);
    ASSERT_EQ(title_rgb.size(), 192000u);
    ASSERT_GT(file.size(), 768u);
    const std::uint8_t* palette = file.data() + file.size() - 768;

    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(TAVREL_DATA_DIR), 0);
    Host host{};
    host.poll = press_esc_once_installed;
    pc_test_reset(&host, &XMP_SOUND_KIT);
    demo_main();
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_TRUE(esc_sent);
    expect_credits_box(pc_test_console());
    EXPECT_EQ(pc_test_video_mode(), 3);
    // The title's palette went to the DAC and nothing after it: no fire palette.
    std::vector<std::uint8_t> dac_data;
    for (const PortWrite& write : pc_test_port_writes()) {
        if (write.port == 0x3C9) dac_data.push_back(write.value);
    }
    ASSERT_EQ(dac_data.size(), 768u);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(dac_data[i], palette[i] >> 2) << "DAC byte " << i;
    // The text mode leaves the graphics frame alone: it still holds the title.
    const std::uint8_t* frame = pc_video_memory();
    for (int i = 0; i < 64000; ++i) {
        const std::uint8_t* entry = palette + frame[i] * 3;
        ASSERT_TRUE(entry[0] == title_rgb[i * 3] && entry[1] == title_rgb[i * 3 + 1] &&
                    entry[2] == title_rgb[i * 3 + 2])
            << "pixel " << i << " is not the title's";
    }
    // Title at the first retrace, the text mode, then the credits' 30 ticks: the 60-tick pause
    // never ran.
    EXPECT_NEAR(pc_time_ns() / 1e9,
                (std::floor((title_seconds() + TEXT_MODE_SET_S) / TICK_S) + 30) * TICK_S, 1e-3);
}

// --- without a sound card ---

TEST(DemoInProcess, WithoutASoundCardTheWholeShowRunsSilentToTheCredits)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(TAVREL_DATA_DIR), 0);
    pc_test_reset();
    demo_main();
    ASSERT_EQ(chdir(previous), 0);

    const std::string& out = pc_test_console();
    EXPECT_EQ(out.find("\nBWSB Module Player\n"), 0u);
    EXPECT_NE(out.find("\n\nSound device does not respond\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Loading Module"), std::string::npos);
    expect_credits_box(out);
    EXPECT_EQ(pc_test_video_mode(), 3);
    EXPECT_GT(pc_time_ns() / 1e9, 20.0) << "the show of about 22 seconds, not cut short";
}

TEST_F(DemoShow, EscHeldDuringTheFireOfStep10EndsItBeforePage1IsShown)
{
    ASSERT_EQ(whole_run.status, 0) << whole_run.err;
    const ShowFolder folder;
    // Step 10 burns from about 14.1 s to 14.5 s after the title picture.
    const ProgramRun run = run_tavrel(folder.path, "--frames frames --keys esc@" + after_title(14.3));
    EXPECT_EQ(run.status, 0) << run.err;
    expect_credits_box(run.out);

    // The checkpoint after page 1 ends the show: page 1, drawn but never shown, would first
    // appear in the refresh after step 10's last frame. That last frame goes up at the start
    // of a retrace and the text mode takes the BIOS 10 ms, so it is the last one shown.
    const GraphicsFrames shown = graphics_from_title(folder.path / "frames");
    const GraphicsFrames whole_shown = graphics_from_title(whole->path / "frames");
    const int frames = shown.count;
    EXPECT_EQ(frames, refresh_after_pause(FRAMES_TO_STEP_10_END) + 1);
    ASSERT_LT(frames, whole_shown.count);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(read_bytes(frame_path(folder.path / "frames", shown.first + i)),
                  read_bytes(frame_path(whole->path / "frames", whole_shown.first + i)))
            << "frame " << i << " differs from the whole show's";
    }
}

TEST_F(DemoShow, AWholeShowOpensWithTheTitleAndClosesOnTheClosingPicture)
{
    ASSERT_EQ(whole_run.status, 0) << whole_run.err;
    expect_credits_box(whole_run.out);
    const fs::path frames = whole->path / "frames";
    const GraphicsFrames shown = graphics_from_title(frames);
    const int count = shown.count;
    EXPECT_GT(count, refresh_after_pause(FRAMES_TO_STEP_10_END) + 1) << "the show ran on";
    SKIP_WITHOUT_IMAGEMAGICK();
    EXPECT_EQ(first_colour_difference(rgb_of(frame_path(frames, shown.first)),
                                      rgb_of(whole->path / "tavrel01.pcx"), 0),
              -1)
        << "the first frame is the title picture with its palette";
    // The reveal brings rows 1 to 199 in; row 0 keeps the blank screen's colour 0.
    EXPECT_EQ(first_colour_difference(rgb_of(frame_path(frames, shown.first + count - 1)),
                                      rgb_of(whole->path / "D3_200.pcx"), 1),
              -1)
        << "the last frame is the closing picture with its palette";
}

// Every pixel of a graphics frame black, as shown through its palette.
static bool all_black(const fs::path& png)
{
    const ReadPng picture = read_png(png);
    if (!picture.ok || picture.pixels.empty()) return false;
    for (const std::uint8_t index : picture.pixels) {
        const png_color& colour = picture.palette.at(index);
        if (colour.red != 0 || colour.green != 0 || colour.blue != 0) return false;
    }
    return true;
}

TEST_F(DemoShow, TheBlankScreenStaysBlackWhileTheClosingPictureIsRead)
{
    ASSERT_EQ(whole_run.status, 0) << whole_run.err;
    const fs::path frames = whole->path / "frames";
    const GraphicsFrames shown = graphics_from_title(frames);
    // From the end: the closing picture's reveal, then the blank screen in the fire palette's
    // black for as long as reading the closing picture takes, then the last fire.
    int last = shown.first + shown.count - 1;
    while (last > shown.first && !all_black(frame_path(frames, last))) --last;
    int first = last;
    while (first > shown.first && all_black(frame_path(frames, first - 1))) --first;
    const double read_s = data_file_bytes("D3_200.pcx") / DISK_BYTES_PER_S;
    EXPECT_GT(first, shown.first + 1000) << "the blank screen comes at the end of the show";
    EXPECT_GE(last - first + 1, static_cast<int>(read_s / REFRESH_S));
    EXPECT_LE(last - first + 1, static_cast<int>(read_s / REFRESH_S) + 1);
}
