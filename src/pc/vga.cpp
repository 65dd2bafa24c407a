// vga.cpp - the VGA: the 64000-byte frame, the DAC and its ports, the status register, modes.
#include "pc/machine_parts.h"

#include "pc/pc.h"

#include <cstring>

constexpr std::uint16_t DAC_PIXEL_MASK = 0x3C6;
constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;
constexpr std::uint8_t RETRACE_BIT = 0x08;
constexpr std::uint8_t COMPONENT_BITS = 0x3F;
// A mode set takes the BIOS as long as clearing video memory over the ISA bus, about 4 MB a
// second: mode 13h clears 64 KiB; mode 3 clears 32 KiB of text memory and loads an 8 KiB font.
// The old picture stays on the screen until the new mode is in place.
constexpr std::int64_t ISA_VIDEO_BYTES_PER_SECOND = 4000000;
constexpr std::int64_t GRAPHICS_MODE_SET_BYTES = 64 * 1024;
constexpr std::int64_t TEXT_MODE_SET_BYTES = (32 + 8) * 1024;

// Constant-initialised, so that its address holds from before main until the end.
static std::uint8_t frame[FRAME_BYTES];
static std::uint8_t dac[DAC_BYTES];
static std::uint8_t pixel_mask = 0xFF;
static std::uint8_t mode = MODE_TEXT;
static std::uint8_t write_index = 0;
static int write_component = 0;  // 0 red, 1 green, 2 blue

// --- the BIOS's default palettes ---

static void set_entry(int index, int red, int green, int blue)
{
    dac[index * 3] = static_cast<std::uint8_t>(red);
    dac[index * 3 + 1] = static_cast<std::uint8_t>(green);
    dac[index * 3 + 2] = static_cast<std::uint8_t>(blue);
}

// The 16 colours of the EGA: two-thirds intensity for the colour bits, a third more for
// the bright bit, and brown in place of dark yellow.
static void load_ega_colours()
{
    for (int i = 0; i < 16; ++i) {
        const int bright = (i & 8) ? 21 : 0;
        const int red = ((i & 4) ? 42 : 0) + bright;
        const int green = ((i & 2) ? ((i == 6) ? 21 : 42) : 0) + bright;
        const int blue = ((i & 1) ? 42 : 0) + bright;
        set_entry(i, red, green, blue);
    }
}

// The 256-colour default: the EGA colours, 16 greys, then nine rings of 24 hues (three
// brightnesses, each at high, medium and low saturation), then eight blacks.
static void load_mode_13h_palette()
{
    load_ega_colours();
    constexpr int GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) set_entry(16 + i, GREYS[i], GREYS[i], GREYS[i]);

    // Each ring walks from blue through magenta, red, yellow, green and cyan back towards
    // blue, one component moving in four steps at a time between the ring's low and high.
    constexpr int RING_LEVELS[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    int index = 32;
    for (const auto& levels : RING_LEVELS) {
        int rgb[3] = {levels[0], levels[0], levels[4]};
        // Which component moves in each sixth of the ring, and which way.
        constexpr int MOVING[6] = {0, 2, 1, 0, 2, 1};
        constexpr bool RISING[6] = {true, false, true, false, true, false};
        for (int sixth = 0; sixth < 6; ++sixth) {
            for (int step = 0; step < 4; ++step) {
                set_entry(index++, rgb[0], rgb[1], rgb[2]);
                rgb[MOVING[sixth]] = levels[RISING[sixth] ? step + 1 : 3 - step];
            }
        }
    }
    for (; index < 256; ++index) set_entry(index, 0, 0, 0);
}

// Mode 3's 64 entries: each 6-bit number rgbRGB as the EGA's 64 colours; the attribute
// controller picks 16 of them.
static void load_text_palette()
{
    for (int i = 0; i < 64; ++i) {
        const int red = ((i & 4) ? 42 : 0) + ((i & 32) ? 21 : 0);
        const int green = ((i & 2) ? 42 : 0) + ((i & 16) ? 21 : 0);
        const int blue = ((i & 1) ? 42 : 0) + ((i & 8) ? 21 : 0);
        set_entry(i, red, green, blue);
    }
}

// --- modes ---

static void set_text_mode()
{
    mode = MODE_TEXT;
    load_text_palette();
    pixel_mask = 0xFF;
    write_index = 0;
    write_component = 0;
    text_screen_clear();
}

void vga_power_on()
{
    std::memset(frame, 0, sizeof frame);
    std::memset(dac, 0, sizeof dac);
    set_text_mode();
}

static void mode_set_takes(std::int64_t bytes)
{
    pc_busy_ns(bytes * 1000000000 / ISA_VIDEO_BYTES_PER_SECOND);
}

void pc_bios_set_video_mode(std::uint8_t new_mode)
{
    if (new_mode == MODE_GRAPHICS) {
        mode_set_takes(GRAPHICS_MODE_SET_BYTES);
        mode = MODE_GRAPHICS;
        std::memset(frame, 0, sizeof frame);
        load_mode_13h_palette();
        pixel_mask = 0xFF;
        write_index = 0;
        write_component = 0;
    } else if (new_mode == MODE_TEXT) {
        mode_set_takes(TEXT_MODE_SET_BYTES);
        set_text_mode();
    } else {
        pc_fatal("set_video_mode: mode %02Xh is not modelled", new_mode);
    }
}

std::uint8_t* pc_video_memory()
{
    return frame;
}

std::uint8_t vga_mode()
{
    return mode;
}

const std::uint8_t* vga_dac()
{
    return dac;
}

std::uint8_t vga_pixel_mask()
{
    return pixel_mask;
}

std::uint8_t vga_status(std::int64_t time)
{
    return clock_in_retrace(time) ? RETRACE_BIT : 0;
}

// --- ports ---

bool vga_port_out(std::uint16_t port, std::uint8_t value)
{
    switch (port) {
    case DAC_PIXEL_MASK:
        pixel_mask = value;
        return true;
    case DAC_WRITE_INDEX:
        write_index = value;
        write_component = 0;
        return true;
    case DAC_DATA:
        // The DAC keeps six bits a component; after blue the index moves on, past 255 to 0.
        dac[write_index * 3 + write_component] = value & COMPONENT_BITS;
        if (++write_component == 3) {
            write_component = 0;
            ++write_index;
        }
        return true;
    default:
        return false;
    }
}
