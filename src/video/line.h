// line.h - straight lines of one colour into the double buffer, integer steps only.
#pragma once

#include <cstdint>

// No clipping: offsets y x 320 + x are taken modulo 65536, and a pixel whose offset falls
// past the block (64320..65535) is skipped. Only the colour's low byte is stored.
void draw_line(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1,
               std::uint16_t color);
