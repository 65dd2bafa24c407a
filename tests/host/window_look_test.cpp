// window_look_test.cpp - the window's OpenGL presenter under Xvfb (Mesa's llvmpipe): sharp
// exactly the refresh blown up 5 x 6 at 1600 x 1200, on the screen and in F12's file; the
// vga look (L) saved by F12 as the captures draw it.
#include "host/gpu/offscreen.h"
#include "host/picture.h"

#include "common/test_files.h"
#include "common/test_pictures.h"
#include "common/test_program.h"
#include "host/window_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_WIDTH = 1920, SCREEN_HEIGHT = 1400;  // room for a 1600 x 1200 window

long paused_refresh(const std::string& title)
{
    const std::size_t refresh = title.find(", refresh ");
    if (title.find("paused at ") == std::string::npos || refresh == std::string::npos) return -1;
    return std::strtol(title.c_str() + refresh + 10, nullptr, 10);
}

// Pixels of an 8-bit RGB PNG that differ from the indexed frame blown up 5 x 6, in rows
// from_row up to to_row.
int differences_from_blown_up(const ReadPng& shot, const ReadPng& frame, png_uint_32 from_row,
                              png_uint_32 to_row)
{
    int different = 0;
    for (png_uint_32 y = from_row; y < to_row; ++y) {
        for (png_uint_32 x = 0; x < shot.width; ++x) {
            const png_color& want = frame.palette[frame.pixels[(y / 6) * frame.width + x / 5]];
            const std::uint8_t* got = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            different += got[0] != want.red || got[1] != want.green || got[2] != want.blue;
        }
    }
    return different;
}

}  // namespace

TEST(WindowLook, SharpIsExactOnScreenAndInF12AndVgaIsTheCapturesLook)
{
    if (!on_path("xvfb-run") || !on_path("xdotool") || !on_path("import")) {
        GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick's import";
    }
    const ShowFolder show;
    const ScratchFolder scratch;
    const fs::path out = scratch.path;
    run_program(window_script("window_look.sh", show.path, out, SCREEN_WIDTH, SCREEN_HEIGHT));
    ASSERT_FALSE(fs::exists(out / "failure")) << read_text(out / "failure");
    EXPECT_EQ(read_text(out / "stderr").find("SDL's renderer"), std::string::npos)
        << read_text(out / "stderr");
    EXPECT_NE(read_text(out / "look").find("look: vga"), std::string::npos)
        << read_text(out / "look");
    const long stepped = paused_refresh(read_text(out / "stepped"));
    ASSERT_GT(stepped, 600) << read_text(out / "stepped");

    const fs::path frames = out / "frames";
    const ProgramRun headless = run_tavrel(
        show.path, {"--frames", frames.string(), "--from", std::to_string(stepped / 70.0 - 0.1),
                    "--to", std::to_string((stepped + 2) / 70.0)});
    ASSERT_EQ(headless.status, 0) << headless.err;
    const ReadPng frame = read_png(frame_path(frames, static_cast<int>(stepped)));
    ASSERT_TRUE(frame.ok);
    ASSERT_EQ(frame.width, 320u);

    // F12 saves the picture alone; the screen also shows the on-screen display (the pause
    // sign at the top, the bar at the bottom), so there the rows between are compared.
    const struct {
        fs::path file;
        png_uint_32 from_row, to_row;
    } shots[] = {{show.path / "tavrel-0001.png", 0, 1200}, {out / "sharp_seen.png", 200, 1000}};
    for (const auto& saved : shots) {
        SCOPED_TRACE(saved.file.filename().string());
        const ReadPng shot = read_png(saved.file);
        ASSERT_TRUE(shot.ok);
        ASSERT_EQ(shot.width, 1600u);
        ASSERT_EQ(shot.height, 1200u);
        ASSERT_EQ(shot.color_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(differences_from_blown_up(shot, frame, saved.from_row, saved.to_row), 0);
    }

    // The vga look as --record draws it (OpenGL ES off screen) against the window's (desktop
    // OpenGL): the same shader, so the same picture but for rounding.
    const ReadPng vga = read_png(show.path / "tavrel-0002.png");
    ASSERT_TRUE(vga.ok);
    ASSERT_EQ(vga.width, 1600u);
    std::vector<std::uint8_t> dac(PALETTE_RGB_BYTES);
    for (std::size_t entry = 0; entry < frame.palette.size(); ++entry) {
        dac[entry * 3] = frame.palette[entry].red >> 2;
        dac[entry * 3 + 1] = frame.palette[entry].green >> 2;
        dac[entry * 3 + 2] = frame.palette[entry].blue >> 2;
    }
    RefreshPicture picture{};
    picture.graphics = true;
    picture.frame = frame.pixels.data();
    picture.pixel_mask = 0xFF;
    picture.dac = dac.data();
    OffscreenLook offscreen;
    std::string error;
    ASSERT_TRUE(offscreen.start(1600, 1200, &error)) << error;
    std::vector<std::uint32_t> drawn(1600 * 1200);
    ASSERT_TRUE(offscreen.render(picture, Look::vga, drawn.data(), &error)) << error;
    double squared = 0;
    int largest = 0;
    for (std::size_t p = 0; p < drawn.size(); ++p) {
        for (int c = 0; c < 3; ++c) {
            const int difference =
                static_cast<int>(drawn[p] >> (16 - 8 * c) & 0xFF) - vga.pixels[p * 3 + c];
            squared += difference * difference;
            largest = std::max(largest, std::abs(difference));
        }
    }
    const double mse = squared / (drawn.size() * 3.0);
    EXPECT_LE(largest, 2) << "mean squared difference " << mse;

    // The README's pictures of the two looks are these (bench/look_pictures.sh).
    if (const char* keep = std::getenv("TAVREL_KEEP_LOOK_PICTURES")) {
        const auto replace = fs::copy_options::overwrite_existing;
        fs::copy_file(show.path / "tavrel-0001.png", fs::path(keep) / "look-sharp.png", replace);
        fs::copy_file(show.path / "tavrel-0002.png", fs::path(keep) / "look-vga.png", replace);
    }
}
