// refresh_hash.cpp - FNV-1a over what a refresh shows.
#include "host/refresh_hash.h"

#include "host/picture.h"

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xCBF29CE484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001B3ull;

static std::uint64_t hash_byte(std::uint64_t hash, std::uint8_t byte)
{
    return (hash ^ byte) * FNV_PRIME;
}

std::uint64_t host_refresh_hash(const RefreshPicture& picture)
{
    std::uint64_t hash = FNV_OFFSET_BASIS;
    if (picture.graphics) {
        for (int i = 0; i < FRAME_BYTES; ++i) {
            const int shown = picture.frame[i] & picture.pixel_mask;
            hash = hash_byte(hash, static_cast<std::uint8_t>(shown));
        }
        for (int i = 0; i < PALETTE_RGB_BYTES; ++i) hash = hash_byte(hash, picture.dac[i]);
        return hash;
    }
    for (int i = 0; i < TEXT_COLUMNS * TEXT_ROWS; ++i) {
        hash = hash_byte(hash, static_cast<std::uint8_t>(picture.text[i] & 0xFF));
        hash = hash_byte(hash, static_cast<std::uint8_t>(picture.text[i] >> 8));
    }
    hash = hash_byte(hash, static_cast<std::uint8_t>(picture.cursor_column));
    return hash_byte(hash, static_cast<std::uint8_t>(picture.cursor_row));
}
