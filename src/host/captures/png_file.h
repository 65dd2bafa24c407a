// png_file.h - 8-bit indexed and RGB PNG pictures, encoded in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height palette indices (row by row) with a palette of palette_entries
// 8-bit red, green, blue triples as an 8-bit indexed PNG into *png. False, with libpng's
// reason in *error, when libpng refuses.
bool host_encode_indexed_png(int width, int height, const std::uint8_t* indices,
                             const std::uint8_t* palette_rgb, int palette_entries,
                             std::vector<std::uint8_t>* png, std::string* error);

// Encodes width x height packed red, green, blue pixels (3 bytes each, row by row) as an
// 8-bit RGB PNG into *png. False, with libpng's reason in *error, when libpng refuses.
bool host_encode_rgb_png(int width, int height, const std::uint8_t* rgb,
                         std::vector<std::uint8_t>* png, std::string* error);
