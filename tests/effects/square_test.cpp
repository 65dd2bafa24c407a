// square_test.cpp - the spinning square: its corners, its lines and its early end.
#include "effects/square.h"

#include "effects/effects_fixture.h"
#include "input/keyboard.h"
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Point {
    int x, y;
};
struct Corners {
    Point c1, c2, c3, c4;
};
struct CornerRow {
    int frame;
    Corners corners;
};
// Worked out by hand from the turn, the single-precision angle and the truncations.
constexpr CornerRow CORNER_TABLE[] = {
    {1, {{237, 132}, {160, 209}, {102, 66}, {94, 114}}},
    {2, {{211, 134}, {162, 183}, {120, 64}, {92, 132}}},
    {23, {{141, 128}, {156, 113}, {166, 68}, {96, 178}}},
    {45, {{142, 54}, {82, 114}, {166, 118}, {146, 178}}},
    {90, {{216, 129}, {157, 188}, {116, 68}, {96, 128}}},
};

int floor_div(int value, int divisor)
{
    return static_cast<int>(std::floor(static_cast<double>(value) / divisor));
}

Corners corners_by_formula(int frame)
{
    const float theta = static_cast<float>(4.0 * frame * 3.1415926535 / 180.0);
    const double cs = std::cos(static_cast<double>(theta));
    const double sn = std::sin(static_cast<double>(theta));
    const double radius = frame == 1 ? 160.0 : 100.0;
    const int a = static_cast<int>(std::trunc(radius * cs - 100.0 * sn));
    const int b = static_cast<int>(std::trunc(radius * sn + 100.0 * cs));
    const int u = floor_div(a, 4) + floor_div(a, 8);
    const int v = floor_div(b, 4) + floor_div(b, 8);
    const int p = 2 * floor_div(a, 8);
    const int q = 2 * floor_div(b, 8);
    return {{180 + u, 92 + v}, {120 + v, 152 + u}, {140 - p, 92 - q}, {120 - q, 152 - p}};
}

bool same(const Corners& a, const Corners& b)
{
    return a.c1.x == b.c1.x && a.c1.y == b.c1.y && a.c2.x == b.c2.x && a.c2.y == b.c2.y &&
           a.c3.x == b.c3.x && a.c3.y == b.c3.y && a.c4.x == b.c4.x && a.c4.y == b.c4.y;
}

// The table where it has the frame, the formula elsewhere; the two must agree.
Corners corners_of(int frame)
{
    const Corners formula = corners_by_formula(frame);
    for (const CornerRow& row : CORNER_TABLE) {
        if (row.frame != frame) continue;
        EXPECT_TRUE(same(row.corners, formula)) << "the test's formula is off in frame " << frame;
        return row.corners;
    }
    return formula;
}

void draw_plain_figure(std::uint8_t* block, const Corners& c)
{
    plain_line(block, c.c1.x, c.c1.y, c.c3.x, c.c3.y, 250);
    plain_line(block, c.c2.x, c.c2.y, c.c3.x, c.c3.y, 250);
    plain_line(block, c.c1.x, c.c1.y, c.c4.x, c.c4.y, 250);
    plain_line(block, c.c2.x, c.c2.y, c.c4.x, c.c4.y, 250);
}

}  // namespace

class Square : public EffectsTest {};

