// fire_test.cpp - the fire palette, one fire frame and the fire scene.
#include "effects/fire.h"

#include "effects/effects_fixture.h"
#include "pc/pc_test.h"
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

class Fire : public EffectsTest {};

TEST_F(Fire, PaletteWritesFourRampsInterleaved)
{
    set_fire_palette();

    std::vector<int> indices;
    for (const PortWrite& write : pc_test_port_writes()) {
        if (write.port == 0x3C8) indices.push_back(write.value);
    }
    ASSERT_EQ(indices.size(), 256u);
    for (int i = 0; i < 64; ++i) {
        for (int ramp = 0; ramp < 4; ++ramp) {
            EXPECT_EQ(indices[i * 4 + ramp], ramp * 64 + i) << "write " << i * 4 + ramp;
        }
    }

    struct Entry { int index, red, green, blue; };
    constexpr Entry ENTRIES[] = {
        {0, 0, 0, 0},      {63, 63, 0, 0},     {64, 63, 0, 0},      {100, 63, 36, 0},
        {127, 63, 63, 0},  {128, 63, 63, 0},   {150, 63, 41, 0},    {191, 63, 0, 0},
        {192, 63, 63, 63}, {250, 63, 63, 63},  {255, 63, 63, 63},
    };
    const std::uint8_t* dac = pc_test_dac();
    for (const Entry& e : ENTRIES) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(dac[e.index * 3 + 0], e.red);
        EXPECT_EQ(dac[e.index * 3 + 1], e.green);
        EXPECT_EQ(dac[e.index * 3 + 2], e.blue);
    }
}

// Each case is a pixel in the quiet middle of a black buffer, over a row of three "support"
// pixels. Under the support lies black, so each support pixel is first cooled to its own
// fourth, less one above 1: 0 stays 0, 4 becomes 1 and 12 becomes 2. Those are the three
// lower neighbours the case's pixel is averaged with.
struct AverageCase {
    const char* name;
    std::uint8_t pixel;
    std::uint8_t support;
    std::uint8_t expected;
};
constexpr AverageCase AVERAGE_CASES[] = {
    {"0 over three zeros stays 0", 0, 0, 0},
    {"250 over three zeros becomes 61", 250, 0, 61},
    {"1 over three 1s stays 1", 1, 4, 1},
    {"2 over three 2s becomes 1", 2, 12, 1},
    {"7 over three 1s becomes 1, not 0", 7, 4, 1},
    {"9 over three 1s becomes 2", 9, 4, 2},
};

TEST_F(Fire, StepAveragesEachPixelWithTheThreeBelowIt)
{
    std::memset(block(), 0, BLOCK_BYTES);
    const int row = 100;
    for (int i = 0; i < int(std::size(AVERAGE_CASES)); ++i) {
        const AverageCase& c = AVERAGE_CASES[i];
        const int x = 20 + 10 * i;
        block()[row * WIDTH + x] = c.pixel;
        for (int dx = -1; dx <= 1; ++dx) block()[(row + 1) * WIDTH + x + dx] = c.support;
    }
    fire_step();
    for (int i = 0; i < int(std::size(AVERAGE_CASES)); ++i) {
        const AverageCase& c = AVERAGE_CASES[i];
        EXPECT_EQ(block()[row * WIDTH + 20 + 10 * i], c.expected) << c.name;
    }
}

TEST_F(Fire, LastPixelOfARowReadsColumn0TwoRowsDown)
{
    std::memset(block(), 0, BLOCK_BYTES);
    // Column 0 is never written by the step, so the 200 stays for the pixel to read.
    block()[102 * WIDTH + 0] = 200;
    block()[100 * WIDTH + 319] = 0;
    fire_step();
    EXPECT_EQ(block()[100 * WIDTH + 319], 49);  // (0 + 0 + 0 + 200) / 4 - 1
    EXPECT_EQ(block()[102 * WIDTH + 0], 200);
}

// The heat source: row 197 takes the frame's draws 0..39, row 198 draws 40..79 and row 199
// draws 80..119, eight pixels a draw. Row 199 and column 0 keep the heat after the step.
struct HeatCase {
    const char* name;
    std::uint8_t low_byte;
    std::uint8_t heat;
};
constexpr HeatCase HEAT_CASES[] = {
    {"127 stays 127", 127, 127},
    {"128 stays 128", 128, 128},
    {"126 becomes 0", 126, 0},
    {"129 becomes 255", 129, 255},
};

