// window_osd_test.cpp - the window under Xvfb, driven by xdotool: it fits the usable area,
// names its keys, shows the on-screen display over the picture and never in it, shows the
// help, mutes its own sound only, and prints the start-up report only at the power-ons the
// user asked for.
#include "common/test_files.h"
#include "common/test_pictures.h"
#include "common/test_program.h"
#include "host/window_script.h"
#include "host/osd.h"
#include "host/scale.h"
#include "host/vga_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_WIDTH = 1920, SCREEN_HEIGHT = 1080;
constexpr int PANEL_HEIGHT = 40;  // the script's work area starts below it
constexpr std::size_t BYTES_A_SECOND = 45000 * 4;

int geometry_value(const std::string& geometry, const std::string& name)
{
    const std::size_t at = geometry.find(name + ":");
    if (at == std::string::npos) return -1;
    return std::atoi(geometry.c_str() + at + name.size() + 1);
}

// An RGB PNG as the window showed it.
struct Shot {
    ReadPng png;
    const std::uint8_t* at(int x, int y) const
    {
        return &png.pixels[(static_cast<std::size_t>(y) * png.width + x) * 3];
    }
};

// Counts the pixels of a text item the font sets that are not in its colour.
int text_misses(const Shot& shot, int left, int top, const OsdItem& text)
{
    int misses = 0;
    for (std::size_t i = 0; i < text.text.size(); ++i) {
        const std::uint8_t* glyph = VGA_FONT[static_cast<unsigned char>(text.text[i])];
        for (int row = 0; row < FONT_GLYPH_HEIGHT; ++row) {
            for (int column = 0; column < FONT_GLYPH_WIDTH; ++column) {
                if (!(glyph[row] & (0x80 >> column))) continue;
                const int x = left + text.x +
                              (static_cast<int>(i) * FONT_GLYPH_WIDTH + column) * text.scale;
                const std::uint8_t* pixel = shot.at(x, top + text.y + row * text.scale);
                if (pixel[0] != text.colour[0] || pixel[1] != text.colour[1] ||
                    pixel[2] != text.colour[2]) {
                    ++misses;
                }
            }
        }
    }
    return misses;
}

const OsdItem* find_text(const std::vector<OsdItem>& items, const std::string& text)
{
    for (const OsdItem& item : items) {
        if (item.kind == OsdItem::TEXT && item.text == text) return &item;
    }
    return nullptr;
}

