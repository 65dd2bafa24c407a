// balls.h - the ring of twenty shaded balls winding over the fire.
#pragma once

#include <cstdint>

// 20 x 20 shades, row by row; 0 is transparent, a shade v is drawn as palette index v * 8.
extern const std::uint8_t BALL_SPRITE[400];

// A 20 x 20 cell into the double buffer with its top-left corner at (x, y); the caller keeps
// it on the picture (x 0..300, y 0..180). No clipping; a pixel that would land beyond the
// buffer's block is dropped.
void draw_ball_sprite(std::int16_t x, std::int16_t y, const std::uint8_t* sprite);
// Draws the ring and runs one fire frame, frames times; returns right after the first ball
// drawn while escape_pressed is set, before that frame is shown.
void ball_spiral(std::int16_t frames);