TEST_F(Fire, HeatFillsBlocksOfEightFromTheGenerator)
{
    for (const HeatCase& c : HEAT_CASES) {
        SCOPED_TRACE(c.name);
        std::memset(block(), 0, BLOCK_BYTES);
        // Move the generator on until the draw with the wanted low byte is the first of row
        // 199's forty.
        RandomMirror random = mirror_fire_random();
        for (int skipped = 0;; ++skipped) {
            RandomMirror ahead = random;
            for (int i = 0; i < 80; ++i) mirror_next(ahead);
            if ((mirror_next(ahead) & 0xFF) == c.low_byte) break;
            ASSERT_LT(skipped, 100000);
            fire_random();
            mirror_next(random);
        }
        std::uint8_t expected[120];
        RandomMirror frame = random;
        for (std::uint8_t& heat : expected) {
            std::uint8_t value = static_cast<std::uint8_t>(mirror_next(frame));
            heat = value > 128 ? 255 : value < 127 ? 0 : value;
        }
        ASSERT_EQ(expected[80], c.heat);

        fire_step();

        for (int block_index = 0; block_index < 40; ++block_index) {
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(block()[199 * WIDTH + block_index * 8 + i], expected[80 + block_index])
                    << "row 199, column " << block_index * 8 + i;
            }
        }
        EXPECT_EQ(block()[197 * WIDTH], expected[0]);
        EXPECT_EQ(block()[198 * WIDTH], expected[40]);
        EXPECT_TRUE(fire_random_in_step(frame)) << "a frame draws exactly 120 numbers";
    }
}

TEST_F(Fire, HottestOverHottestCoolsTo254)
{
    // Only the heat rows hold 255, so the case lives in row 198 over row 199: a block that
    // drew 255 in both rows gives 254 in its six inner pixels.
    std::memset(block(), 0, BLOCK_BYTES);
    RandomMirror random = mirror_fire_random();
    int found = 0;
    for (int frame = 0; frame < 20 && found == 0; ++frame) {
        RandomMirror ahead = random;
        std::uint8_t heat[120];
        for (std::uint8_t& h : heat) {
            const std::uint8_t value = static_cast<std::uint8_t>(mirror_next(ahead));
            h = value > 128 ? 255 : value < 127 ? 0 : value;
        }
        fire_step();
        random = ahead;
        for (int b = 0; b < 40; ++b) {
            if (heat[40 + b] != 255 || heat[80 + b] != 255) continue;
            ++found;
            for (int x = b * 8 + 1; x <= b * 8 + 6; ++x) {
                EXPECT_EQ(block()[198 * WIDTH + x], 254) << "column " << x;
            }
        }
    }
    EXPECT_GT(found, 0);
}

// Every vector width the processor offers, the one the step picks for itself last.
TEST_F(Fire, StepMatchesAPlainStepOnRandomBuffers)
{
    constexpr std::uint16_t VECTOR_BITS[] = {128, 256, 512, 0};
    constexpr std::uint32_t SEEDS[] = {1, 2, 1998};
    for (std::uint16_t bits : VECTOR_BITS) {
        if (fire_use_vector_bits(bits) == 0) continue;
        for (std::uint32_t seed : SEEDS) {
            SCOPED_TRACE("vector bits " + std::to_string(bits) + ", seed " + std::to_string(seed));
            // The whole block, spare row included: byte 64000 is read as the neighbour of row
            // 198's last pixel, and the rest of the spare row must come through untouched.
            const std::vector<std::uint8_t> start = random_bytes(seed, BLOCK_BYTES);
            std::memcpy(block(), start.data(), BLOCK_BYTES);
            std::vector<std::uint8_t> expected = start;
            RandomMirror random = mirror_fire_random();
            for (int frame = 0; frame < 3; ++frame) {
                fire_step();
                plain_fire_step(expected.data(), random);
                EXPECT_BYTES_EQ(expected.data(), block(), BLOCK_BYTES);
            }
            EXPECT_TRUE(fire_random_in_step(random));
        }
    }
    EXPECT_EQ(fire_use_vector_bits(128), 1) << "every x86-64 processor has 128-bit vectors";
    EXPECT_EQ(fire_use_vector_bits(0), 1);
}

TEST_F(Fire, RunWithNoFramesOnlyClearsTheMargins)
{
    constexpr std::int16_t COUNTS[] = {0, -1, -32768};
    for (std::int16_t count : COUNTS) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> start = start_with_random_block(7);
        const RandomMirror random = mirror_fire_random();

        run_fire(count);

        std::vector<std::uint8_t> expected = start;
        plain_clear_margins(expected.data());
        expect_block_and_screen(expected, 0);
        EXPECT_TRUE(fire_random_in_step(random));
    }
}

TEST_F(Fire, RunShowsTheTopRowsOfEachFrame)
{
    const std::vector<std::uint8_t> start = start_with_random_block(11);
    RandomMirror random = mirror_fire_random();

    run_fire(3);

    std::vector<std::uint8_t> expected = start;
    plain_clear_margins(expected.data());
    for (int frame = 0; frame < 3; ++frame) plain_fire_step(expected.data(), random);
    // Rows 0..195 show the last frame; rows 196..199 keep what was there.
    expect_block_and_screen(expected, SHOWN_BYTES);
}
