// picture.cpp - refresh pictures through the pixel mask and the DAC.
#include "host/picture.h"

#include "host/text_render.h"

#include <vector>

constexpr std::uint32_t OPAQUE = 0xFF000000u;

static std::uint32_t argb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return OPAQUE | static_cast<std::uint32_t>(host_widen_component(red)) << 16 |
           static_cast<std::uint32_t>(host_widen_component(green)) << 8 |
           host_widen_component(blue);
}

void host_frame_as_shown(const RefreshPicture& picture, std::uint8_t* indices)
{
    for (int i = 0; i < FRAME_BYTES; ++i) {
        indices[i] = static_cast<std::uint8_t>(picture.frame[i] & picture.pixel_mask);
    }
}

void host_palette_rgb(const std::uint8_t* dac, std::uint8_t* rgb)
{
    for (int i = 0; i < PALETTE_RGB_BYTES; ++i) rgb[i] = host_widen_component(dac[i]);
}

void host_refresh_size(const RefreshPicture& picture, int* width, int* height)
{
    *width = picture.graphics ? GRAPHICS_WIDTH : TEXT_PICTURE_WIDTH;
    *height = picture.graphics ? GRAPHICS_HEIGHT : TEXT_PICTURE_HEIGHT;
}

bool host_refresh_repeats(const RefreshPicture& picture, std::uint64_t previous)
{
    if (!picture.unchanged || picture.number != previous + 1) return false;
    // The character blink's period is a whole number of the cursor's, so one count of
    // cursor periods settles both phases.
    static_assert(CHARACTER_BLINK_REFRESHES % CURSOR_BLINK_REFRESHES == 0);
    return picture.graphics ||
           picture.number / CURSOR_BLINK_REFRESHES == previous / CURSOR_BLINK_REFRESHES;
}

void host_refresh_to_argb(const RefreshPicture& picture, std::uint32_t* pixels)
{
    if (picture.graphics) {
        std::uint32_t colours[PALETTE_ENTRIES];
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            const std::uint8_t* entry = picture.dac + i * 3;
            colours[i] = argb(entry[0], entry[1], entry[2]);
        }
        for (int i = 0; i < FRAME_BYTES; ++i) {
            pixels[i] = colours[picture.frame[i] & picture.pixel_mask];
        }
        return;
    }
    std::uint32_t colours[TEXT_COLOURS];
    for (int i = 0; i < TEXT_COLOURS; ++i) {
        colours[i] = argb(TEXT_PALETTE[i][0], TEXT_PALETTE[i][1], TEXT_PALETTE[i][2]);
    }
    static std::vector<std::uint8_t> text_pixels(TEXT_PICTURE_BYTES);
    host_text_render(picture.text, picture.cursor_column, picture.cursor_row, picture.number,
                     text_pixels.data());
    for (int i = 0; i < TEXT_PICTURE_BYTES; ++i) pixels[i] = colours[text_pixels[i] & 0x0F];
}
