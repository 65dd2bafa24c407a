// pc_test.h - the machine's controls for tests: a fresh machine, its clock, keys, DAC and heap,
// and the records of what the intro did.
#pragma once

#include "pc/host.h"
#include "pc/kit.h"
#include "pc/pc.h"

#include <cstdint>
#include <string>
#include <vector>

struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
};

// Power on a fresh machine in virtual time with the given host (no output when null) and kit
// (no sound card when null): heap limit back to 640 KiB, no EMS. From here on, until the next
// power-on, every port write and all console text are recorded; a machine powered on
// otherwise records nothing.
void pc_test_reset(const Host* host = nullptr, const SoundKit* kit = nullptr);
void pc_test_set_ticks(std::uint32_t ticks);          // the BIOS count, 0..1800AFh
void pc_test_advance_ns(std::int64_t nanoseconds);    // moves the clock on, as if time passed
void pc_test_press(std::uint8_t scan_code);           // latch at port 60h and raise IRQ 1 now
const std::uint8_t* pc_test_dac();                    // 256 x 3 components as the DAC holds them
std::uint8_t pc_test_pixel_mask();
std::uint8_t pc_test_video_mode();
void pc_test_set_heap_limit(std::uint32_t bytes);
std::uint32_t pc_test_heap_in_use();
void pc_test_set_ems(bool present);
void pc_test_use_kit(const SoundKit* kit);            // nullptr takes the kit out: no sound card
const std::string& pc_test_console();                 // everything printed since reset
const std::vector<PortWrite>& pc_test_port_writes();  // every pc_port_out since reset
const std::uint16_t* pc_test_text_screen();           // 80 x 25 cells, character | attribute << 8
