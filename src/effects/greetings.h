// greetings.h - the pages of big letters built from shaded blobs.
#pragma once

#include <cstdint>

constexpr std::int16_t GREETING_PAGE_COUNT = 6;

// 30 rows of 32 cells, no terminators: page p is rows 5p..5p + 4, "0" marks a blob.
extern const char GREETING_GLYPHS[30 * 32];
// 10 x 10 shades, row by row; 0 is transparent, a shade v is drawn as palette index v * 8.
extern const std::uint8_t BLOB_SPRITE[100];

// Draws page 0..5 over whatever the double buffer holds, in rows 100..149; does not present.
// Any other page number draws nothing.
void draw_greeting_page(std::int16_t page);
