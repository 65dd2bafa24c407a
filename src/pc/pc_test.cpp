// pc_test.cpp - the machine's controls for tests, and the records they ask for.
#include "pc/pc_test.h"

#include "pc/machine_parts.h"

static std::vector<PortWrite> port_writes;
static std::string console_text;

static void record_port_write(std::uint16_t port, std::uint8_t value)
{
    port_writes.push_back(PortWrite{port, value});
}

static void record_console_text(const char* text, std::size_t count)
{
    console_text.append(text, count);
}

static const MachineRecorder TEST_RECORDER = {record_port_write, record_console_text};

void pc_test_reset(const Host* host, const SoundKit* kit)
{
    Host fresh = host != nullptr ? *host : Host{};
    fresh.real_time = false;
    pc_power_on(fresh, kit);
    port_writes.clear();
    console_text.clear();
    machine_recorder = &TEST_RECORDER;
}

void pc_test_set_ticks(std::uint32_t ticks)
{
    if (ticks >= TICKS_PER_DAY) pc_fatal("set_ticks: %Xh is past midnight", ticks);
    clock_set_tick_count(ticks);
}

void pc_test_advance_ns(std::int64_t nanoseconds)
{
    if (nanoseconds < 0) pc_fatal("advance: the clock does not go back");
    clock_advance(clock_units_from_ns(nanoseconds));
}

void pc_test_press(std::uint8_t scan_code)
{
    keyboard_controller_raise(scan_code);
}

const std::uint8_t* pc_test_dac()
{
    return vga_dac();
}

std::uint8_t pc_test_pixel_mask()
{
    return vga_pixel_mask();
}

std::uint8_t pc_test_video_mode()
{
    return vga_mode();
}

void pc_test_set_heap_limit(std::uint32_t bytes)
{
    heap_set_limit(bytes);
}

std::uint32_t pc_test_heap_in_use()
{
    return heap_bytes_in_use();
}

void pc_test_set_ems(bool present)
{
    heap_set_ems(present);
}

void pc_test_use_kit(const SoundKit* kit)
{
    sound_use_kit(kit);
}

const std::string& pc_test_console()
{
    return console_text;
}

const std::vector<PortWrite>& pc_test_port_writes()
{
    return port_writes;
}

const std::uint16_t* pc_test_text_screen()
{
    return text_screen_cells();
}
