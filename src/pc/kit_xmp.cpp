// kit_xmp.cpp - placeholder until the kit over libxmp lands: no device answers.
#include "pc/kit.h"

#include <cstring>

static std::uint16_t no_driver(const char*, std::uint32_t, std::uint8_t, std::uint16_t,
                               std::uint16_t*, std::uint8_t*, std::uint8_t*)
{
    return 6;
}
static std::uint16_t no_ems() { return 0; }
static void no_module(int, std::uint32_t, std::uint16_t* flags, ModuleHeader*) { *flags = 1; }
static std::uint16_t no_output(std::uint8_t, std::uint8_t) { return 0; }
static void nothing() {}

const SoundKit XMP_SOUND_KIT = {no_driver, no_ems,  no_module, no_output, nothing,
                                nothing,   nothing, nothing,   nothing};

void xmp_kit_mix(std::int16_t* stereo, std::uint32_t frames)
{
    std::memset(stereo, 0, frames * 2 * sizeof(std::int16_t));
}