TEST_F(Square, EachFrameDrawsTheFigureThenBurnsAndShowsIt)
{
    // The figure of the last frame is drawn just before the last fire frame, so it stands
    // out in what is left; earlier frames show through what they left in the fire.
    for (const CornerRow& row : CORNER_TABLE) {
        SCOPED_TRACE(row.frame);
        const std::vector<std::uint8_t> start = random_bytes(row.frame, BLOCK_BYTES);
        std::memcpy(block(), start.data(), BLOCK_BYTES);
        std::memset(video_memory, 0x5A, PICTURE_BYTES);
        RandomMirror random = mirror_fire_random();

        spinning_square(static_cast<std::int16_t>(row.frame));

        std::vector<std::uint8_t> expected = start;
        for (int frame = 1; frame <= row.frame; ++frame) {
            draw_plain_figure(expected.data(), corners_of(frame));
            plain_fire_step(expected.data(), random);
        }
        EXPECT_BYTES_EQ(expected.data(), block(), BLOCK_BYTES);
        std::vector<std::uint8_t> screen(PICTURE_BYTES, 0x5A);
        std::memcpy(screen.data(), expected.data(), SHOWN_BYTES);
        EXPECT_BYTES_EQ(screen.data(), video_memory, PICTURE_BYTES);
        EXPECT_TRUE(fire_random_in_step(random));
    }
}

TEST_F(Square, FirstFrameWrapsTheLowestPixelsToTheTopRows)
{
    // Corner 2 of frame 1 lies on row 209: by the 16-bit offsets, rows 205..209 of the lines
    // from it land on rows 0..4, 64 columns to the right.
    std::vector<std::uint8_t> lines(BLOCK_BYTES, 0);
    draw_plain_figure(lines.data(), corners_of(1));
    const Point WRAPPED[] = {{222, 0}, {222, 1}, {223, 2}, {223, 3}, {224, 4},
                             {221, 0}, {221, 1}, {222, 2}};
    int top_pixels = 0;
    for (int offset = 0; offset < 5 * WIDTH; ++offset) top_pixels += lines[offset] != 0;
    EXPECT_EQ(top_pixels, 8);  // ten pixels, two of them shared by both lines
    for (const Point& p : WRAPPED) EXPECT_EQ(lines[p.y * WIDTH + p.x], 250);

    // In a black buffer nothing else reaches those rows in one frame, and the fire step turns
    // the one wrapped pixel of row 4, over black, into 250 / 4 - 1.
    std::memset(block(), 0, BLOCK_BYTES);
    spinning_square(1);
    for (int x = 0; x < WIDTH; ++x) {
        EXPECT_EQ(block()[4 * WIDTH + x], x == 224 ? 61 : 0) << "column " << x;
    }
    EXPECT_EQ(video_memory[4 * WIDTH + 224], 61);
}

TEST_F(Square, EscapeHeldAtTheStartStillShowsOneFrame)
{
    const std::vector<std::uint8_t> start = random_bytes(5, BLOCK_BYTES);
    std::memcpy(block(), start.data(), BLOCK_BYTES);
    RandomMirror random = mirror_fire_random();
    escape_pressed = 1;

    spinning_square(320);

    std::vector<std::uint8_t> expected = start;
    draw_plain_figure(expected.data(), corners_of(1));
    plain_fire_step(expected.data(), random);
    EXPECT_BYTES_EQ(expected.data(), block(), BLOCK_BYTES);
    EXPECT_BYTES_EQ(expected.data(), video_memory, SHOWN_BYTES);
    EXPECT_TRUE(fire_random_in_step(random)) << "exactly one fire frame";
}

TEST_F(Square, CountOfZeroOrLessDoesNothing)
{
    constexpr std::int16_t COUNTS[] = {0, -1, -32768};
    for (std::int16_t count : COUNTS) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> start = random_bytes(3, BLOCK_BYTES);
        std::memcpy(block(), start.data(), BLOCK_BYTES);
        std::memset(video_memory, 0x5A, PICTURE_BYTES);
        const RandomMirror random = mirror_fire_random();

        spinning_square(count);

        EXPECT_BYTES_EQ(start.data(), block(), BLOCK_BYTES);
        const std::vector<std::uint8_t> untouched(PICTURE_BYTES, 0x5A);
        EXPECT_BYTES_EQ(untouched.data(), video_memory, PICTURE_BYTES);
        EXPECT_TRUE(fire_random_in_step(random));
    }
}
