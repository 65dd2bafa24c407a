// kit_xmp.h - the sound kit over libxmp, which the program hands to the machine at power-on.
#pragma once

#include "pc/kit.h"

#include <cstdint>

extern const SoundKit XMP_SOUND_KIT;

// How far the loaded module has played: the player's ticks since it started, and how often the
// song has come round to its loop. For tests and fuzzing, which mix until the loop.
struct KitXmpProgress {
    std::uint32_t ticks = 0;
    int loops = 0;
    bool stuck = false;  // mixing gave up on the module
};
KitXmpProgress kit_xmp_progress();

// For fuzzing, where nobody listens: libxmp mixes at this rate from the player's next start,
// AUDIO_RATE_HZ unless told (libxmp takes 4000 to 49170 Hz). The player goes through the same
// ticks at any rate, so kit_xmp_progress does not change; only the sound, which then no longer
// fits the sound device, is cheaper to make.
void kit_xmp_set_mixing_rate(int hz);
