// test_pictures.cpp - libpng's low-level reader, and finding the frames of a capture.
#include "common/test_pictures.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

ReadPng read_png(const fs::path& path)
{
    ReadPng result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return result;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    if (setjmp(png_jmpbuf(reader)) == 0) {
        png_init_io(reader, file);
        png_read_png(reader, info, PNG_TRANSFORM_IDENTITY, nullptr);
        result.width = png_get_image_width(reader, info);
        result.height = png_get_image_height(reader, info);
        result.bit_depth = png_get_bit_depth(reader, info);
        result.color_type = png_get_color_type(reader, info);
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(reader, info, &palette, &entries) & PNG_INFO_PLTE) {
            result.palette.assign(palette, palette + entries);
        }
        const png_size_t row_bytes = png_get_rowbytes(reader, info);
        png_bytepp rows = png_get_rows(reader, info);
        for (png_uint_32 y = 0; y < result.height; ++y) {
            result.pixels.insert(result.pixels.end(), rows[y], rows[y] + row_bytes);
        }
        result.ok = true;
    }
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    return result;
}

std::uint32_t png_width(const fs::path& path)
{
    // The IHDR chunk's width, big-endian, after the 8-byte signature and the chunk's header.
    std::ifstream file(path, std::ios::binary);
    unsigned char header[24] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    if (!file || png_sig_cmp(header, 0, 8) != 0) return 0;
    return static_cast<std::uint32_t>(header[16]) << 24 | header[17] << 16 | header[18] << 8 |
           header[19];
}

std::string frame_name(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", number);
    return name;
}

fs::path frame_path(const fs::path& folder, int number)
{
    return folder / frame_name(number);
}

int frame_count(const fs::path& folder)
{
    int count = 0;
    while (fs::exists(frame_path(folder, count))) ++count;
    return count;
}

bool is_graphics_frame(const fs::path& png)
{
    return png_width(png) == 320;
}

GraphicsFrames graphics_frames(const fs::path& folder)
{
    GraphicsFrames found;
    const int total = frame_count(folder);
    while (found.first < total && !is_graphics_frame(frame_path(folder, found.first))) {
        ++found.first;
    }
    while (found.first + found.count < total &&
           is_graphics_frame(frame_path(folder, found.first + found.count))) {
        ++found.count;
    }
    return found;
}
