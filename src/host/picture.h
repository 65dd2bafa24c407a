// picture.h - what a refresh shows, as the pixels and colours that captures and windows use.
#pragma once

#include "pc/host.h"

#include <cstdint>

constexpr int GRAPHICS_WIDTH = 320;
constexpr int GRAPHICS_HEIGHT = 200;
constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_RGB_BYTES = PALETTE_ENTRIES * 3;

// A 6-bit DAC component (0..63) widened to 8 bits so that 0 stays 0 and 63 becomes 255.
constexpr std::uint8_t host_widen_component(std::uint8_t component)
{
    component &= 0x3F;
    return static_cast<std::uint8_t>(component << 2 | component >> 4);
}

// The 64000 palette indices of a mode 13h refresh as the DAC sees them: through the mask.
void host_frame_as_shown(const RefreshPicture& picture, std::uint8_t* indices);

// The DAC's 256 entries as 8-bit red, green, blue: PALETTE_RGB_BYTES bytes.
void host_palette_rgb(const std::uint8_t* dac, std::uint8_t* rgb);

// The size of what a refresh shows: 320 x 200 in mode 13h, 720 x 400 on the text screen.
void host_refresh_size(const RefreshPicture& picture, int* width, int* height);

// Whether a refresh draws exactly the pixels of the refresh before it, numbered previous:
// nothing it shows changed and, on the text screen, the blink phases are the same.
bool host_refresh_repeats(const RefreshPicture& picture, std::uint64_t previous);

// What a refresh shows as ARGB8888 pixels (alpha FFh), row by row; argb holds
// host_refresh_size's width x height.
void host_refresh_to_argb(const RefreshPicture& picture, std::uint32_t* argb);
