// reveal.cpp - the closing reveal: the picture stands in place from the bottom up, its top row
// streaked up the screen above it.
#include "effects/reveal.h"

#include "video/offscreen.h"
#include "video/vga.h"

#include <cstdint>
#include <cstring>

constexpr std::uint16_t FIRST_STEP = 198;

void reveal_closing_picture()
{
    for (std::uint16_t n = FIRST_STEP; n != 0; --n) {
        // Picture rows n and n + 1 go to rows k and k + 1 for every k from n down to 1; each
        // copy overwrites the lower row of the one before, so rows 2..n + 1 end up holding
        // picture row n + 1 and row 1 shows picture row n a step early.
        const std::uint8_t* const source = scratch_buffer.pixels + n * SCREEN_WIDTH;
        for (std::uint16_t k = n; k != 0; --k) {
            std::memcpy(double_buffer.pixels + k * SCREEN_WIDTH, source, 2 * SCREEN_WIDTH);
        }
        wait_for_retrace();
        offscreen_present(double_buffer);
    }
}
