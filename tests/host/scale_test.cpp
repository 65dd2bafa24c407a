// scale_test.cpp - the 4:3 frame: default window size, letterbox and pre-scale factors; the
// exact scaler.
#include "host/scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct WindowCase {
    const char* name;
    int usable_width, usable_height;
    int width, height;
};

constexpr WindowCase WINDOW_CASES[] = {
    {"large desktop stops at 1600 x 1200", 3840, 2160, 1600, 1200},
    {"1920 x 1080 less a panel", 1920, 1050, 1400, 1050},
    {"1366 x 768 less a panel", 1366, 738, 984, 738},
    {"narrow and tall", 800, 1200, 800, 600},
    {"exact fit", 1600, 1200, 1600, 1200},
    {"tiny", 5, 2, 4, 3},
};

struct RectCase {
    const char* name;
    int output_width, output_height;
    ScreenRect expected;
};

constexpr RectCase RECT_CASES[] = {
    {"4:3 fills", 1600, 1200, {0, 0, 1600, 1200}},
    {"wide gets bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
    {"tall gets bars above and below", 800, 1000, {0, 200, 800, 600}},
    {"odd sizes round", 1001, 700, {34, 0, 933, 700}},
    {"nothing to draw into", 0, 0, {0, 0, 0, 0}},
};

struct FactorCase {
    const char* name;
    int source, target, max_size;
    int expected;
};

constexpr FactorCase FACTOR_CASES[] = {
    {"exact across", 320, 1600, 8192, 5},
    {"exact down", 200, 1200, 8192, 6},
    {"rounds up so the smooth step only shrinks", 320, 1024, 8192, 4},
    {"smaller than the source", 320, 200, 8192, 1},
    {"text screen across", 720, 1600, 8192, 3},
    {"capped by the texture size", 200, 4320, 4096, 20},
    {"never below 1", 720, 960, 500, 1},
};

}  // namespace

TEST(Scale, DefaultWindowIsTheLargest4By3UpTo1600By1200)
{
    for (const WindowCase& c : WINDOW_CASES) {
        SCOPED_TRACE(c.name);
        int width = 0, height = 0;
        host_default_window_size(c.usable_width, c.usable_height, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(width * 3, height * 4);
    }
}

TEST(Scale, FrameIsCentred4By3)
{
    for (const RectCase& c : RECT_CASES) {
        SCOPED_TRACE(c.name);
        const ScreenRect rect = host_frame_rect(c.output_width, c.output_height);
        EXPECT_EQ(rect.x, c.expected.x);
        EXPECT_EQ(rect.y, c.expected.y);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

TEST(Scale, PrescaleFactorIsTheWholeNumberAtOrAboveTheRatio)
{
    for (const FactorCase& c : FACTOR_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host_prescale_factor(c.source, c.target, c.max_size), c.expected);
    }
}

TEST(VideoScale, WholeRatiosGiveEqualBlocksAndNoColumnIsLost)
{
    // 4 x 2 to 20 x 12: every source pixel becomes exactly 5 x 6, as 320 x 200 in 1600 x 1200.
    std::vector<std::uint32_t> source(4 * 2);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x112233);
    }
    std::vector<std::uint8_t> target(20 * 12 * 3);
    host_scale_argb_to_rgb(source.data(), 4, 2, target.data(), 20, 12, 20 * 3);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            const std::uint32_t pixel = source[(y / 6) * 4 + x / 5];
            const std::uint8_t* rgb = &target[(y * 20 + x) * 3];
            ASSERT_EQ(rgb[0], (pixel >> 16) & 0xFF) << "pixel " << x << "," << y;
            ASSERT_EQ(rgb[1], (pixel >> 8) & 0xFF) << "pixel " << x << "," << y;
            ASSERT_EQ(rgb[2], pixel & 0xFF) << "pixel " << x << "," << y;
        }
    }

    // 720 columns into 1600 (2.22 each): every column shows, 2 or 3 pixels wide, in order.
    std::vector<std::uint32_t> row(720);
    for (int x = 0; x < 720; ++x) row[x] = static_cast<std::uint32_t>(x) << 8;
    std::vector<std::uint8_t> wide(1600 * 3);
    host_scale_argb_to_rgb(row.data(), 720, 1, wide.data(), 1600, 1, 1600 * 3);
    std::vector<int> widths(720, 0);
    int previous = -1;
    for (int x = 0; x < 1600; ++x) {
        const int column = wide[x * 3] << 8 | wide[x * 3 + 1];
        ASSERT_GE(column, previous);
        ASSERT_LT(column, 720);
        previous = column;
        ++widths[column];
    }
    for (int x = 0; x < 720; ++x) ASSERT_TRUE(widths[x] == 2 || widths[x] == 3) << "column " << x;
}
