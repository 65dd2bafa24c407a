// png_read.h - reads a PNG back with libpng's low-level reader, for the host and program
// tests: no transformations, so palette indices stay indices.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ReadPng {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> pixels;  // the rows one after another, as stored
};

inline ReadPng read_png(const std::string& path)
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
