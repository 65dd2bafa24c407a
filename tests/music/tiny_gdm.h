// tiny_gdm.h - a small GDM module built byte by byte, for the music and sound-kit tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void put_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value,
                   int size)
{
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void put_text(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text)
{
    for (char c : text) bytes[at++] = static_cast<std::uint8_t>(c);
}

// One looped square-wave sample, one pattern, one order; every channel in use plays C-4 on
// the first row, so the module sounds from its first tick. Pan map: `channels` entries of 8,
// then 255. The title's bytes go in as given, up to 32, padded with zero bytes. A pattern of
// fewer than 64 rows (libxmp fills it up; other players may not) makes a file under 256 bytes.
inline std::vector<std::uint8_t> tiny_gdm(const std::string& title, int channels, int rows = 64,
                                          std::size_t sample_bytes = 64)
{
    constexpr std::size_t HEADER = 157;
    constexpr std::size_t SAMPLE_HEADER = 62;
    const std::size_t SAMPLE_BYTES = sample_bytes;
    std::vector<std::uint8_t> pattern = {0, 0};  // length, filled in below
    for (int c = 0; c < channels; ++c) {
        pattern.push_back(static_cast<std::uint8_t>(0x20 | c));  // note and sample follow
        pattern.push_back(0x41);                                  // C-4
        pattern.push_back(1);
    }
    for (int row = 0; row < rows; ++row) pattern.push_back(0);
    pattern[0] = static_cast<std::uint8_t>(pattern.size() & 0xFF);
    pattern[1] = static_cast<std::uint8_t>(pattern.size() >> 8);

    const std::size_t orders_at = HEADER;
    const std::size_t samples_at = orders_at + 1;
    const std::size_t patterns_at = samples_at + SAMPLE_HEADER;
    const std::size_t data_at = patterns_at + pattern.size();
    std::vector<std::uint8_t> file(data_at + SAMPLE_BYTES, 0);

    put_text(file, 0, "GDM\xFE");
    put_text(file, 4, title.substr(0, 32));
    put_text(file, 36, "Unknown");
    put_text(file, 68, "\x0D\x0A\x1A");
    put_text(file, 71, "GMFS");
    file[75] = 1;  // format 1.0
    for (int c = 0; c < 32; ++c) file[81 + c] = c < channels ? 8 : 255;
    file[113] = 64;  // master volume
    file[114] = 6;   // ticks per row
    file[115] = 125;
    put_le(file, 116, 3, 2);   // converted from S3M
    put_le(file, 118, static_cast<std::uint32_t>(orders_at), 4);
    put_le(file, 123, static_cast<std::uint32_t>(patterns_at), 4);
    put_le(file, 128, static_cast<std::uint32_t>(samples_at), 4);
    put_le(file, 132, static_cast<std::uint32_t>(data_at), 4);

    std::uint8_t* sample = &file[samples_at];
    put_text(file, samples_at, "square");
    put_le(file, samples_at + 45, SAMPLE_BYTES, 4);
    put_le(file, samples_at + 49, 0, 4);                 // loop start
    put_le(file, samples_at + 53, SAMPLE_BYTES + 1, 4);  // loop end: the sample's length + 1
    sample[57] = 0x05;                         // looped, default volume
    put_le(file, samples_at + 58, 8363, 2);
    sample[60] = 64;
    sample[61] = 255;

    std::memcpy(&file[patterns_at], pattern.data(), pattern.size());
    for (std::size_t i = 0; i < SAMPLE_BYTES; ++i) {
        file[data_at + i] = i < SAMPLE_BYTES / 2 ? 0xC0 : 0x40;  // unsigned 8-bit
    }
    return file;
}

// The same module with another order list: the orders go where the one order was, and the
// blocks behind it move along.
inline std::vector<std::uint8_t> with_orders(std::vector<std::uint8_t> gdm,
                                             const std::vector<std::uint8_t>& orders)
{
    constexpr std::size_t ORDERS_AT = 157;
    const std::size_t added = orders.size() - 1;
    gdm.erase(gdm.begin() + ORDERS_AT);
    gdm.insert(gdm.begin() + ORDERS_AT, orders.begin(), orders.end());
    gdm[122] = static_cast<std::uint8_t>(orders.size() - 1);
    for (const std::size_t at : {123, 128, 132}) {  // patterns, sample headers, sample data
        std::uint32_t offset = 0;
        for (int i = 0; i < 4; ++i) offset |= static_cast<std::uint32_t>(gdm[at + i]) << (8 * i);
        put_le(gdm, at, offset + static_cast<std::uint32_t>(added), 4);
    }
    return gdm;
}
