// square_test.cpp - the spinning square: its corners, its lines and its early end.
#include "effects/square.h"

#include "effects/effects_fixture.h"
#include "input/keyboard.h"
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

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

void expect_point(const Point& expected, const Point& actual, const char* name)
{
    EXPECT_EQ(actual.x, expected.x) << name;
    EXPECT_EQ(actual.y, expected.y) << name;
}

}  // namespace

class Square : public EffectsTest {};

TEST_F(Square, ReferenceCornersMatchTheTable)
{
    // The corners the comparisons below draw with, against the values worked out by hand:
    // frame 45 needs the single-precision angle, frame 90 the truncation of 99.99998.
    for (const CornerRow& row : CORNER_TABLE) {
        SCOPED_TRACE(row.frame);
        const Corners corners = square_corners(row.frame);
        expect_point(row.corners.c1, corners.c1, "corner 1");
        expect_point(row.corners.c2, corners.c2, "corner 2");
        expect_point(row.corners.c3, corners.c3, "corner 3");
        expect_point(row.corners.c4, corners.c4, "corner 4");
    }
}

TEST_F(Square, EachFrameDrawsTheFigureThenBurnsAndShowsIt)
{
    // The figure of the last frame is drawn just before the last fire frame, so it stands
    // out in what is left; earlier frames show through what they left in the fire.
    for (const CornerRow& row : CORNER_TABLE) {
        SCOPED_TRACE(row.frame);
        const std::vector<std::uint8_t> start = start_with_random_block(row.frame);
        RandomMirror random = mirror_fire_random();

        spinning_square(static_cast<std::int16_t>(row.frame));

        std::vector<std::uint8_t> expected = start;
        for (int frame = 1; frame <= row.frame; ++frame) {
            plain_figure(expected.data(), square_corners(frame));
            plain_fire_step(expected.data(), random);
        }
        expect_block_and_screen(expected, SHOWN_BYTES);
        EXPECT_TRUE(fire_random_in_step(random));
    }
}

TEST_F(Square, FirstFrameWrapsTheLowestPixelsToTheTopRows)
{
    // Corner 2 of frame 1 lies on row 209: by the 16-bit offsets, rows 205..209 of the lines
    // from it land on rows 0..4, 64 columns to the right.
    std::vector<std::uint8_t> lines(BLOCK_BYTES, 0);
    plain_figure(lines.data(), square_corners(1));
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
    plain_figure(expected.data(), square_corners(1));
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
        const std::vector<std::uint8_t> start = start_with_random_block(3);
        const RandomMirror random = mirror_fire_random();

        spinning_square(count);

        expect_block_and_screen(start, 0);
        EXPECT_TRUE(fire_random_in_step(random));
    }
}
