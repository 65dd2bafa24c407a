// text_render.h - the 80 x 25 text screen drawn as a VGA draws it: 9 x 16 cells, 16 colours.
#pragma once

#include "pc/host.h"

#include <cstdint>

constexpr int TEXT_CELL_WIDTH = 9;    // the font's 8 columns and the VGA's ninth
constexpr int TEXT_CELL_HEIGHT = 16;
constexpr int TEXT_PICTURE_WIDTH = TEXT_COLUMNS * TEXT_CELL_WIDTH;   // 720
constexpr int TEXT_PICTURE_HEIGHT = TEXT_ROWS * TEXT_CELL_HEIGHT;    // 400
constexpr int TEXT_PICTURE_BYTES = TEXT_PICTURE_WIDTH * TEXT_PICTURE_HEIGHT;
constexpr int TEXT_COLOURS = 16;

// The underline cursor the VGA BIOS sets in mode 3 (scan lines 0Dh-0Eh, its emulation of the
// CGA's 6-7): these rows of its cell, in the cell's foreground colour.
constexpr int CURSOR_FIRST_ROW = 13;
constexpr int CURSOR_LAST_ROW = 14;
// The VGA blinks by counting refreshes: the cursor is shown for 16 and hidden for 16,
// blinking characters twice as slowly. Both are shown from refresh 0.
constexpr std::uint64_t CURSOR_BLINK_REFRESHES = 16;
constexpr std::uint64_t CHARACTER_BLINK_REFRESHES = 32;

// The 16 text colours as the BIOS sets them in mode 3: red, green, blue, 0..63 each.
extern const std::uint8_t TEXT_PALETTE[TEXT_COLOURS][3];

// Draws TEXT_COLUMNS x TEXT_ROWS cells (character | attribute << 8; attribute: low nibble
// foreground, bits 4-6 background, bit 7 blink) into TEXT_PICTURE_BYTES colour numbers
// 0..15, one byte a pixel, row by row. A cursor outside the screen is not drawn; refresh is
// the refresh's number, which sets the blink phases.
void host_text_render(const std::uint16_t* cells, int cursor_column, int cursor_row,
                      std::uint64_t refresh, std::uint8_t* pixels);
