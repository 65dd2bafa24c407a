// music.h - starting the background music before the show and stopping it afterwards.
#pragma once

#include <cstdint>

// MSE.CFG, written by the setup utility: five 16-bit little-endian words.
struct SoundConfig {
    std::uint16_t device;       // 0 = no sound; 1..6 = DRIVER_FILES[device - 1]
    std::uint16_t base_port;    // all 16 bits go to the kit, which may write them back
    std::uint16_t irq_level;    // only the low byte goes to the kit and may come back
    std::uint16_t dma_channel;  // likewise
    std::uint16_t reserved;
};

constexpr int DRIVER_FILE_COUNT = 6;
constexpr const char* DRIVER_FILES[DRIVER_FILE_COUNT] = {
    "GUS.MSE", "SB1X.MSE", "SB2X.MSE", "SBPRO.MSE", "SB16.MSE", "PAS.MSE",
};
constexpr const char* MODULE_FILE = "lumacor.gdm";
constexpr std::uint16_t LOAD_FLAG_EMS = 0x0001;  // kit_load_module: keep samples in EMS
constexpr std::uint8_t CHANNEL_NOT_USED = 255;   // a ModuleHeader channel_map entry

// False once MSE.CFG has named no sound device; demo_main then skips music_stop.
extern bool music_enabled;

// Prints the start-up report and starts the music. Ends the program (status 1) when MSE.CFG
// or the module file is missing; any other failure prints one line and leaves it silent.
void music_start();
void music_stop();  // stops and releases whatever music_start got to
