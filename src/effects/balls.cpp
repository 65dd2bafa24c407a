// balls.cpp - the ball spiral: twenty balls on one ring, each turning at its own speed.
#include "effects/balls.h"

#include "effects/fire.h"
#include "input/keyboard.h"
#include "video/offscreen.h"
#include "video/trig.h"
#include "video/vga.h"

#include <cstdint>

constexpr int BALL_SIZE = 20;
constexpr int SHADE_TO_INDEX = 8;
constexpr std::uint32_t BLOCK_BYTES = 64320;  // the double buffer's 200 rows and spare row
constexpr double RING_RADIUS = 72.0;
constexpr std::int16_t RING_CENTRE_X = 160;
constexpr std::int16_t RING_CENTRE_Y = 100;
constexpr double FIRST_ANGLE_FACTOR = 1440.0;
constexpr double ANGLE_FACTOR_STEP = 2.0;
// Ball k rides at s = 1 + k / 8, so it turns (8 + k) / 4 degrees a frame.
constexpr double FIRST_SPEED = 1.0;
constexpr double LAST_SPEED_BOUND = 3.5;
constexpr double SPEED_STEP = 0.125;

const std::uint8_t BALL_SPRITE[400] = {
    0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0,  0,  0, 24, 23, 23, 22, 22,  0,  0,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0, 24, 25, 25, 25, 24, 23, 23, 21, 20,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0, 25, 26, 27, 27, 27, 26, 25, 24, 23, 21, 20,  0,  0, 0, 0, 0,
    0, 0,  0, 24, 26, 27, 28, 28, 28, 27, 26, 24, 23, 22, 20, 19,  0, 0, 0, 0,
    0, 0,  0, 25, 26, 28, 29, 29, 28, 28, 26, 25, 23, 22, 20, 19,  0, 0, 0, 0,
    0, 0, 23, 25, 26, 28, 29, 31, 29, 28, 26, 25, 23, 22, 20, 19, 17, 0, 0, 0,
    0, 0, 24, 25, 27, 28, 29, 30, 29, 28, 27, 25, 24, 22, 21, 19, 18, 0, 0, 0,
    0, 0, 23, 25, 26, 27, 28, 28, 28, 27, 26, 25, 23, 21, 20, 19, 17, 0, 0, 0,
    0, 0, 22, 24, 24, 25, 26, 27, 26, 25, 24, 24, 22, 21, 19, 18, 17, 0, 0, 0,
    0, 0, 21, 23, 23, 24, 25, 25, 25, 24, 23, 23, 21, 20, 19, 18, 16, 0, 0, 0,
    0, 0,  0, 21, 23, 23, 24, 24, 24, 23, 23, 21, 21, 20, 19, 17,  0, 0, 0, 0,
    0, 0,  0, 20, 21, 22, 22, 22, 22, 22, 21, 20, 20, 19, 17, 16,  0, 0, 0, 0,
    0, 0,  0,  0, 19, 20, 20, 20, 20, 20, 19, 19, 18, 17, 16,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0, 19, 19, 19, 19, 19, 18, 17, 17, 16,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0,  0,  0, 18, 18, 17, 17, 17,  0,  0,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,
    0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0,
};

void draw_ball_sprite(std::int16_t x, std::int16_t y, const std::uint8_t* sprite)
{
    std::uint8_t* const pixels = double_buffer.pixels;
    const std::uint16_t corner = static_cast<std::uint16_t>(y * SCREEN_WIDTH + x);
    for (int i = 0; i < BALL_SIZE; ++i) {
        for (int j = 0; j < BALL_SIZE; ++j) {
            const std::uint8_t shade = sprite[i * BALL_SIZE + j];
            if (shade == 0) continue;
            // Offsets wrap at 64 KiB like every buffer offset; the few past the block's end
            // have nothing under them and are dropped.
            const std::uint16_t offset =
                static_cast<std::uint16_t>(corner + i * SCREEN_WIDTH + j);
            if (offset >= BLOCK_BYTES) continue;
            pixels[offset] = static_cast<std::uint8_t>(shade * SHADE_TO_INDEX);
        }
    }
}

void ball_spiral(std::int16_t frames)
{
    double angle_factor = FIRST_ANGLE_FACTOR;
    for (std::int16_t frame = 0; frame < frames; ++frame) {
        angle_factor += ANGLE_FACTOR_STEP;
        for (double speed = FIRST_SPEED; speed < LAST_SPEED_BOUND; speed += SPEED_STEP) {
            // The product fits 16 bits for the 4134 frames the ring is made for; it is kept
            // in 32 so that a longer run goes on turning rather than reading past the tables.
            const std::int32_t turned = static_cast<std::int32_t>(angle_factor * speed);
            const int index = turned % 360;
            const std::int16_t dx =
                static_cast<std::int16_t>(RING_RADIUS * static_cast<double>(cos_table[index]));
            const std::int16_t dy =
                static_cast<std::int16_t>(RING_RADIUS * static_cast<double>(sin_table[index]));
            draw_ball_sprite(static_cast<std::int16_t>(RING_CENTRE_X + dx),
                             static_cast<std::int16_t>(RING_CENTRE_Y + dy), BALL_SPRITE);
            if (escape_pressed) return;
        }
        run_fire(1);
    }
}
