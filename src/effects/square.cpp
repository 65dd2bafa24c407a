// square.cpp - the spinning square: four lines turned a little further each frame, then a
// fire frame over them.
#include "effects/square.h"

#include "effects/fire.h"
#include "input/keyboard.h"
#include "video/line.h"
#include "video/offscreen.h"
#include "video/vga.h"

#include <cmath>
#include <cstdint>
#include <cstring>

constexpr float TURN_DEGREES = 4.0f;         // a full turn every 90 frames
constexpr double PI_AS_WRITTEN = 3.1415926535;  // short of the double's pi, and it shows
constexpr std::int16_t FIRST_RADIUS = 160;   // the first frame only is larger
constexpr std::int16_t RADIUS = 100;
constexpr double SIDE = 100.0;               // the turned vector's second component
constexpr std::uint16_t LINE_COLOR = 250;    // white in the fire palette

// Arithmetic right shift of a 16-bit value, rounding toward minus infinity like sar.
static std::int16_t shift_right(std::int16_t value, int bits)
{
    return static_cast<std::int16_t>(value >> bits);
}

void spinning_square(std::int16_t frames)
{
    float angle = 0.0f;
    std::int16_t radius = FIRST_RADIUS;
    for (std::int16_t frame = 0; frame < frames; ++frame) {
        angle += TURN_DEGREES;
        // The angle in radians is rounded to single precision before cos and sin: at 180
        // degrees that lands just past pi and decides which way the corners truncate.
        const float theta = static_cast<float>(static_cast<double>(angle) * PI_AS_WRITTEN / 180.0);
        const double cs = std::cos(static_cast<double>(theta));
        const double sn = std::sin(static_cast<double>(theta));
        const std::int16_t a = static_cast<std::int16_t>(radius * cs - SIDE * sn);
        const std::int16_t b = static_cast<std::int16_t>(radius * sn + SIDE * cs);
        radius = RADIUS;

        // About 3/8 and 1/4 of the turned vector, with the shifts' rounding.
        const std::int16_t u = static_cast<std::int16_t>(shift_right(a, 2) + shift_right(a, 3));
        const std::int16_t v = static_cast<std::int16_t>(shift_right(b, 2) + shift_right(b, 3));
        const std::int16_t p = static_cast<std::int16_t>(2 * shift_right(a, 3));
        const std::int16_t q = static_cast<std::int16_t>(2 * shift_right(b, 3));

        const std::int16_t x1 = static_cast<std::int16_t>(180 + u);
        const std::int16_t y1 = static_cast<std::int16_t>(92 + v);
        const std::int16_t x2 = static_cast<std::int16_t>(120 + v);
        const std::int16_t y2 = static_cast<std::int16_t>(152 + u);
        const std::int16_t x3 = static_cast<std::int16_t>(140 - p);
        const std::int16_t y3 = static_cast<std::int16_t>(92 - q);
        const std::int16_t x4 = static_cast<std::int16_t>(120 - q);
        const std::int16_t y4 = static_cast<std::int16_t>(152 - p);

        // The figure 1-3-2-4, each side drawn from the end named first: a line does not put
        // the same pixels down in both directions. Corner 2 dips below row 199 in some frames;
        // draw_line wraps or skips those pixels as the 16-bit offsets fall.
        draw_line(x1, y1, x3, y3, LINE_COLOR);
        draw_line(x2, y2, x3, y3, LINE_COLOR);
        draw_line(x1, y1, x4, y4, LINE_COLOR);
        draw_line(x2, y2, x4, y4, LINE_COLOR);

        fire_step();
        wait_for_retrace();
        std::memcpy(video_memory, double_buffer.pixels, FIRE_VISIBLE_BYTES);
        if (escape_pressed) return;
    }
}
