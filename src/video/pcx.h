// pcx.h - 320 x 200 256-colour PCX pictures into the DAC and an off-screen buffer.
#pragma once

#include "video/vga.h"

#include <cstdint>

struct PcxPicture {
    std::uint8_t header[128];  // the file's first 128 bytes, not interpreted
    RgbColor palette[256];     // the file's last 768 bytes, each shifted right by 2
    std::uint8_t* pixels;      // 64001 bytes: the picture and a spare byte; null when refused
};

constexpr std::uint16_t PICTURE_TO_SCREEN = 0;   // through double_buffer, after a retrace
constexpr std::uint16_t PICTURE_TO_SCRATCH = 1;  // into scratch_buffer only

// Takes the pixel block; prints "\ncouldn't allocate screen buffer" when the heap refuses.
void pcx_init(PcxPicture& picture);
// Decodes the file into the picture, writing its palette into the DAC when apply_palette is
// non-zero. Any file decodes to something: reads past the end give FFh. A file that cannot be
// opened, or a picture without a block, is left as it is.
void pcx_load(const char* file_name, PcxPicture& picture, std::uint16_t apply_palette);
void pcx_free(PcxPicture& picture);
// Loads the file and hands its 64000 pixels to target; skipped when the block was refused.
void show_picture(const char* file_name, std::uint16_t apply_palette, std::uint16_t target);
