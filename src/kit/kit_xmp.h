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
