// window_smoke_test.cpp - the window under Xvfb, driven by xdotool: it opens at its default
// size, pauses, steps to the refresh its title names, jumps, saves a screenshot, and Esc ends
// the show.
#include "common/test_files.h"
#include "common/test_pictures.h"
#include "common/test_program.h"
#include "host/window_script.h"
#include "host/osd.h"
#include "host/scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_WIDTH = 1920, SCREEN_HEIGHT = 1400;

// The refresh number in "tavrel - paused at 1.95 s, refresh 136"; -1 when there is none.
long paused_refresh(const std::string& title)
{
    const std::size_t at = title.find("paused at ");
    const std::size_t refresh = title.find(", refresh ");
    if (at == std::string::npos || refresh == std::string::npos) return -1;
    return std::strtol(title.c_str() + refresh + 10, nullptr, 10);
}

TEST(WindowSmoke, PausesStepsToTheNamedRefreshJumpsAndEndsWithTheCredits)
{
    if (!on_path("xvfb-run") || !on_path("xdotool") || !on_path("import") ||
        !on_path("xwininfo")) {
        GTEST_SKIP() << "needs xvfb-run, xdotool, xwininfo and ImageMagick's import";
    }
    const ShowFolder show;
    const ScratchFolder scratch;
    const fs::path out = scratch.path;
    run_program(window_script("window_smoke.sh", show.path, out, SCREEN_WIDTH, SCREEN_HEIGHT));
    ASSERT_FALSE(fs::exists(out / "failure")) << read_text(out / "failure");

    int width = 0, height = 0;
    host_default_window_size(SCREEN_WIDTH, SCREEN_HEIGHT, &width, &height);
    EXPECT_EQ(read_text(out / "size"), std::to_string(width) + " " + std::to_string(height) + " ");

    const long paused = paused_refresh(read_text(out / "paused"));
    // About 2 s in, later on a busy machine.
    ASSERT_GT(paused, 100) << read_text(out / "paused");
    EXPECT_LT(paused, 1000);
    const long stepped = paused + 1;
    EXPECT_EQ(paused_refresh(read_text(out / "stepped")), stepped);
    // 5 s is 350 refreshes.
    EXPECT_EQ(paused_refresh(read_text(out / "jumped")), stepped + 350);
    // F12 still saves the picture after the seeks.
    EXPECT_NE(read_text(out / "screenshot").find("screenshot saved as"), std::string::npos)
        << read_text(out / "screenshot");
    const ReadPng saved = read_png(show.path / "tavrel-0001.png");
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(saved.width, 1600u);
    EXPECT_EQ(read_text(out / "playing"), "tavrel\n");
    EXPECT_EQ(read_text(out / "status"), "0\n");
    EXPECT_NE(read_text(out / "stdout").find("Copyright (c) 1998 Tavrel Industries"),
              std::string::npos);

    // The step powered on a fresh machine and ran it in virtual time to that refresh, so the
    // screenshot shows the headless run's frame of it, whatever the load on this machine: each
    // picture pixel's middle in the 4:3 frame has its colour.
    const fs::path frames = out / "frames";
    const ProgramRun headless = run_tavrel(
        show.path, {"--frames", frames.string(), "--to", std::to_string((stepped + 2) / 70.0)});
    ASSERT_EQ(headless.status, 0) << headless.err;
    const ReadPng frame = read_png(frame_path(frames, static_cast<int>(stepped)));
    const ReadPng shot = read_png(out / "stepped.png");
    ASSERT_TRUE(frame.ok && shot.ok);
    ASSERT_EQ(frame.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(shot.width, static_cast<png_uint_32>(width));
    ASSERT_EQ(shot.height, static_cast<png_uint_32>(height));
    ASSERT_EQ(shot.color_type, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(shot.bit_depth, 8);
    const ScreenRect rect = host_frame_rect(width, height);
    // The on-screen display (the pause sign, the bar) lies over the picture while paused.
    OsdState paused_display;
    paused_display.paused = true;
    const std::vector<OsdItem> display = osd_describe(paused_display, rect.width, rect.height);
    const auto under_display = [&](int sx, int sy) {
        for (const OsdItem& item : display) {
            if (item.kind == OsdItem::BOX && sx - rect.x >= item.x && sy - rect.y >= item.y &&
                sx - rect.x < item.x + item.width && sy - rect.y < item.y + item.height) {
                return true;
            }
        }
        return false;
    };
    const int shot_channels = 3;
    int differing = 0;
    for (png_uint_32 y = 0; y < frame.height; ++y) {
        for (png_uint_32 x = 0; x < frame.width; ++x) {
            const png_color& want = frame.palette[frame.pixels[y * frame.width + x]];
            const int sx = rect.x + static_cast<int>((x + 0.5) * rect.width / frame.width);
            const int sy = rect.y + static_cast<int>((y + 0.5) * rect.height / frame.height);
            if (under_display(sx, sy)) continue;
            const std::uint8_t* got =
                &shot.pixels[(static_cast<std::size_t>(sy) * shot.width + sx) * shot_channels];
            if (got[0] != want.red || got[1] != want.green || got[2] != want.blue) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
