// icon.cpp - the program's icon, drawn from the title picture: the whole picture, averaged down
// to fit the width of a square and centred on a transparent ground, as PNGs for the desktop's
// hicolor icon theme (FOLDER/SIZExSIZE/apps/NAME.png).
#include "pictures/painters.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

constexpr int ICON_SIZES[] = {48, 64, 128, 256};

// Red, green, blue and alpha of a size x size icon: each pixel the average of the picture's
// pixels under it, weighted by how much of each it covers.
static std::vector<std::uint8_t> icon_pixels(const IndexedPicture& picture, int size)
{
    const int height = size * PICTURE_HEIGHT / PICTURE_WIDTH;
    const int top = (size - height) / 2;
    const double scale = static_cast<double>(PICTURE_WIDTH) / size;  // the same both ways
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0}, weight = 0;
            const double x0 = x * scale, x1 = (x + 1) * scale;
            const double y0 = y * scale, y1 = (y + 1) * scale;
            for (int sy = static_cast<int>(y0); sy < y1 && sy < PICTURE_HEIGHT; ++sy) {
                const double cover_y = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < x1 && sx < PICTURE_WIDTH; ++sx) {
                    const double cover =
                        cover_y * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const std::uint8_t* color =
                        &picture.palette[picture.pixels[sy * PICTURE_WIDTH + sx] * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += cover * color[c];
                    weight += cover;
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(top + y) * size + x) * 4];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[c] / weight + 0.5);
            out[3] = 255;
        }
    }
    return rgba;
}

static bool write_png(const std::string& path, int size, const std::vector<std::uint8_t>& rgba)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        png_write_row(png, &rgba[static_cast<std::size_t>(y) * size * 4]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrel-icon FOLDER NAME\n");
        return 2;
    }
    static IndexedPicture title;
    paint_title_picture(title);
    for (int size : ICON_SIZES) {
        const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / dimensions / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string path = (folder / (std::string(argv[2]) + ".png")).string();
        if (error || !write_png(path, size, icon_pixels(title, size))) {
            std::fprintf(stderr, "tavrel-icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
