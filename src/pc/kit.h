// kit.h - the sound kit inside the machine: its operations as a record, and the kit over libxmp.
#pragma once

#include "pc/pc.h"

#include <cstdint>

// The operations the intro calls through pc.h, as one record, so that a test can put a
// recording kit in place of the real one.
struct SoundKit {
    std::uint16_t (*load_driver)(const char* file_name, std::uint32_t offset,
                                 std::uint8_t mixing_rate_khz, std::uint16_t buffer_bytes,
                                 std::uint16_t* base_port, std::uint8_t* irq_level,
                                 std::uint8_t* dma_channel);
    std::uint16_t (*ems_present)();
    void (*load_module)(int handle, std::uint32_t offset, std::uint16_t* flags,
                        ModuleHeader* header);
    std::uint16_t (*start_output)(std::uint8_t channels, std::uint8_t setting);
    void (*start_playback)();
    void (*stop_playback)();
    void (*stop_output)();
    void (*unload_module)();
    void (*free_driver)();
};

// The real kit, over libxmp (kit_xmp.cpp).
extern const SoundKit XMP_SOUND_KIT;

// Mixes the next frames of what plays: stereo 16-bit at AUDIO_RATE_HZ, silence when nothing
// plays. Safe to call from a host's audio thread while the intro calls the kit.
void xmp_kit_mix(std::int16_t* stereo, std::uint32_t frames);
