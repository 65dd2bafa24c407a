// balls_test.cpp - the ball sprite and the ring of balls.
#include "effects/balls.h"

#include "effects/effects_fixture.h"
#include "input/keyboard.h"
#include "video/trig.h"
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The table index of each of the twenty balls in a few frames, worked out by hand.
struct IndexRow {
    int frame;
    int indices[20];
};
constexpr IndexRow INDEX_TABLE[] = {
    {1, {2, 182, 2, 182, 3, 183, 3, 183, 4, 184, 4, 184, 5, 185, 5, 185, 6, 186, 6, 186}},
    {80, {160, 0, 200, 40, 240, 80, 280, 120, 320, 160, 0, 200, 40, 240, 80, 280, 120, 320,
          160, 0}},
    {320, {280, 180, 80, 340, 240, 140, 40, 300, 200, 100, 0, 260, 160, 60, 320, 220, 120, 20,
           280, 180}},
};

}  // namespace

class Balls : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        build_trig_tables();
    }
};

TEST_F(Balls, SpriteIsAShadedDiscInRowsAndColumns2To16)
{
    int brightest = 0;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            const int shade = BALL_SPRITE[i * 20 + j];
            if (shade == 0) continue;
            EXPECT_TRUE(shade >= 16 && shade <= 31) << "row " << i << ", column " << j;
            EXPECT_TRUE(i >= 2 && i <= 16 && j >= 2 && j <= 16) << "row " << i << ", column " << j;
            brightest += shade == 31;
        }
    }
    EXPECT_EQ(brightest, 1);
    EXPECT_EQ(BALL_SPRITE[7 * 20 + 7], 31);
}

TEST_F(Balls, SpriteDrawsShadesTimesEightAndLeavesZeroCellsAlone)
{
    std::memset(block(), 3, BLOCK_BYTES);
    draw_ball_sprite(100, 50, BALL_SPRITE);
    draw_ball_sprite(108, 55, BALL_SPRITE);  // overlapping: the later ball wins where it has shade

    std::vector<std::uint8_t> expected(BLOCK_BYTES, 3);
    plain_sprite(expected.data(), 100, 50, BALL_SPRITE, 20);
    plain_sprite(expected.data(), 108, 55, BALL_SPRITE, 20);
    EXPECT_BYTES_EQ(expected.data(), block(), BLOCK_BYTES);
    EXPECT_EQ(block()[57 * WIDTH + 107], 248);  // the 31 of the first ball
    EXPECT_EQ(block()[50 * WIDTH + 100], 3);    // a zero corner
}

TEST_F(Balls, ReferenceIndicesMatchTheTable)
{
    for (const IndexRow& row : INDEX_TABLE) {
        for (int ball = 0; ball < 20; ++ball) {
            EXPECT_EQ(ring_index(row.frame, ball), row.indices[ball])
                << "frame " << row.frame << ", ball " << ball;
        }
    }
}

TEST_F(Balls, RingCellsSitWhereTheTablesPutThem)
{
    struct CellCase { int index; Point corner; };
    constexpr CellCase CELLS[] = {
        {0, {232, 100}}, {90, {160, 172}}, {180, {88, 100}}, {270, {160, 28}},
        {2, {231, 102}},   // ball 0 of frame 1
        {182, {89, 98}},   // ball 1: 72 x cos 182 degrees is -71.96, truncated to -71
    };
    for (const CellCase& c : CELLS) {
        const Point corner = ring_cell(c.index);
        EXPECT_EQ(corner.x, c.corner.x) << "index " << c.index;
        EXPECT_EQ(corner.y, c.corner.y) << "index " << c.index;
    }
}

TEST_F(Balls, EachFrameDrawsTheRingThenRunsOneFireFrame)
{
    for (const IndexRow& row : INDEX_TABLE) {
        SCOPED_TRACE(row.frame);
        const std::vector<std::uint8_t> start = start_with_random_block(row.frame);
        RandomMirror random = mirror_fire_random();

        ball_spiral(static_cast<std::int16_t>(row.frame));

        std::vector<std::uint8_t> expected = start;
        for (int frame = 1; frame <= row.frame; ++frame) {
            plain_ring(expected.data(), frame);
            plain_clear_margins(expected.data());
            plain_fire_step(expected.data(), random);
        }
        expect_block_and_screen(expected, SHOWN_BYTES);
        EXPECT_TRUE(fire_random_in_step(random));
    }
}

TEST_F(Balls, EscapeHeldAtTheStartDrawsOneBallAndShowsNothing)
{
    const std::vector<std::uint8_t> start = start_with_random_block(9);
    const RandomMirror random = mirror_fire_random();
    escape_pressed = 1;

    ball_spiral(320);

    std::vector<std::uint8_t> expected = start;
    plain_sprite(expected.data(), 231, 102, BALL_SPRITE, 20);
    expect_block_and_screen(expected, 0);
    EXPECT_TRUE(fire_random_in_step(random)) << "no fire frame ran";
}

TEST_F(Balls, CountOfZeroOrLessDoesNothing)
{
    constexpr std::int16_t COUNTS[] = {0, -1, -32768};
    for (std::int16_t count : COUNTS) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> start = random_bytes(4, BLOCK_BYTES);
        std::memcpy(block(), start.data(), BLOCK_BYTES);
        const RandomMirror random = mirror_fire_random();

        ball_spiral(count);

        EXPECT_BYTES_EQ(start.data(), block(), BLOCK_BYTES);
        EXPECT_TRUE(fire_random_in_step(random));
    }
}
