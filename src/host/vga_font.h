// vga_font.h - the 8 x 16 font of the text screen: the 256 characters of code page 437.
#pragma once

#include <cstdint>

constexpr int FONT_GLYPH_WIDTH = 8;
constexpr int FONT_GLYPH_HEIGHT = 16;

// One glyph a code, one byte a row from the top, bit 7 the leftmost pixel.
extern const std::uint8_t VGA_FONT[256][FONT_GLYPH_HEIGHT];
