// vga.h - video modes, tick delays, DAC writes, retrace waits.
#pragma once

#include <cstdint>

struct RgbColor {
    std::uint8_t red, green, blue;  // 0..63, the DAC's range; higher bytes are written whole
};

constexpr std::int16_t SCREEN_WIDTH = 320;
constexpr std::int16_t SCREEN_HEIGHT = 200;
constexpr std::uint16_t GRAPHICS_MODE = 0x13;  // 320 x 200, 256 colours
constexpr std::uint16_t TEXT_MODE = 3;         // 80 x 25 colour text

// The visible frame at A000:0000, 64000 bytes: used as the pointer it converts to. Asked of the
// machine at each use, not once as the program loads: the machine is not there yet then.
struct VideoMemory {
    operator std::uint8_t*() const;
};
extern const VideoMemory video_memory;

void set_video_mode(std::uint16_t mode);  // BIOS int 10h; only the low byte is used
// Returns once the low word of the BIOS tick count has moved by at least ticks either way;
// at once for 0 or less.
void delay_ticks(std::int16_t ticks);
void set_dac_entry(std::uint16_t index, const RgbColor& color);  // only the index's low byte
void wait_for_retrace();  // returns as a retrace begins, never during one already under way
