// line.cpp - integer-step lines into the double buffer, addressed by 16-bit offsets.
#include "video/line.h"

#include "video/offscreen.h"
#include "video/vga.h"

#include <cstdint>

static std::uint16_t step_offset(std::uint16_t offset, std::int16_t step)
{
    return static_cast<std::uint16_t>(offset + step);
}

void draw_line(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1,
               std::uint16_t color)
{
    // Offsets wrap at 65536 as they did within one segment; what wraps past the block's
    // end is never shown or read, so it is not written.
    const std::uint32_t block_bytes =
        static_cast<std::uint32_t>(double_buffer.row_count + 1) * SCREEN_WIDTH;
    std::uint8_t* const block = double_buffer.pixels;
    const std::uint8_t value = static_cast<std::uint8_t>(color & 0xFF);

    std::uint16_t offset = static_cast<std::uint16_t>(y0 * SCREEN_WIDTH + x0);
    std::int16_t dx = static_cast<std::int16_t>(x1 - x0);
    std::int16_t dy = static_cast<std::int16_t>(y1 - y0);
    std::int16_t x_step = 1;
    std::int16_t y_step = SCREEN_WIDTH;
    if (dx < 0) {
        x_step = -1;
        dx = static_cast<std::int16_t>(-dx);
    }
    if (dy < 0) {
        y_step = -SCREEN_WIDTH;
        dy = static_cast<std::int16_t>(-dy);
    }

    std::int16_t error = 0;
    // Kept as-is: the two branches test against different thresholds (dx here, 0 below), so
    // an x-major line lags a row behind and a y-major one leads by a column.
    if (dx > dy) {
        for (int k = 0; k <= dx; ++k) {
            if (offset < block_bytes) block[offset] = value;
            error = static_cast<std::int16_t>(error + dy);
            if (error > dx) {
                error = static_cast<std::int16_t>(error - dx);
                offset = step_offset(offset, y_step);
            }
            offset = step_offset(offset, x_step);
        }
    } else {
        for (int k = 0; k <= dy; ++k) {
            if (offset < block_bytes) block[offset] = value;
            error = static_cast<std::int16_t>(error + dx);
            if (error > 0) {
                error = static_cast<std::int16_t>(error - dy);
                offset = step_offset(offset, x_step);
            }
            offset = step_offset(offset, y_step);
        }
    }
}
