// offscreen.h - off-screen pictures of the screen's width, each with one spare row behind it.
#pragma once

#include <cstdint>

struct OffscreenBuffer {
    std::uint8_t* pixels;     // (row_count + 1) x 320 bytes from the far heap; null without one
    std::int16_t row_count;   // picture rows, at most 203 so that the block fits one segment
    std::uint16_t word_count; // words offscreen_present copies: row_count x 160
};

extern OffscreenBuffer double_buffer;   // the scenes draw here; the only buffer ever presented
extern OffscreenBuffer scratch_buffer;  // holds the closing picture until it is revealed

// 1 with a block whose picture rows are cleared (the spare row is left as the heap gave it),
// 0 when the heap refuses: pixels is then null and the counts stay as they were.
std::int16_t offscreen_create(OffscreenBuffer& buffer, std::int16_t rows);
void offscreen_fill(OffscreenBuffer& buffer, std::uint16_t value);  // low byte; spare row kept
void offscreen_present(const OffscreenBuffer& buffer);  // to video_memory, without waiting
void offscreen_free(OffscreenBuffer& buffer);           // nothing for a buffer without a block
