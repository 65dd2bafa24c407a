// kit_driver_file.h - the sound kit's driver files (*.MSE): the six devices and the file header.
#pragma once

#include <cstdint>
#include <cstring>

// A driver file is one header of DRIVER_HEADER_BYTES, numbers little-endian:
//
//   0..15   DRIVER_IDENTIFICATION
//   16      DRIVER_FORMAT_VERSION
//   17      device number, 1..6 (entry number - 1 of KIT_DEVICES)
//   18..19  the I/O port the device answers at
//   20      its IRQ level
//   21      its DMA channel
//   22..53  the device's name, padded with zero bytes
//   54..63  zero
//
// The port, IRQ and DMA are what the card is set to: the kit hands them back for any setting
// that the configuration leaves to be detected (KIT_DETECT_PORT, KIT_DETECT_LINE).
constexpr std::uint32_t DRIVER_HEADER_BYTES = 64;
constexpr std::uint32_t DRIVER_ID_BYTES = 16;
constexpr char DRIVER_IDENTIFICATION[DRIVER_ID_BYTES + 1] = "TAVREL.MSE\r\n\x1A\0\0";
constexpr std::uint8_t DRIVER_FORMAT_VERSION = 1;
constexpr std::uint32_t DRIVER_NAME_BYTES = 32;
constexpr int KIT_DEVICE_COUNT = 6;

constexpr std::uint16_t KIT_DETECT_PORT = 0xFFFF;  // "find the port yourself"
constexpr std::uint8_t KIT_DETECT_LINE = 0xFF;     // the same for an IRQ level or DMA channel

struct KitDevice {
    const char* driver_file;  // as the configuration's device number names it
    const char* name;         // what the setup menu shows, at most 32 bytes
    const char* keyword;      // the setup program's --device word
    std::uint16_t port;       // the card's usual settings, written into its driver file
    std::uint8_t irq_level;
    std::uint8_t dma_channel;
};

// Indexed by device number - 1.
constexpr KitDevice KIT_DEVICES[KIT_DEVICE_COUNT] = {
    {"GUS.MSE", "GUS", "gus", 0x240, 11, 1},
    {"SB1X.MSE", "Sound Blaster 1.x", "sb1x", 0x220, 7, 1},
    {"SB2X.MSE", "Sound Blaster 2.x", "sb2x", 0x220, 5, 1},
    {"SBPRO.MSE", "Sound Blaster Pro", "sbpro", 0x220, 5, 1},
    {"SB16.MSE", "Sound Blaster 16", "sb16", 0x220, 5, 1},
    {"PAS.MSE", "PAS", "pas", 0x388, 10, 3},
};

// What a driver file's header says.
struct DriverInfo {
    std::uint8_t device;  // 1..6
    std::uint16_t port;
    std::uint8_t irq_level;
    std::uint8_t dma_channel;
    char name[DRIVER_NAME_BYTES + 1];  // always zero-terminated
};

// The header of device `device` (1..6) into `bytes`.
inline void driver_header_encode(int device, std::uint8_t (&bytes)[DRIVER_HEADER_BYTES])
{
    const KitDevice& kit_device = KIT_DEVICES[device - 1];
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, DRIVER_IDENTIFICATION, DRIVER_ID_BYTES);
    bytes[16] = DRIVER_FORMAT_VERSION;
    bytes[17] = static_cast<std::uint8_t>(device);
    bytes[18] = static_cast<std::uint8_t>(kit_device.port & 0xFF);
    bytes[19] = static_cast<std::uint8_t>(kit_device.port >> 8);
    bytes[20] = kit_device.irq_level;
    bytes[21] = kit_device.dma_channel;
    std::memcpy(bytes + 22, kit_device.name, std::strlen(kit_device.name));
}

// False when the bytes are not a driver header of this kit: wrong identification, another
// format version, or a device number outside 1..6.
inline bool driver_header_decode(const std::uint8_t (&bytes)[DRIVER_HEADER_BYTES],
                                 DriverInfo& info)
{
    if (std::memcmp(bytes, DRIVER_IDENTIFICATION, DRIVER_ID_BYTES) != 0) return false;
    if (bytes[16] != DRIVER_FORMAT_VERSION) return false;
    if (bytes[17] < 1 || bytes[17] > KIT_DEVICE_COUNT) return false;
    info.device = bytes[17];
    info.port = static_cast<std::uint16_t>(bytes[18] | bytes[19] << 8);
    info.irq_level = bytes[20];
    info.dma_channel = bytes[21];
    std::memcpy(info.name, bytes + 22, DRIVER_NAME_BYTES);
    info.name[DRIVER_NAME_BYTES] = '\0';
    return true;
}
