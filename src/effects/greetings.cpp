// greetings.cpp - the greeting pages: one word a page, every dot of it a 10 x 10 blob.
#include "effects/greetings.h"

#include "video/offscreen.h"
#include "video/vga.h"

#include <cstdint>

constexpr int GLYPH_ROWS = 5;
constexpr int GLYPH_COLUMNS = 32;
constexpr int BLOB_SIZE = 10;
constexpr int FIRST_ROW = 100;  // the band of rows 100..149
constexpr int SHADE_TO_INDEX = 8;
constexpr char BLOB_MARK = '0';

// Each page as drawn, one text line a glyph row. C++ will not store a 32-character literal in
// 32 chars without its terminator, so each line is taken apart into its cells.
#define GLYPH_ROW(text)                                                                         \
    text[0], text[1], text[2], text[3], text[4], text[5], text[6], text[7], text[8], text[9],  \
        text[10], text[11], text[12], text[13], text[14], text[15], text[16], text[17],        \
        text[18], text[19], text[20], text[21], text[22], text[23], text[24], text[25],        \
        text[26], text[27], text[28], text[29], text[30], text[31]

constexpr char GREETING_GLYPHS[30 * 32] = {
    GLYPH_ROW(" 0000 00  000 000 000 0000   0  "),
    GLYPH_ROW(" 0    0 0 0   0    0    0    0  "),
    GLYPH_ROW(" 0 00 00  000 000  0   0        "),
    GLYPH_ROW(" 0  0 0 0 0   0    0  0      0  "),
    GLYPH_ROW(" 0000 0 0 000 000  0  0000   0  "),
    GLYPH_ROW("  0 0 000 0   0 0 000 00   0    "),
    GLYPH_ROW("  0 0 0   0   0 0 0 0 0 0 0 0   "),
    GLYPH_ROW("  0 0 000 0   00  0 0 00  000   "),
    GLYPH_ROW("  0 0 0   0   0 0 0 0 0 0 0 0   "),
    GLYPH_ROW("   0  000 000 0 0 000 0 0 0 0   "),
    GLYPH_ROW("       0 0 0 0  0000 000        "),
    GLYPH_ROW("       0 0 0 0  0    0          "),
    GLYPH_ROW("       000 0 0  0 00 000        "),
    GLYPH_ROW("       0 0 0 0  0  0   0        "),
    GLYPH_ROW("       0 0 000  0000 000        "),
    GLYPH_ROW("    000 0 0 000 000 00   000    "),
    GLYPH_ROW("    0   0 0 0   0   0 0  0      "),
    GLYPH_ROW("    0   000 000 000 00   000    "),
    GLYPH_ROW("    0   0 0 0   0   0 0    0    "),
    GLYPH_ROW("    000 0 0 000 000 0 0  000    "),
    GLYPH_ROW("      00  000  0  000 000       "),
    GLYPH_ROW("      0 0 0   0 0 0   0         "),
    GLYPH_ROW("      00  000 000 0   000       "),
    GLYPH_ROW("      0   0   0 0 0   0         "),
    GLYPH_ROW("      0   000 0 0 000 000       "),
    GLYPH_ROW("000  0 0   0   0  0  0 0  000  0"),
    GLYPH_ROW(" 0   0 0  0 0  00 0  0 0  0    0"),
    GLYPH_ROW(" 0   000  000  0 00  00   000   "),
    GLYPH_ROW(" 0   0 0  0 0  0  0  0 0    0  0"),
    GLYPH_ROW(" 0   0 0  0 0  0  0  0 0  000  0"),
};

#undef GLYPH_ROW

const std::uint8_t BLOB_SPRITE[100] = {
     0,  0,  0, 23, 22, 22,  0,  0,  0,  0,
     0,  0, 25, 25, 23, 23, 20,  0,  0,  0,
     0, 26, 28, 28, 26, 24, 22, 20, 19,  0,
     0, 26, 29, 28, 26, 25, 22, 20, 19,  0,
    23, 26, 29, 29, 26, 25, 22, 20, 19, 17,
    21, 23, 25, 25, 23, 23, 20, 19, 18, 16,
     0, 23, 24, 24, 23, 21, 20, 19, 17,  0,
     0, 21, 22, 22, 21, 20, 19, 17, 16,  0,
     0,  0, 19, 19, 18, 17, 16,  0,  0,  0,
     0,  0,  0, 18, 17, 17,  0,  0,  0,  0,
};

static void draw_blob(int x, int y)
{
    std::uint8_t* const corner = double_buffer.pixels + y * SCREEN_WIDTH + x;
    for (int sy = 0; sy < BLOB_SIZE; ++sy) {
        for (int sx = 0; sx < BLOB_SIZE; ++sx) {
            const std::uint8_t shade = BLOB_SPRITE[sy * BLOB_SIZE + sx];
            if (shade != 0) {
                corner[sy * SCREEN_WIDTH + sx] = static_cast<std::uint8_t>(shade * SHADE_TO_INDEX);
            }
        }
    }
}

void draw_greeting_page(std::int16_t page)
{
    if (page < 0 || page >= GREETING_PAGE_COUNT) return;
    // 32 cells of 10 pixels fill the width and 5 of them rows 100..149: no blob is clipped.
    const char* const cells = GREETING_GLYPHS + page * GLYPH_ROWS * GLYPH_COLUMNS;
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        for (int c = 0; c < GLYPH_COLUMNS; ++c) {
            if (cells[r * GLYPH_COLUMNS + c] == BLOB_MARK) {
                draw_blob(c * BLOB_SIZE, FIRST_ROW + r * BLOB_SIZE);
            }
        }
    }
}