TEST(WindowOsd, FitsShowsTheDisplayAndHelpMutesAndPrintsTheReportOnce)
{
    if (!on_path("xvfb-run") || !on_path("xdotool") || !on_path("import") ||
        !on_path("xwininfo") || !on_path("xprop") || !on_path("convert")) {
        GTEST_SKIP() << "needs xvfb-run, xdotool, xwininfo, xprop and ImageMagick";
    }
    const ShowFolder show;
    const ScratchFolder scratch;
    const fs::path out = scratch.path;
    ProgramStart window =
        window_script("window_osd.sh", show.path, out, SCREEN_WIDTH, SCREEN_HEIGHT, " -noreset");
    window.environment = {"SDL_AUDIODRIVER=disk",
                          "SDL_DISKAUDIOFILE=" + (out / "sound.raw").string()};
    run_program(window);
    ASSERT_FALSE(fs::exists(out / "failure"))
        << read_text(out / "failure") << "\n" << read_text(out / "stderr");
    EXPECT_EQ(read_text(out / "status"), "0\n");

    // The first line on the terminal names the keys that matter.
    const std::string errors = read_text(out / "stderr");
    const std::string first_line = errors.substr(0, errors.find('\n'));
    for (const char* key : {"Space", "arrows", "?"}) {
        EXPECT_NE(first_line.find(key), std::string::npos) << key << " in: " << first_line;
    }

    // The largest 4:3 window in the usable area, all of it below the panel and on screen.
    const std::string geometry = read_text(out / "geometry");
    int width = 0, height = 0;
    host_default_window_size(SCREEN_WIDTH, SCREEN_HEIGHT - PANEL_HEIGHT, &width, &height);
    EXPECT_EQ(geometry_value(geometry, "Width"), width) << geometry;
    EXPECT_EQ(geometry_value(geometry, "Height"), height) << geometry;
    const int x = geometry_value(geometry, "Absolute upper-left X");
    const int y = geometry_value(geometry, "Absolute upper-left Y");
    EXPECT_GE(x, 0) << geometry;
    EXPECT_GE(y, PANEL_HEIGHT) << geometry;
    EXPECT_LE(x + width, SCREEN_WIDTH) << geometry;
    EXPECT_LE(y + height, SCREEN_HEIGHT) << geometry;

    // Muted: from half a second after the key, the device played silence while the show went
    // on; the music had been heard before it, and was again after unmuting.
    const Bytes sound = read_bytes(out / "sound.raw");
    const std::size_t muted_at = std::stoul(read_text(out / "muted_at"));
    const std::size_t unmuted_at = std::stoul(read_text(out / "unmuted_at"));
    ASSERT_GE(unmuted_at, muted_at + BYTES_A_SECOND * 3 / 2);
    ASSERT_GE(sound.size(), unmuted_at);
    int heard_before = 0, heard_while_muted = 0;
    for (std::size_t i = 0; i < muted_at; ++i) heard_before += sound[i] != 0;
    for (std::size_t i = muted_at + BYTES_A_SECOND / 2; i < unmuted_at; ++i) {
        heard_while_muted += sound[i] != 0;
    }
    EXPECT_GT(heard_before, 0);
    EXPECT_EQ(heard_while_muted, 0);

    // Paused: the pause sign and the bar with the position, drawn over the picture as the
    // display's description says.
    const std::string title = read_text(out / "paused_title");
    double time_s = 0;
    unsigned long long refresh = 0;
    ASSERT_EQ(std::sscanf(title.c_str(), "tavrel - paused at %lf s, refresh %llu", &time_s,
                          &refresh),
              2)
        << title;
    OsdState state;
    state.paused = true;
    state.time_s = time_s;
    state.length_s = SHOW_LENGTH_S;
    state.refresh = refresh;
    const ScreenRect frame = host_frame_rect(width, height);
    const std::vector<OsdItem> paused_items = osd_describe(state, frame.width, frame.height);
    Shot paused{read_png(out / "paused.png")};
    ASSERT_TRUE(paused.png.ok);
    ASSERT_EQ(paused.png.width, static_cast<png_uint_32>(width));
    int sign_misses = 0, sign_pixels = 0;
    for (const OsdItem& item : paused_items) {
        if (item.kind != OsdItem::BOX || item.colour[0] != 255 || item.y > frame.height / 2) {
            continue;
        }
        for (int row = item.y; row < item.y + item.height; ++row) {
            for (int column = item.x; column < item.x + item.width; ++column) {
                const std::uint8_t* pixel = paused.at(frame.x + column, frame.y + row);
                sign_misses += pixel[0] != 255 || pixel[1] != 255 || pixel[2] != 255;
                ++sign_pixels;
            }
        }
    }
    EXPECT_GT(sign_pixels, 0) << "the pause sign's two white bars";
    EXPECT_EQ(sign_misses, 0);
    const OsdItem* position = find_text(paused_items, osd_position_text(state));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(text_misses(paused, frame.x, frame.y, *position), 0) << position->text;

    // The help, over the same paused picture.
    OsdState helped = state;
    helped.help_shown = true;
    const std::vector<OsdItem> help_items = osd_describe(helped, frame.width, frame.height);
    const Shot help{read_png(out / "help.png")};
    ASSERT_TRUE(help.png.ok);
    for (const char* line : {"Space, P", "pause, play", "M", "? F1"}) {
        const OsdItem* text = find_text(help_items, line);
        ASSERT_NE(text, nullptr) << line;
        EXPECT_EQ(text_misses(help, frame.x, frame.y, *text), 0) << line;
    }

    // F12 after a step saved the PC's picture, with nothing of the display in it: pixel for
    // pixel the headless run's frame of that refresh.
    const std::string stepped_title = read_text(out / "stepped_title");
    ASSERT_EQ(std::sscanf(stepped_title.c_str(), "tavrel - paused at %lf s, refresh %llu",
                          &time_s, &refresh),
              2)
        << stepped_title;
    const fs::path frames = out / "frames";
    const ProgramRun headless = run_tavrel(
        show.path, {"--frames", frames.string(), "--to", std::to_string((refresh + 2) / 70.0)});
    ASSERT_EQ(headless.status, 0) << headless.err;
    const ReadPng want = read_png(frame_path(frames, static_cast<int>(refresh)));
    const ReadPng saved = read_png(show.path / "tavrel-0001.png");
    ASSERT_TRUE(want.ok && saved.ok);
    ASSERT_EQ(want.color_type, PNG_COLOR_TYPE_PALETTE);
    const int saved_channels = saved.color_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    int differing = 0;
    for (png_uint_32 row = 0; row < want.height; ++row) {
        for (png_uint_32 column = 0; column < want.width; ++column) {
            const png_color& colour = want.palette[want.pixels[row * want.width + column]];
            const png_uint_32 sx = (2 * column + 1) * saved.width / (2 * want.width);
            const png_uint_32 sy = (2 * row + 1) * saved.height / (2 * want.height);
            const std::uint8_t* got =
                &saved.pixels[(static_cast<std::size_t>(sy) * saved.width + sx) * saved_channels];
            differing += got[0] != colour.red || got[1] != colour.green || got[2] != colour.blue;
        }
    }
    EXPECT_EQ(differing, 0);

    // The start-up report at the start and at Home, not at the four seeks between.
    EXPECT_EQ(occurrences(read_text(out / "stdout"), "Loading Module"), 2u)
        << read_text(out / "stdout");

#ifdef TAVREL_SCREENSHOTS_DIR
    // The README's pictures of the display, from this run.
    fs::create_directories(TAVREL_SCREENSHOTS_DIR);
    for (const char* name : {"paused", "help"}) {
        program_output("convert", {(out / (std::string(name) + ".png")).string(), "-resize",
                                   "50%", std::string(TAVREL_SCREENSHOTS_DIR) + "/osd-" + name +
                                              ".png"});
    }
#endif
}

}  // namespace
