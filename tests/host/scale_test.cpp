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

// BT.709 at limited range, worked out in floating point from the standard's formulas.
double expected_luma(double red, double green, double blue)
{
    return 16 + 219 * (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255;
}
double expected_blue_difference(double red, double green, double blue)
{
    return 128 + 224 * (-0.2126 * red - 0.7152 * green + 0.9278 * blue) / 1.8556 / 255;
}
double expected_red_difference(double red, double green, double blue)
{
    return 128 + 224 * (0.7874 * red - 0.7152 * green - 0.0722 * blue) / 1.5748 / 255;
}

TEST(VideoScale, Yuv420MatchesTheStandardAndAveragesEachTwoByTwo)
{
    // 5 x 3 into 10 x 6 (2 x 2 blocks, so each chroma sample is one source pixel) and into
    // 8 x 4 (columns 2 and 3 of the target fall in different source pixels): padded rows.
    struct Source { const char* name; std::uint32_t argb; };
    constexpr Source COLOURS[] = {
        {"black", 0xFF000000}, {"white", 0xFFFFFFFF}, {"grey", 0xFF808080},
        {"red", 0xFFFF0000},   {"green", 0xFF00FF00}, {"blue", 0xFF0000FF},
        {"fire", 0xFFFC9C1C},  {"sky", 0xFF2050C0},   {"dim", 0xFF101418},
        {"olive", 0xFF606000}, {"pink", 0xFFF0A0C0},  {"teal", 0xFF008080},
        {"rose", 0xFFC03040},  {"lime", 0xFFA0F020},  {"navy", 0xFF000060},
    };
    std::vector<std::uint32_t> source;
    for (const Source& colour : COLOURS) source.push_back(colour.argb);
    const auto channel = [](std::uint32_t pixel, int shift) {
        return static_cast<double>((pixel >> shift) & 0xFF);
    };
    for (const int width : {10, 8}) {
        SCOPED_TRACE(width);
        const int height = width == 10 ? 6 : 4;
        constexpr std::size_t STRIDE = 16;
        std::vector<std::uint8_t> luma(STRIDE * height, 0xEE), blue(STRIDE * height / 2, 0xEE),
            red(STRIDE * height / 2, 0xEE);
        const YuvPlanes planes{{luma.data(), blue.data(), red.data()}, {STRIDE, STRIDE, STRIDE}};
        host_scale_argb_to_yuv420(source.data(), 5, 3, planes, width, height);
        const auto pixel_at = [&](int x, int y) {
            return source[(y * 3 / height) * 5 + x * 5 / width];
        };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = pixel_at(x, y);
                EXPECT_NEAR(luma[y * STRIDE + x],
                            expected_luma(channel(p, 16), channel(p, 8), channel(p, 0)), 0.51)
                    << "luma " << x << "," << y;
            }
            EXPECT_EQ(luma[y * STRIDE + width], 0xEE) << "past the row";
        }
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                double sums[3] = {0, 0, 0};
                for (int corner = 0; corner < 4; ++corner) {
                    const std::uint32_t p = pixel_at(x * 2 + corner % 2, y * 2 + corner / 2);
                    for (int c = 0; c < 3; ++c) sums[c] += channel(p, 16 - c * 8) / 4;
                }
                EXPECT_NEAR(blue[y * STRIDE + x],
                            expected_blue_difference(sums[0], sums[1], sums[2]), 0.51)
                    << "blue difference " << x << "," << y;
                EXPECT_NEAR(red[y * STRIDE + x],
                            expected_red_difference(sums[0], sums[1], sums[2]), 0.51)
                    << "red difference " << x << "," << y;
            }
        }
    }
    // Greys have no colour, black and white sit at the ends of the range.
    constexpr struct { std::uint32_t argb; int luma; } GREYS[] = {
        {0xFF000000u, 16}, {0xFF808080u, 126}, {0xFFFFFFFFu, 235}};
    for (const auto& grey : GREYS) {
        std::vector<std::uint8_t> luma(4), blue(1), red(1);
        const std::vector<std::uint32_t> one(4, grey.argb);
        host_scale_argb_to_yuv420(one.data(), 2, 2, {{luma.data(), blue.data(), red.data()},
                                                     {2, 1, 1}}, 2, 2);
        EXPECT_EQ(luma[0], grey.luma);
        EXPECT_EQ(blue[0], 128);
        EXPECT_EQ(red[0], 128);
    }
}
