// kit_fuzz.cpp - any file as a module through the kit over libxmp: loaded and, when the kit
// takes it, played and mixed until its song comes round to its loop, the kit gives up on it, or
// a bound of player ticks is reached (a module libxmp never finishes mixing shows as a
// timeout), then let go.
#include "fuzz/fuzz_folder.h"
#include "kit/kit_driver_file.h"
#include "kit/kit_xmp.h"
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <cstddef>
#include <cstdint>

// Nobody listens, and the player takes the same ticks at any rate: libxmp's lowest rate makes
// each tick's sound an eleventh as long to mix as at the device's 45 kHz.
constexpr int FUZZ_MIXING_RATE_HZ = 4000;
// A few ticks at a time, and never less than one: libxmp's longest tick (20 beats a minute)
// is 1000 frames at 4000 Hz.
constexpr std::uint32_t MIX_FRAMES = 2048;
// About ten orders of 64 rows at the usual speed of 6: what a song the fuzzer makes reaches its
// loop in, while a long song is cut there (mixing all of it would make fuzzing crawl).
constexpr std::uint32_t MOST_TICKS = 4096;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_enter_folder();
    std::uint8_t driver[DRIVER_HEADER_BYTES];
    driver_header_encode(5, driver);
    fuzz_write_file("SB16.MSE", driver, sizeof driver);
    kit_xmp_set_mixing_rate(FUZZ_MIXING_RATE_HZ);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_write_file("fuzz.mod", data, size);
    pc_test_reset(nullptr, &XMP_SOUND_KIT);
    std::uint16_t port = KIT_DETECT_PORT;
    std::uint8_t irq_level = KIT_DETECT_LINE;
    std::uint8_t dma_channel = KIT_DETECT_LINE;
    if (kit_load_driver("SB16.MSE", 0, 45, 4096, &port, &irq_level, &dma_channel) != 0) {
        std::abort();
    }
    const int handle = pc_file_open("fuzz.mod");
    std::uint16_t flags = 0;
    ModuleHeader header;
    kit_load_module(handle, 0, &flags, &header);
    pc_file_close(handle);
    if (flags == 0) {
        kit_start_output(8, 0);
        kit_start_playback();
        std::int16_t sound[2 * MIX_FRAMES];
        for (;;) {
            const std::uint32_t ticks_before = kit_xmp_progress().ticks;
            pc_audio_render(sound, MIX_FRAMES);
            const KitXmpProgress progress = kit_xmp_progress();
            if (progress.loops > 0 || progress.stuck || progress.ticks >= MOST_TICKS ||
                progress.ticks == ticks_before) {
                break;
            }
        }
    }
    kit_stop_playback();
    kit_stop_output();
    kit_unload_module();
    kit_free_driver();
    return 0;
}
