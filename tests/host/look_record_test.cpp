// look_record_test.cpp - --record with --look vga: each frame of the video is the refresh
// drawn off screen with the look, and a machine without EGL is told so before anything is
// made.
#include "host/gpu/offscreen.h"
#include "host/picture.h"

#include "common/test_files.h"
#include "common/test_pictures.h"
#include "common/test_program.h"
#include "common/test_video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int VIDEO_WIDTH = 640, VIDEO_HEIGHT = 480;

// A 320 x 200 frame of a --frames capture as the refresh it was: its indices and, from the
// palette's 8-bit colours, the DAC's 6-bit ones.
struct RefreshFromPng {
    std::vector<std::uint8_t> frame, dac = std::vector<std::uint8_t>(PALETTE_RGB_BYTES);

    explicit RefreshFromPng(const ReadPng& png) : frame(png.pixels)
    {
        for (std::size_t entry = 0; entry < png.palette.size(); ++entry) {
            dac[entry * 3] = png.palette[entry].red >> 2;
            dac[entry * 3 + 1] = png.palette[entry].green >> 2;
            dac[entry * 3 + 2] = png.palette[entry].blue >> 2;
        }
    }
    RefreshPicture picture() const
    {
        RefreshPicture picture{};
        picture.graphics = true;
        picture.frame = frame.data();
        picture.pixel_mask = 0xFF;
        picture.dac = dac.data();
        return picture;
    }
};

}  // namespace

TEST(LookRecording, VgaVideoFramesAreTheRefreshesDrawnOffScreen)
{
    SKIP_WITHOUT_FFMPEG();
    ShowFolder show;
    const ProgramRun run =
        run_tavrel(show.path, {"--record", "vga.mkv", "--look", "vga", "--record-size", "640x480",
                               "--record-cfr", "--frames", "frames", "--from", "9.5", "--to",
                               "9.58"});
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<fs::path> pngs;
    for (const auto& entry : fs::directory_iterator(show.path / "frames")) {
        pngs.push_back(entry.path());
    }
    std::sort(pngs.begin(), pngs.end());
    ASSERT_GE(pngs.size(), 4u);

    std::string decoded;
    decode(show.path / "vga.mkv", {"-map", "0:v", "-vsync", "passthrough", "-f", "rawvideo",
                                   "-pix_fmt", "rgb24"},
           [&](const char* data, std::size_t size) { decoded.append(data, size); });
    const std::size_t frame_bytes = static_cast<std::size_t>(VIDEO_WIDTH) * VIDEO_HEIGHT * 3;
    ASSERT_EQ(decoded.size(), pngs.size() * frame_bytes);

    OffscreenLook offscreen;
    std::string error;
    ASSERT_TRUE(offscreen.start(VIDEO_WIDTH, VIDEO_HEIGHT, &error)) << error;
    std::vector<std::uint32_t> drawn(static_cast<std::size_t>(VIDEO_WIDTH) * VIDEO_HEIGHT);
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        SCOPED_TRACE(pngs[i].filename().string());
        const ReadPng png = read_png(pngs[i]);
        ASSERT_EQ(png.width, 320u);
        const RefreshFromPng refresh(png);
        ASSERT_TRUE(offscreen.render(refresh.picture(), Look::vga, drawn.data(), &error)) << error;
        const char* frame = decoded.data() + i * frame_bytes;
        int different = 0;
        for (std::size_t p = 0; p < drawn.size(); ++p) {
            const std::uint32_t pixel = drawn[p];
            different += static_cast<std::uint8_t>(frame[p * 3]) != (pixel >> 16 & 0xFF) ||
                         static_cast<std::uint8_t>(frame[p * 3 + 1]) != (pixel >> 8 & 0xFF) ||
                         static_cast<std::uint8_t>(frame[p * 3 + 2]) != (pixel & 0xFF);
        }
        EXPECT_EQ(different, 0);
    }
}

// Without an EGL that works, the capture is refused in one line naming the look and nothing
// is made.
TEST(LookRecording, WithoutEglIsRefusedBeforeAnythingIsMade)
{
    ShowFolder show;
    ProgramStart start = tavrel_start(show.path, {"--record", "vga.mkv", "--look", "vga"});
    start.environment.push_back("__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json");
    const ProgramRun run = run_program(start);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--look vga cannot be recorded"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(show.path / "vga.mkv"));
    for (const auto& entry : fs::directory_iterator(show.path)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".vga.mkv", 0), std::string::npos)
            << entry.path();
    }
}
