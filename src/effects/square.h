// square.h - the four-sided figure that turns and burns over the fire.
#pragma once

#include <cstdint>

// Draws, burns and shows one figure per frame; returns after the first shown frame that finds
// escape_pressed set. A count of 0 or less does nothing.
void spinning_square(std::int16_t frames);
