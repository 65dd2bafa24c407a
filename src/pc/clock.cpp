// clock.cpp - the machine's one clock: display lines, BIOS ticks, real and virtual time.
#include "pc/machine_parts.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

static bool real_time = false;
static std::atomic<bool> virtual_time_requested{false};
static std::int64_t now_units = 0;
static std::chrono::steady_clock::time_point real_origin;  // time 0 in real time
static bool held = false;
static std::chrono::steady_clock::time_point held_since;
// Where in the BIOS's day time 0 fell, in units since midnight; the count is derived from it.
static std::int64_t day_offset_units = 0;

std::int64_t clock_mul_div(std::int64_t a, std::int64_t b, std::int64_t c)
{
    return vga_mul_div(a, b, c);
}

std::int64_t clock_mul_div_up(std::int64_t a, std::int64_t b, std::int64_t c)
{
    return vga_mul_div_up(a, b, c);
}

std::int64_t clock_units_from_ns(std::int64_t ns)
{
    return clock_mul_div(ns, UNITS_PER_NS_NUMERATOR, UNITS_PER_NS_DENOMINATOR);
}

std::int64_t clock_ns_from_units(std::int64_t units)
{
    return clock_mul_div(units, UNITS_PER_NS_DENOMINATOR, UNITS_PER_NS_NUMERATOR);
}

std::int64_t clock_ns_from_units_up(std::int64_t units)
{
    return clock_mul_div_up(units, UNITS_PER_NS_DENOMINATOR, UNITS_PER_NS_NUMERATOR);
}

static std::int64_t wall_units()
{
    const auto elapsed = (held ? held_since : std::chrono::steady_clock::now()) - real_origin;
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    return clock_units_from_ns(ns < 0 ? 0 : ns);
}

static std::int64_t units_since_midnight()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t epoch_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const std::time_t seconds = static_cast<std::time_t>(epoch_ns / 1000000000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    const std::int64_t second_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const std::int64_t ns = second_of_day * 1000000000 + epoch_ns % 1000000000;
    return clock_units_from_ns(ns) % DAY_UNITS;
}

void clock_power_on(bool real)
{
    real_time = real;
    held = false;
    virtual_time_requested = false;
    now_units = 0;
    real_origin = std::chrono::steady_clock::now();
    day_offset_units = real ? units_since_midnight() : 0;
}

bool clock_real_time()
{
    return real_time;
}

std::int64_t clock_now()
{
    if (real_time) {
        const std::int64_t wall = wall_units();
        if (wall > now_units) now_units = wall;
        if (virtual_time_requested.exchange(false)) {
            // The host pulled the sound so far; a capture from here on starts now.
            real_time = false;
            sound_skip_until(now_units);
        }
    }
    return now_units;
}

void clock_wait_until(std::int64_t time)
{
    if (!real_time) {
        if (time > now_units) now_units = time;
        return;
    }
    std::this_thread::sleep_until(real_origin +
                                  std::chrono::nanoseconds(clock_ns_from_units_up(time)));
    clock_now();
}

void clock_request_virtual_time()
{
    virtual_time_requested = true;
}

void clock_switch_to_real_time()
{
    if (real_time) return;
    real_time = true;
    held = false;
    real_origin = std::chrono::steady_clock::now() -
                  std::chrono::nanoseconds(clock_ns_from_units(now_units));
}

void clock_hold(bool hold)
{
    if (hold == held) return;
    const auto now = std::chrono::steady_clock::now();
    if (hold) {
        held_since = now;
    } else {
        real_origin += now - held_since;
    }
    held = hold;
}

void clock_advance(std::int64_t units)
{
    if (real_time) pc_fatal("clock: time can only be moved on in virtual time");
    if (units > 0) now_units += units;
}

// --- display ---

bool clock_in_retrace(std::int64_t time)
{
    const std::int64_t line = time % REFRESH_UNITS / LINE_UNITS;
    return line >= RETRACE_FIRST_LINE && line < RETRACE_END_LINE;
}

std::int64_t clock_next_retrace_edge(std::int64_t time)
{
    const std::int64_t refresh_start = time - time % REFRESH_UNITS;
    const std::int64_t position = time % REFRESH_UNITS;
    if (position < RETRACE_FIRST_LINE * LINE_UNITS) {
        return refresh_start + RETRACE_FIRST_LINE * LINE_UNITS;
    }
    if (position < RETRACE_END_LINE * LINE_UNITS) {
        return refresh_start + RETRACE_END_LINE * LINE_UNITS;
    }
    return refresh_start + REFRESH_UNITS + RETRACE_FIRST_LINE * LINE_UNITS;
}

std::int64_t clock_picture_time(std::uint64_t number)
{
    return static_cast<std::int64_t>(number) * REFRESH_UNITS + PICTURE_OFFSET_UNITS;
}

// --- BIOS ticks ---

static std::int64_t day_position(std::int64_t time)
{
    return (day_offset_units + time % DAY_UNITS) % DAY_UNITS;
}

std::uint32_t clock_tick_count(std::int64_t time)
{
    return static_cast<std::uint32_t>(day_position(time) / TICK_UNITS);
}

std::int64_t clock_next_tick(std::int64_t time)
{
    return time + (TICK_UNITS - day_position(time) % TICK_UNITS);
}

void clock_set_tick_count(std::uint32_t ticks)
{
    const std::int64_t now = clock_now();
    const std::int64_t phase = day_position(now) % TICK_UNITS;
    const std::int64_t wanted = static_cast<std::int64_t>(ticks % TICKS_PER_DAY) * TICK_UNITS;
    day_offset_units = ((wanted + phase - now % DAY_UNITS) % DAY_UNITS + DAY_UNITS) % DAY_UNITS;
}
