// machine_parts.h - what each part of the machine offers the others: the host, the clock, VGA,
// text screen, keyboard controller, heap, sound, the records a test asks for, and the power-on
// of each part. Only the machine's own sources include it.
#pragma once

#include "pc/host.h"
#include "pc/kit.h"
#include "pc/vga_timing.h"

#include <cstddef>
#include <cstdint>

// --- the host and stopping (machine.cpp, console.cpp) ---

const Host& pc_host();

// The intro did something the machine does not model: say so and stop.
[[noreturn]] void pc_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- clock (clock.cpp) ---

// Its units, and the VGA's timing in them, are in pc/vga_timing.h.
constexpr std::int64_t TICK_UNITS = 12587500 * std::int64_t{65536};  // 65536 / 1193182 s
constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0;  // the BIOS resets the count there
constexpr std::int64_t DAY_UNITS = TICK_UNITS * TICKS_PER_DAY;

static_assert(CLOCK_UNITS_PER_SECOND % 1193182 == 0, "a timer pulse is whole units");
static_assert(CLOCK_UNITS_PER_SECOND / 1193182 * 65536 == TICK_UNITS, "tick length");

// a * b / c rounded down (or up), for a >= 0, b > 0, c > 0 and (c - 1) * b within an int64.
std::int64_t clock_mul_div(std::int64_t a, std::int64_t b, std::int64_t c);
std::int64_t clock_mul_div_up(std::int64_t a, std::int64_t b, std::int64_t c);
std::int64_t clock_units_from_ns(std::int64_t ns);  // rounded down
std::int64_t clock_ns_from_units(std::int64_t units);  // rounded down
std::int64_t clock_ns_from_units_up(std::int64_t units);

void clock_power_on(bool real_time);
bool clock_real_time();
std::int64_t clock_now();  // applies a switch to virtual time asked for since the last read
// Virtual time: jumps there. Real time: sleeps until the wall clock is there.
void clock_wait_until(std::int64_t time);
void clock_request_virtual_time();  // safe from any thread
void clock_switch_to_real_time();   // the wall clock goes on from the present machine time
void clock_hold(bool held);         // real time: the time held does not count
void clock_advance(std::int64_t units);  // virtual time only

bool clock_in_retrace(std::int64_t time);
std::int64_t clock_next_retrace_edge(std::int64_t time);  // the next change of the bit
std::uint32_t clock_tick_count(std::int64_t time);      // 0 .. TICKS_PER_DAY - 1
std::int64_t clock_next_tick(std::int64_t time);
void clock_set_tick_count(std::uint32_t ticks);  // keeps the timer's phase
std::int64_t clock_picture_time(std::uint64_t number);

// --- VGA (vga.cpp) ---

constexpr std::uint8_t MODE_TEXT = 0x03;
constexpr std::uint8_t MODE_GRAPHICS = 0x13;
constexpr int DAC_BYTES = 256 * 3;

void vga_power_on();
std::uint8_t vga_mode();
const std::uint8_t* vga_dac();
std::uint8_t vga_pixel_mask();
std::uint8_t vga_status(std::int64_t time);  // port 3DAh
bool vga_port_out(std::uint16_t port, std::uint8_t value);  // false: not a VGA port

// --- text screen (text_screen.cpp) ---

constexpr int TEXT_CELLS = TEXT_COLUMNS * TEXT_ROWS;
constexpr std::uint8_t TEXT_ATTRIBUTE = 0x07;  // light grey on black

void text_screen_clear();  // spaces in TEXT_ATTRIBUTE, cursor top left
void text_screen_write(const char* bytes, std::size_t count);  // as the BIOS teletype
const std::uint16_t* text_screen_cells();
int text_screen_cursor_column();
int text_screen_cursor_row();

// --- keyboard controller and interrupts (keyboard_controller.cpp) ---

void keyboard_controller_power_on();
bool keyboard_controller_port_in(std::uint16_t port, std::uint8_t& value);  // false: not its
bool keyboard_controller_port_out(std::uint16_t port, std::uint8_t value);
void keyboard_controller_raise(std::uint8_t scan_code);  // latch, then IRQ 1 through vector 9
void keyboard_controller_deliver_queued();  // the keys pc_host_key queued, one at a time

// --- far heap (heap.cpp) ---

void heap_set_limit(std::uint32_t bytes);
std::uint32_t heap_bytes_in_use();
void heap_set_ems(bool present);

// --- sound (sound.cpp) ---

void sound_use_kit(const SoundKit* kit);  // null: no sound card, the machine's null kit
void sound_push_until(std::int64_t time);  // virtual-time capture: every frame before time
void sound_skip_until(std::int64_t time);  // those frames were pulled in real time

// --- running a program (machine.cpp) ---

bool machine_running_program();  // inside pc_run
[[noreturn]] void machine_end_program(int status);  // back out of pc_run with the status

// --- what a test records (pc_test.cpp) ---

// Null from power-on, so a machine records nothing; a test that asks for records sets it,
// and the parts then report every port write and all console text.
struct MachineRecorder {
    void (*port_written)(std::uint16_t port, std::uint8_t value);
    void (*console_printed)(const char* text, std::size_t count);
};
extern const MachineRecorder* machine_recorder;

// --- the rest, at power-on ---

void dos_power_on();
void heap_power_on();
void sound_power_on(const SoundKit* kit);

// --- what a program held, let go when it ends or the machine is reset ---

void dos_release_program();    // every file and stream still open
void heap_release_program();   // every block of the present power-on
void sound_release_program();  // playback, output, module and driver
void console_release_program();
