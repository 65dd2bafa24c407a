// line_test.cpp - the pixels a line sets in the double buffer, worked out by hand.
#include "video/line.h"

#include "pc/pc_test.h"
#include "video/offscreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

constexpr std::uint32_t BLOCK_BYTES = 64320;

using Pixel = std::pair<int, int>;  // x, y; row 200 is the spare row

struct LineCase {
    const char* name;
    std::int16_t x0, y0, x1, y1;
    std::vector<Pixel> pixels;
};

static const LineCase LINE_CASES[] = {
    {"a single point", 5, 5, 5, 5, {{5, 5}}},
    {"down a column", 0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {"up a column", 0, 3, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {"leftwards along a row", 3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
    {"the diagonal takes the y-major branch", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"x-major: the row lags and ends one short", 0, 0, 10, 5,
     {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 4}, {10, 4}}},
    {"x-major backwards is not the same line", 10, 5, 0, 0,
     {{10, 5}, {9, 5}, {8, 5}, {7, 4}, {6, 4}, {5, 3}, {4, 3}, {3, 2}, {2, 2}, {1, 1}, {0, 1}}},
    {"x-major with one row of rise stays in row 0", 0, 0, 10, 1,
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
    {"y-major: the column leads", 0, 0, 2, 5,
     {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
    {"y-major: the column moves at the first step", 0, 0, 1, 10,
     {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}}},
    {"the spare row is inside the block", 319, 198, 319, 200, {{319, 198}, {319, 199}, {319, 200}}},
    // Rows 201..204 lie past the block (offsets 64330..65290) and are skipped; from row 205
    // the offset passes 65536 and lands 65536 lower: (10, 205) is offset 74, row 0.
    {"offsets wrap at 65536 and the gap past the block is skipped", 10, 198, 10, 207,
     {{10, 198}, {10, 199}, {10, 200}, {74, 0}, {74, 1}, {74, 2}}},
    // (-1, 0) is offset 65535, past the block; the step down lands on (319, 0).
    {"a negative start wraps past the block", -1, 0, -1, 1, {{319, 0}}},
};

class LineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_test_reset();
        ASSERT_EQ(offscreen_create(double_buffer, 200), 1);
        std::memset(double_buffer.pixels, 0, BLOCK_BYTES);
    }
    void TearDown() override { offscreen_free(double_buffer); }
};

TEST_F(LineTest, DrawsExactlyThePixelsOfEachCase)
{
    for (const LineCase& c : LINE_CASES) {
        SCOPED_TRACE(c.name);
        std::memset(double_buffer.pixels, 0, BLOCK_BYTES);
        draw_line(c.x0, c.y0, c.x1, c.y1, 9);
        std::set<Pixel> drawn;
        for (std::uint32_t offset = 0; offset < BLOCK_BYTES; ++offset) {
            if (double_buffer.pixels[offset] == 0) continue;
            EXPECT_EQ(double_buffer.pixels[offset], 9) << "at offset " << offset;
            drawn.insert({static_cast<int>(offset % 320), static_cast<int>(offset / 320)});
        }
        EXPECT_EQ(drawn, std::set<Pixel>(c.pixels.begin(), c.pixels.end()));
    }
}

TEST_F(LineTest, StoresTheColoursLowByte)
{
    draw_line(0, 0, 0, 0, 250);
    draw_line(1, 0, 1, 0, 506);
    EXPECT_EQ(double_buffer.pixels[0], 0xFA);
    EXPECT_EQ(double_buffer.pixels[1], 0xFA);
}
