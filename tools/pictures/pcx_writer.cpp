// pcx_writer.cpp - 256-colour PCX encoding and writing a file through a temporary name.
#include "pictures/pcx_writer.h"

#include "file/output_file.h"

#include <cstdio>
#include <cstring>
#include <string>

constexpr std::uint8_t PCX_MANUFACTURER = 0x0A;
constexpr std::uint8_t PCX_VERSION = 5;
constexpr std::uint8_t PCX_RLE = 1;
constexpr std::uint8_t PCX_RUN_FLAG = 0xC0;  // the two top bits mark a run's count byte
constexpr std::uint16_t PCX_DOTS_PER_INCH = 72;
constexpr std::uint16_t PCX_COLOUR_PALETTE = 1;

static void put_word(std::vector<std::uint8_t>& bytes, int offset, int value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

static void encode_row(std::vector<std::uint8_t>& out, const std::uint8_t* row, int length)
{
    int x = 0;
    while (x < length) {
        const std::uint8_t value = row[x];
        int run = 1;
        while (x + run < length && run < PCX_LONGEST_RUN && row[x + run] == value) ++run;
        // A lone byte below C0h stands for itself; anything else needs a count byte, or the
        // reader would take the value for a count.
        if (run > 1 || value >= PCX_RUN_FLAG) {
            out.push_back(static_cast<std::uint8_t>(PCX_RUN_FLAG | run));
        }
        out.push_back(value);
        x += run;
    }
}

std::vector<std::uint8_t> pcx_encode(const std::uint8_t* pixels, int width, int height,
                                     const std::uint8_t* palette)
{
    const int bytes_per_line = width + (width & 1);
    std::vector<std::uint8_t> out(PCX_HEADER_BYTES, 0);
    out[0] = PCX_MANUFACTURER;
    out[1] = PCX_VERSION;
    out[2] = PCX_RLE;
    out[3] = 8;  // bits per pixel in one plane
    put_word(out, 4, 0);
    put_word(out, 6, 0);
    put_word(out, 8, width - 1);
    put_word(out, 10, height - 1);
    put_word(out, 12, PCX_DOTS_PER_INCH);
    put_word(out, 14, PCX_DOTS_PER_INCH);
    out[65] = 1;  // planes
    put_word(out, 66, bytes_per_line);
    put_word(out, 68, PCX_COLOUR_PALETTE);

    std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes_per_line), 0);
    for (int y = 0; y < height; ++y) {
        std::memcpy(row.data(), pixels + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width));
        encode_row(out, row.data(), bytes_per_line);
    }
    out.push_back(PCX_PALETTE_MARKER);
    out.insert(out.end(), palette, palette + PCX_PALETTE_BYTES);
    return out;
}

bool write_file_replacing(const std::filesystem::path& path,
                          const std::vector<std::uint8_t>& bytes)
{
    std::string error;
    if (output_file_write(path, bytes.data(), bytes.size(), true, &error)) return true;
    std::fprintf(stderr, "tavrel-assets: %s\n", error.c_str());
    return false;
}
