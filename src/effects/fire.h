// fire.h - the fire: its palette, one frame of it in the double buffer, a stretch of frames.
#pragma once

#include <cstdint>

constexpr std::uint16_t FIRE_VISIBLE_BYTES = 62720;  // rows 0..195: what a fire frame shows

void set_fire_palette();    // the 256 fire colours into the DAC, four ramps written interleaved
void clear_fire_margins();  // columns 0..4 and 316..319 of rows 0..199, and byte 64000, to 0
// One frame in the double buffer: new heat in rows 197..199, then the bottom-up averaging.
// Neither waits nor presents.
void fire_step();
void run_fire(std::int16_t frames);  // margins once, then each frame: step, retrace, top rows
// The vector width in bits of the step's averaging pass: 128, 256 or 512, or 0 for what the
// first step picks by itself (256 where the processor has it). 0 when the processor lacks it.
std::uint16_t fire_use_vector_bits(std::uint16_t bits);

// The C library's rand(): 0..32767, starting from state 1 and never reseeded; the fire is its
// only user, 120 draws a frame, so every run of the show burns the same.
std::int16_t fire_random();
