// vga_timing.h - the VGA's timing in whole numbers, the one source for the machine, the hosts
// and the benchmarks: when each refresh's picture is taken, and which refresh a time falls to.
#pragma once

#include <cstdint>

// One clock unit is 1 / 15019178425000 s: the least common multiple of the VGA's dot clock
// (25.175 MHz) and the timer's input (1193182 Hz), so that a dot, a line, a refresh and a
// BIOS tick are all whole numbers of units. An int64 holds about seven days.
constexpr std::int64_t CLOCK_UNITS_PER_SECOND = 15019178425000;
constexpr std::int64_t VGA_DOT_CLOCK_HZ = 25175000;
constexpr std::int64_t DOT_UNITS = 596591;  // 1 / 25.175 MHz
constexpr int DOTS_PER_LINE = 800;
constexpr int LINES_PER_REFRESH = 449;
constexpr std::int64_t LINE_UNITS = DOT_UNITS * DOTS_PER_LINE;
constexpr std::int64_t REFRESH_UNITS = LINE_UNITS * LINES_PER_REFRESH;
constexpr int RETRACE_FIRST_LINE = 412;
constexpr int RETRACE_END_LINE = 414;  // the retrace covers lines 412 and 413
// The picture a host gets is taken at the end of the retrace's last line.
constexpr std::int64_t PICTURE_OFFSET_UNITS = LINE_UNITS * RETRACE_END_LINE;
// A nanosecond is 600767137 / 40000 units.
constexpr std::int64_t UNITS_PER_NS_NUMERATOR = 600767137;
constexpr std::int64_t UNITS_PER_NS_DENOMINATOR = 40000;
// The refresh rate, exactly: the dot clock over 800 x 449 dots, about 70.086 a second.
constexpr std::uint32_t VGA_REFRESH_RATE_NUMERATOR = 25175000;
constexpr std::uint32_t VGA_REFRESH_RATE_DENOMINATOR = 359200;

static_assert(CLOCK_UNITS_PER_SECOND % VGA_DOT_CLOCK_HZ == 0, "a dot is whole units");
static_assert(CLOCK_UNITS_PER_SECOND / VGA_DOT_CLOCK_HZ == DOT_UNITS, "dot length");
static_assert(CLOCK_UNITS_PER_SECOND / UNITS_PER_NS_NUMERATOR * UNITS_PER_NS_DENOMINATOR ==
                  1000000000,
              "units per nanosecond");
static_assert(VGA_REFRESH_RATE_DENOMINATOR == DOTS_PER_LINE * LINES_PER_REFRESH, "refresh rate");

// a * b / c rounded down (or up), for a >= 0, b > 0, c > 0 and (c - 1) * b within an int64.
constexpr std::int64_t vga_mul_div(std::int64_t a, std::int64_t b, std::int64_t c)
{
    return a / c * b + a % c * b / c;
}

constexpr std::int64_t vga_mul_div_up(std::int64_t a, std::int64_t b, std::int64_t c)
{
    return a / c * b + (a % c * b + c - 1) / c;
}

// The machine's time of refresh `number`'s picture, in nanoseconds rounded down, as a host's
// RefreshPicture gives it.
constexpr std::int64_t vga_picture_time_ns(std::uint64_t number)
{
    const std::int64_t units = static_cast<std::int64_t>(number) * REFRESH_UNITS +
                               PICTURE_OFFSET_UNITS;
    return vga_mul_div(units, UNITS_PER_NS_DENOMINATOR, UNITS_PER_NS_NUMERATOR);
}

// The first refresh whose picture time is at or after time_ns (time_ns >= 0).
constexpr std::uint64_t vga_first_refresh_at(std::int64_t time_ns)
{
    // The picture time rounded down reaches time_ns exactly when the units reach these.
    const std::int64_t units = vga_mul_div_up(time_ns, UNITS_PER_NS_NUMERATOR,
                                              UNITS_PER_NS_DENOMINATOR);
    if (units <= PICTURE_OFFSET_UNITS) return 0;
    return static_cast<std::uint64_t>((units - PICTURE_OFFSET_UNITS + REFRESH_UNITS - 1) /
                                      REFRESH_UNITS);
}

// How many refreshes come in `seconds`, to the nearest whole one (5 s: 350).
constexpr std::uint64_t vga_refreshes_in_seconds(std::uint64_t seconds)
{
    return (seconds * VGA_REFRESH_RATE_NUMERATOR * 2 + VGA_REFRESH_RATE_DENOMINATOR) /
           (2 * VGA_REFRESH_RATE_DENOMINATOR);
}
