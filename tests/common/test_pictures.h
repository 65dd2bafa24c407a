// test_pictures.h - PNG files read back with libpng, and the frames a capture writes.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ReadPng {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> pixels;  // the rows one after another, as stored
};

// No transformations, so palette indices stay indices.
ReadPng read_png(const std::filesystem::path& path);
// The width in a PNG's header, without decoding it; 0 when it is not a PNG.
std::uint32_t png_width(const std::filesystem::path& path);

// --- the frames of a --frames capture ---

std::string frame_name(int number);  // frame-000042.png
std::filesystem::path frame_path(const std::filesystem::path& folder, int number);
int frame_count(const std::filesystem::path& folder);  // frames numbered from 0 without a gap

// A 320 x 200 refresh; the text screen's are 720 x 400.
bool is_graphics_frame(const std::filesystem::path& png);

// The graphics refreshes among the frames: they run without a break between the text
// refreshes at either end.
struct GraphicsFrames {
    int first = 0;
    int count = 0;
};
GraphicsFrames graphics_frames(const std::filesystem::path& folder);
