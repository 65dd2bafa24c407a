// effects_fixture.h - what the scene tests share: a fresh machine with both buffers, a copy of
// the fire's random generator, and plain versions of the fire and the line to compare with.
#pragma once

#include "pc/host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

constexpr int WIDTH = 320;
constexpr int BLOCK_BYTES = 64320;  // 200 picture rows and the spare row
constexpr int PICTURE_BYTES = 64000;
constexpr int SHOWN_BYTES = 62720;  // rows 0..195, what the fire scenes copy to the screen

// The C library's generator, followed step for step beside fire_random.
struct RandomMirror {
    std::uint32_t state;
};
std::int16_t mirror_next(RandomMirror& random);
// Draws three numbers from fire_random and finds the state that gives them, so the mirror
// predicts every later draw whatever ran before in this process.
RandomMirror mirror_fire_random();
// True when fire_random's next draw is the mirror's next one: nothing drew in between.
bool fire_random_in_step(const RandomMirror& random);

// The fire as described, one byte at a time with 16-bit offsets, heat from the mirror.
void plain_fire_step(std::uint8_t* block, RandomMirror& random);
void plain_clear_margins(std::uint8_t* block);
// A line as described: 16-bit offsets, pixels past the block's end dropped.
void plain_line(std::uint8_t* block, int x0, int y0, int x1, int y1, std::uint8_t color);
// A 20 x 20 or 10 x 10 shade cell, shade v as index v * 8, zero shades transparent.
void plain_sprite(std::uint8_t* block, int x, int y, const std::uint8_t* shades, int size);

// The spinning square's corners in frame 1, 2, ... of a call, worked out from the turned
// vector with the single-precision angle, truncation toward zero and flooring shifts.
struct Point {
    int x, y;
};
struct Corners {
    Point c1, c2, c3, c4;
};
Corners square_corners(int frame);
void plain_figure(std::uint8_t* block, const Corners& corners);  // 1-3, 2-3, 1-4, 2-4 in 250
// The ball spiral: ball k's table index in frame 1, 2, ... of a call, and where its cell goes.
int ring_index(int frame, int ball);
Point ring_cell(int index);  // reads cos_table and sin_table, which must have been built
void plain_ring(std::uint8_t* block, int frame);  // the twenty balls of one frame

std::vector<std::uint8_t> random_bytes(std::uint32_t seed, int count);
// Where two blocks first differ, for failure messages; -1 when they agree.
int first_difference(const std::uint8_t* a, const std::uint8_t* b, int count);

// A machine powered on in mode 13h with both off-screen buffers, Esc up, and the buffer's
// whole block (spare row included) set to known bytes by each test.
class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual const Host* test_host() { return nullptr; }  // none: nothing leaves the machine
    std::uint8_t* block();  // the double buffer's 64320 bytes
    std::vector<std::uint8_t> block_copy();
    std::vector<std::uint8_t> screen_copy();
    // Sets the whole block to seeded random bytes and the screen to 5Ah; returns the block.
    std::vector<std::uint8_t> start_with_random_block(std::uint32_t seed);
    // The block holds `expected`, and the screen shows its first `shown_bytes` bytes with the
    // 5Ah it started with below them.
    void expect_block_and_screen(const std::vector<std::uint8_t>& expected, int shown_bytes);
};

// Compares a block or screen with what the test worked out and names the first wrong byte.
#define EXPECT_BYTES_EQ(expected, actual, count)                                               \
    do {                                                                                       \
        const int where = first_difference((expected), (actual), (count));                     \
        EXPECT_EQ(where, -1) << "first wrong byte at offset " << where << " (row "             \
                             << where / WIDTH << ", column " << where % WIDTH << "): expected " \
                             << int((expected)[where < 0 ? 0 : where]) << ", got "             \
                             << int((actual)[where < 0 ? 0 : where]);                          \
    } while (0)
