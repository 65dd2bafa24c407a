// pcx_writer.h - 256-colour PCX encoding and writing a file through a temporary name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

constexpr int PCX_HEADER_BYTES = 128;
constexpr int PCX_PALETTE_BYTES = 768;
constexpr std::uint8_t PCX_PALETTE_MARKER = 0x0C;
constexpr int PCX_LONGEST_RUN = 63;

// A standard version 5 PCX file: 8 bits a pixel, one plane, each row run-length encoded on
// its own (runs never cross rows) and padded to an even byte count with index 0, then the
// marker 0Ch and the palette. pixels: width x height bytes, row 0 first; palette: 768 bytes
// of red, green, blue. width and height 1..65535.
std::vector<std::uint8_t> pcx_encode(const std::uint8_t* pixels, int width, int height,
                                     const std::uint8_t* palette);

// Writes bytes to path whole (output_file_write), replacing a regular file already there. On
// failure prints "tavrel-assets: " and the reason, naming the file, on stderr and returns false.
bool write_file_replacing(const std::filesystem::path& path,
                          const std::vector<std::uint8_t>& bytes);
