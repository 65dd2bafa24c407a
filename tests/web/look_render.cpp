// look_render.cpp - a 320 x 200 refresh (red, green, blue bytes) drawn with a look off
// screen, as --record draws it, for the browser tests to compare the page's drawing with.
//   look_render RGB_IN sharp|vga WIDTH HEIGHT RGB_OUT
#include "host/gpu/offscreen.h"
#include "host/picture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    Look look = Look::sharp;
    if (argc != 6 || !host_look_from_name(argv[2], &look)) {
        std::fprintf(stderr, "usage: look_render RGB_IN sharp|vga WIDTH HEIGHT RGB_OUT\n");
        return 2;
    }
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> rgb{std::istreambuf_iterator<char>(in), {}};
    if (rgb.size() != GRAPHICS_WIDTH * GRAPHICS_HEIGHT * 3 || width < 1 || height < 1) {
        std::fprintf(stderr, "look_render: %s is not a 320 x 200 RGB refresh\n", argv[1]);
        return 1;
    }
    // The colours back into palette entries: a refresh has 256 at most, each widened from
    // the DAC's 6 bits.
    std::vector<std::uint8_t> frame(GRAPHICS_WIDTH * GRAPHICS_HEIGHT), dac(PALETTE_RGB_BYTES);
    std::map<unsigned, int> entries;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const unsigned colour = rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
        auto [place, added] = entries.emplace(colour, static_cast<int>(entries.size()));
        if (place->second >= PALETTE_ENTRIES) {
            std::fprintf(stderr, "look_render: more than 256 colours\n");
            return 1;
        }
        if (added) {
            for (int c = 0; c < 3; ++c) dac[place->second * 3 + c] = rgb[i * 3 + c] >> 2;
        }
        frame[i] = static_cast<std::uint8_t>(place->second);
    }
    RefreshPicture picture{};
    picture.graphics = true;
    picture.frame = frame.data();
    picture.pixel_mask = 0xFF;
    picture.dac = dac.data();
    OffscreenLook offscreen;
    std::string error;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height);
    if (!offscreen.start(width, height, &error) ||
        !offscreen.render(picture, look, argb.data(), &error)) {
        std::fprintf(stderr, "look_render: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[5], std::ios::binary);
    for (std::uint32_t pixel : argb) {
        const char bytes[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                               static_cast<char>(pixel)};
        out.write(bytes, 3);
    }
    return out ? 0 : 1;
}
