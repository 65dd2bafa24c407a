// config_file.h - the MSE.CFG record and writing it.
#pragma once

#include "file/output_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* CONFIG_FILE_NAME = "MSE.CFG";
constexpr std::size_t CONFIG_FILE_BYTES = 10;

// What MSE.CFG says: the device (0 = no sound, 1..6 = the kit's devices) and where the card
// sits. The fifth word of the file is reserved and written as 0.
struct SoundSettings {
    std::uint16_t device;
    std::uint16_t port;
    std::uint16_t irq_level;
    std::uint16_t dma_channel;
};

inline void config_file_encode(const SoundSettings& settings,
                               std::uint8_t (&bytes)[CONFIG_FILE_BYTES])
{
    const std::uint16_t words[CONFIG_FILE_BYTES / 2] = {
        settings.device, settings.port, settings.irq_level, settings.dma_channel, 0};
    for (std::size_t i = 0; i < CONFIG_FILE_BYTES / 2; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
}

// Writes MSE.CFG (or another name) whole, replacing a regular file already there. On false,
// *error names the file and the reason, and the old file is as it was.
inline bool write_config_file(const std::string& path, const SoundSettings& settings,
                              std::string* error)
{
    std::uint8_t bytes[CONFIG_FILE_BYTES];
    config_file_encode(settings, bytes);
    return output_file_write(path, bytes, sizeof bytes, true, error);
}
