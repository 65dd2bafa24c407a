// greetings_test.cpp - the blob-letter pages.
#include "effects/greetings.h"

#include "effects/effects_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Page 0 as it was drawn: GREETZ and an exclamation mark.
constexpr const char* PAGE_0[5] = {
    " 0000 00  000 000 000 0000   0  ",
    " 0    0 0 0   0    0    0    0  ",
    " 0 00 00  000 000  0   0        ",
    " 0  0 0 0 0   0    0  0      0  ",
    " 0000 0 0 000 000  0  0000   0  ",
};

constexpr std::uint8_t BACKGROUND = 3;  // no shade times 8 gives 3

// How many of the page's 160 cells have a pixel that differs from the background.
int cells_drawn(const std::uint8_t* block)
{
    int cells = 0;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 32; ++c) {
            bool drawn = false;
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 10; ++x) {
                    drawn |= block[(100 + r * 10 + y) * WIDTH + c * 10 + x] != BACKGROUND;
                }
            }
            cells += drawn;
        }
    }
    return cells;
}

}  // namespace

class Greetings : public EffectsTest {};

TEST_F(Greetings, PageZeroSpellsGreetzInSixtyEightBlobs)
{
    std::memset(block(), BACKGROUND, BLOCK_BYTES);
    draw_greeting_page(0);

    std::vector<std::uint8_t> expected(BLOCK_BYTES, BACKGROUND);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 32; ++c) {
            if (PAGE_0[r][c] != '0') continue;
            plain_sprite(expected.data(), c * 10, 100 + r * 10, BLOB_SPRITE, 10);
        }
    }
    EXPECT_BYTES_EQ(expected.data(), block(), BLOCK_BYTES);
    EXPECT_EQ(cells_drawn(block()), 68);

    // The first blob, at (10, 100): its top row starts with three clear cells, then shade 23.
    EXPECT_EQ(block()[100 * WIDTH + 13], 184);
    for (int x = 10; x <= 12; ++x) EXPECT_EQ(block()[100 * WIDTH + x], BACKGROUND) << x;
}

TEST_F(Greetings, EveryPageStaysInRows100To149AndDrawsOnce)
{
    int narrowest = 32, widest = 0;
    for (std::int16_t page = 0; page < GREETING_PAGE_COUNT; ++page) {
        SCOPED_TRACE(page);
        const std::vector<std::uint8_t> start = random_bytes(page, BLOCK_BYTES);
        std::memcpy(block(), start.data(), BLOCK_BYTES);

        draw_greeting_page(page);
        const std::vector<std::uint8_t> once = block_copy();
        draw_greeting_page(page);

        EXPECT_BYTES_EQ(once.data(), block(), BLOCK_BYTES);
        EXPECT_BYTES_EQ(start.data(), block(), 100 * WIDTH);
        EXPECT_BYTES_EQ(start.data() + 150 * WIDTH, block() + 150 * WIDTH,
                        BLOCK_BYTES - 150 * WIDTH);

        // Every cell is a blob or a space, and a word's columns show where it was placed.
        int first = 32, last = -1;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 32; ++c) {
                const char cell = GREETING_GLYPHS[page * 160 + r * 32 + c];
                EXPECT_TRUE(cell == '0' || cell == ' ') << "row " << r << ", column " << c;
                if (cell != '0') continue;
                first = std::min(first, c);
                last = std::max(last, c);
            }
        }
        ASSERT_LE(first, last) << "an empty page";
        narrowest = std::min(narrowest, last - first + 1);
        widest = std::max(widest, last - first + 1);
    }
    EXPECT_EQ(widest, 32);
    EXPECT_EQ(narrowest, 17);
}

TEST_F(Greetings, PageOutsideTheTableDrawsNothing)
{
    constexpr std::int16_t PAGES[] = {-1, 6, 32767};
    std::memset(block(), BACKGROUND, BLOCK_BYTES);
    for (std::int16_t page : PAGES) draw_greeting_page(page);
    EXPECT_EQ(cells_drawn(block()), 0);
}
