// vga.cpp - video modes, tick delays, DAC writes and retrace waits, through the BIOS and ports.
#include "video/vga.h"

#include "pc/pc.h"

#include <cstdint>

constexpr std::uint16_t DAC_PIXEL_MASK = 0x3C6;
constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;
constexpr std::uint16_t INPUT_STATUS = 0x3DA;
constexpr std::uint8_t RETRACE_BIT = 0x08;

const VideoMemory video_memory{};

VideoMemory::operator std::uint8_t*() const
{
    return pc_video_memory();
}

void set_video_mode(std::uint16_t mode)
{
    pc_bios_set_video_mode(static_cast<std::uint8_t>(mode & 0xFF));
}

void delay_ticks(std::int16_t ticks)
{
    const std::uint16_t start = pc_bios_ticks();
    for (;;) {
        // The difference is taken in 16 bits, so the low word's carry past FFFFh does not
        // disturb a wait, and its absolute value is compared, so the count's reset at
        // midnight counts as time gone by.
        const std::int16_t elapsed = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(pc_bios_ticks() - start));
        const int distance = elapsed < 0 ? -static_cast<int>(elapsed) : elapsed;
        if (distance >= ticks) return;
    }
}

void set_dac_entry(std::uint16_t index, const RgbColor& color)
{
    // All eight bits of a pixel select the entry.
    pc_port_out(DAC_PIXEL_MASK, 0xFF);
    pc_port_out(DAC_WRITE_INDEX, static_cast<std::uint8_t>(index & 0xFF));
    pc_port_out(DAC_DATA, color.red);
    pc_port_out(DAC_DATA, color.green);
    pc_port_out(DAC_DATA, color.blue);
}

void wait_for_retrace()
{
    // Let a retrace already under way pass: the caller wants a whole one.
    while (pc_port_in(INPUT_STATUS) & RETRACE_BIT) {}
    while (!(pc_port_in(INPUT_STATUS) & RETRACE_BIT)) {}
}
