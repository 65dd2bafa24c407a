// text_render.cpp - the text screen drawn from the font, cell by cell.
#include "host/text_render.h"

#include "host/vga_font.h"

#include <cstring>

// Line-graphics characters: their ninth column repeats the eighth so that box lines join
// from cell to cell; every other character's ninth column is background.
constexpr int LINE_GRAPHICS_FIRST = 0xC0;
constexpr int LINE_GRAPHICS_LAST = 0xDF;
constexpr std::uint8_t BLINK_BIT = 0x80;

const std::uint8_t TEXT_PALETTE[TEXT_COLOURS][3] = {
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0x2A},  // blue
    {0x00, 0x2A, 0x00},  // green
    {0x00, 0x2A, 0x2A},  // cyan
    {0x2A, 0x00, 0x00},  // red
    {0x2A, 0x00, 0x2A},  // magenta
    {0x2A, 0x15, 0x00},  // brown: the BIOS halves dark yellow's green
    {0x2A, 0x2A, 0x2A},  // light grey
    {0x15, 0x15, 0x15},  // dark grey
    {0x15, 0x15, 0x3F},  // light blue
    {0x15, 0x3F, 0x15},  // light green
    {0x15, 0x3F, 0x3F},  // light cyan
    {0x3F, 0x15, 0x15},  // light red
    {0x3F, 0x15, 0x3F},  // light magenta
    {0x3F, 0x3F, 0x15},  // yellow
    {0x3F, 0x3F, 0x3F},  // white
};

static void draw_cell(std::uint16_t cell, bool blink_hidden, std::uint8_t* top_left)
{
    const int character = cell & 0xFF;
    const std::uint8_t attribute = static_cast<std::uint8_t>(cell >> 8);
    const std::uint8_t background = (attribute >> 4) & 0x07;
    std::uint8_t foreground = attribute & 0x0F;
    // Blinking characters show only their background during the off half.
    if ((attribute & BLINK_BIT) && blink_hidden) foreground = background;
    const bool line_graphics =
        character >= LINE_GRAPHICS_FIRST && character <= LINE_GRAPHICS_LAST;

    const std::uint8_t* glyph = VGA_FONT[character];
    for (int row = 0; row < TEXT_CELL_HEIGHT; ++row) {
        const std::uint8_t bits = glyph[row];
        std::uint8_t* pixel = top_left + row * TEXT_PICTURE_WIDTH;
        for (int column = 0; column < FONT_GLYPH_WIDTH; ++column) {
            pixel[column] = (bits & (0x80 >> column)) ? foreground : background;
        }
        pixel[FONT_GLYPH_WIDTH] = (line_graphics && (bits & 0x01)) ? foreground : background;
    }
}

void host_text_render(const std::uint16_t* cells, int cursor_column, int cursor_row,
                      std::uint64_t refresh, std::uint8_t* pixels)
{
    const bool blink_hidden = (refresh / CHARACTER_BLINK_REFRESHES) % 2 == 1;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            draw_cell(cells[row * TEXT_COLUMNS + column], blink_hidden,
                      pixels + row * TEXT_CELL_HEIGHT * TEXT_PICTURE_WIDTH +
                          column * TEXT_CELL_WIDTH);
        }
    }

    const bool cursor_on_screen = cursor_column >= 0 && cursor_column < TEXT_COLUMNS &&
                                  cursor_row >= 0 && cursor_row < TEXT_ROWS;
    const bool cursor_shown = (refresh / CURSOR_BLINK_REFRESHES) % 2 == 0;
    if (!cursor_on_screen || !cursor_shown) return;
    // The cursor takes the foreground colour of the cell under it, all nine columns wide.
    const std::uint8_t colour = (cells[cursor_row * TEXT_COLUMNS + cursor_column] >> 8) & 0x0F;
    for (int line = CURSOR_FIRST_ROW; line <= CURSOR_LAST_ROW; ++line) {
        std::memset(pixels + (cursor_row * TEXT_CELL_HEIGHT + line) * TEXT_PICTURE_WIDTH +
                        cursor_column * TEXT_CELL_WIDTH,
                    colour, TEXT_CELL_WIDTH);
    }
}
