// kit.h - the sound kit as the machine takes it: the record of its operations, and what the
// machine offers a kit in return.
#pragma once

#include "pc/pc.h"

#include <cstdint>

// The operations the intro calls through pc.h, and the mixing the host asks for, as one
// record. The program hands its kit over at power-on; without one the machine has no sound
// card, and a test may put a recording kit in its place.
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
    // The next frames of what plays: stereo 16-bit at AUDIO_RATE_HZ, silence when nothing
    // plays. Called from a host's audio thread while the intro calls the operations above.
    void (*mix)(std::int16_t* stereo, std::uint32_t frames);
};

// --- what the machine offers a kit ---

bool pc_ems_configured();  // an expanded-memory manager is installed (tests turn it on)

// The sound device, as the kit's driver opens and closes it through the host.
bool pc_audio_open();
void pc_audio_close();
// Virtual-time capture: pushes the sound up to the present, so that a change of what plays
// lands on the exact sample of the machine's clock. Does nothing in real time.
void pc_audio_catch_up();

// The machine is busy for that long (a disk read, say): the clock moves on, and the host
// gets its pictures and its polls meanwhile.
void pc_busy_ns(std::int64_t nanoseconds);
