// music_fuzz.cpp - MSE.CFG and a driver file through music_start, a little mixing and
// music_stop, over the real kit. The input: one byte giving MSE.CFG's length (0..16, modulo
// 17), MSE.CFG, then the driver file that the configuration's device names.
#include "fuzz/fuzz_folder.h"
#include "kit/kit_xmp.h"
#include "music/music.h"
#include "music/tiny_gdm.h"
#include "pc/pc_test.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr std::size_t LONGEST_CONFIG = 16;
constexpr std::uint32_t MIX_FRAMES = 1024;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_enter_folder();
    const std::vector<std::uint8_t> module = tiny_gdm("Lumacor", 4);
    fuzz_write_file(MODULE_FILE, module.data(), module.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    std::size_t config_bytes = data[0] % (LONGEST_CONFIG + 1);
    if (config_bytes > size - 1) config_bytes = size - 1;
    const std::uint8_t* config = data + 1;
    fuzz_write_file("MSE.CFG", config, config_bytes);
    for (const char* driver : DRIVER_FILES) std::remove(driver);
    const int device = config_bytes >= 2 ? config[0] | config[1] << 8 : 0;
    if (device >= 1 && device <= DRIVER_FILE_COUNT) {
        fuzz_write_file(DRIVER_FILES[device - 1], config + config_bytes,
                        size - 1 - config_bytes);
    }

    pc_test_reset(nullptr, &XMP_SOUND_KIT);
    music_enabled = true;  // as a fresh start of the program has it
    music_start();
    std::int16_t sound[2 * MIX_FRAMES];
    pc_audio_render(sound, MIX_FRAMES);
    pc_audio_render(sound, MIX_FRAMES);
    if (music_enabled) music_stop();
    return 0;
}
