// kit_xmp.h - the sound kit over libxmp, which the program hands to the machine at power-on.
#pragma once

#include "pc/kit.h"

extern const SoundKit XMP_SOUND_KIT;
