// clock_test.cpp - the display timing, the BIOS tick count and how virtual time moves on.
#include "recording_host.h"

#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint16_t INPUT_STATUS = 0x3DA;
constexpr std::uint8_t RETRACE_BIT = 0x08;
constexpr std::int64_t LINES_PER_REFRESH = 449;

bool in_retrace()
{
    return (pc_port_in(INPUT_STATUS) & RETRACE_BIT) != 0;
}

// The intro's own wait, written out here so that the test does not lean on the intro.
void wait_for_retrace()
{
    while (in_retrace()) {}
    while (!in_retrace()) {}
}

void wait_ticks(std::uint16_t ticks)
{
    const std::uint16_t start = pc_bios_ticks();
    while (static_cast<std::uint16_t>(pc_bios_ticks() - start) < ticks) {}
}

struct RetraceCase {
    const char* name;
    std::int64_t ns;
    bool retrace;
};

TEST(Clock, RetraceBitIsSetExactlyDuringLines412And413)
{
    const RetraceCase cases[] = {
        {"power-on, line 0", 0, false},
        {"last nanosecond of line 411", line_start_ns_up(412) - 1, false},
        {"first nanosecond of line 412", line_start_ns_up(412), true},
        {"last nanosecond of line 413", line_start_ns_up(414) - 1, true},
        {"first nanosecond of line 414", line_start_ns_up(414), false},
        {"line 448, the last of the refresh", line_start_ns_up(448), false},
        {"refresh 1, line 0", line_start_ns_up(LINES_PER_REFRESH), false},
        {"refresh 1000, line 412", line_start_ns_up(1000 * LINES_PER_REFRESH + 412), true},
        {"refresh 1000, line 414", line_start_ns_up(1000 * LINES_PER_REFRESH + 414), false},
    };
    for (const RetraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        power_on_at_ns(c.ns);
        EXPECT_EQ(in_retrace(), c.retrace);
    }
}

TEST(Clock, RetracesComeAt70Point086HzOverManyRefreshes)
{
    pc_test_reset();
    constexpr std::int64_t REFRESHES = 7009;  // about 100 seconds
    for (std::int64_t i = 0; i < REFRESHES; ++i) wait_for_retrace();
    // Each wait returns at the first nanosecond the bit is set: line 412 of its refresh.
    EXPECT_EQ(pc_time_ns(), line_start_ns_down((REFRESHES - 1) * LINES_PER_REFRESH + 412));
    const double hz = (REFRESHES - 1) / (pc_time_ns() * 1e-9 - 412 * 800 / 25175000.0);
    EXPECT_NEAR(hz, 70.086, 0.0005);
}

TEST(Clock, WaitingDuringARetraceLetsItPassAndReturnsAtTheNextStart)
{
    power_on_at_ns(line_start_ns_up(413));
    ASSERT_TRUE(in_retrace());
    wait_for_retrace();
    EXPECT_EQ(pc_time_ns(), line_start_ns_down(LINES_PER_REFRESH + 412));
}

TEST(Clock, TicksAdvanceAt1193182Over65536PerSecondFromZero)
{
    pc_test_reset();
    EXPECT_EQ(pc_bios_ticks(), 0);
    const std::int64_t ticks = 18 * 3600;  // about an hour
    wait_ticks(static_cast<std::uint16_t>(ticks));
    EXPECT_EQ(pc_time_ns(), tick_start_ns_down(ticks));

    struct TickCase {
        const char* name;
        std::int64_t ns;
        std::uint16_t ticks;
    };
    const TickCase cases[] = {
        {"just before the first tick", tick_start_ns_up(1) - 1, 0},
        {"at the first tick", tick_start_ns_up(1), 1},
        {"one second", 1000000000, 18},
        {"at tick 65536: the low word wraps", tick_start_ns_up(65536), 0},
        {"at tick 65537", tick_start_ns_up(65537), 1},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        power_on_at_ns(c.ns);
        EXPECT_EQ(pc_bios_ticks(), c.ticks);
    }
}

TEST(Clock, TheCountGoesBackToZeroAtMidnight)
{
    pc_test_reset();
    pc_test_set_ticks(0x1800AF);
    EXPECT_EQ(pc_bios_ticks(), 0x00AF);
    wait_ticks(1);
    EXPECT_EQ(pc_bios_ticks(), 0);
    EXPECT_EQ(pc_time_ns(), tick_start_ns_down(1));
}

TEST(Clock, SettingTheCountKeepsTheTimersPhase)
{
    power_on_at_ns(tick_start_ns_up(5) + 1000000);  // a millisecond into tick 5
    pc_test_set_ticks(0xFFFF);
    EXPECT_EQ(pc_bios_ticks(), 0xFFFF);
    wait_ticks(1);
    EXPECT_EQ(pc_time_ns(), tick_start_ns_down(6));
}

TEST(Clock, ABusyLoopEndsAfterAFewReadsAndTheFirstRepeatDoesNotMoveTheClock)
{
    pc_test_reset();
    const std::uint16_t first = pc_bios_ticks();
    const std::int64_t before = pc_time_ns();
    // A wait that starts right after a read sees the same value, at the same time.
    EXPECT_EQ(pc_bios_ticks(), first);
    EXPECT_EQ(pc_time_ns(), before);
    // A loop still reading it is waiting: the clock goes to the next edge.
    EXPECT_EQ(pc_bios_ticks(), first + 1);
    EXPECT_EQ(pc_time_ns(), tick_start_ns_down(1));

    pc_test_reset();
    int reads = 0;
    while (!in_retrace()) ++reads;
    EXPECT_LE(reads, 3);
    EXPECT_EQ(pc_time_ns(), line_start_ns_down(412));
}

TEST(Clock, BackToBackWaitsTakeExactlyTheirTicks)
{
    pc_test_reset();
    for (int i = 0; i < 5; ++i) wait_ticks(3);
    EXPECT_EQ(pc_time_ns(), tick_start_ns_down(15));

    pc_test_reset();
    for (int i = 0; i < 5; ++i) wait_for_retrace();
    EXPECT_EQ(pc_time_ns(), line_start_ns_down(4 * LINES_PER_REFRESH + 412));
}

TEST(Clock, TicksAndRetracesInterleaveWithoutSkippingEitherEdge)
{
    // A frame loop that checks the tick count between retraces must not be pushed to a tick
    // edge: each tick read after a retrace sees the time the retrace left.
    pc_test_reset();
    for (int frame = 0; frame < 100; ++frame) {
        wait_for_retrace();
        pc_bios_ticks();
        pc_bios_ticks();
    }
    EXPECT_EQ(pc_time_ns(), line_start_ns_down(99 * LINES_PER_REFRESH + 412));
}

TEST(Clock, SwitchingToVirtualTimeContinuesFromThePresent)
{
    Host host{};
    host.real_time = true;
    pc_power_on(host, nullptr);
    const std::int64_t start = pc_time_ns();
    pc_host_switch_to_virtual_time();
    // A day's worth of waiting in virtual time passes at once.
    wait_ticks(1000);
    EXPECT_GE(pc_time_ns(), start + tick_start_ns_down(999));
    pc_test_reset();
}

TEST(Clock, MachineTimeHoldsMoreThanADay)
{
    power_on_at_ns(2LL * 24 * 3600 * 1000000000);
    pc_test_set_ticks(0);
    wait_ticks(1);
    EXPECT_EQ(pc_bios_ticks(), 1);
    EXPECT_GT(pc_time_ns(), 0);
}

}  // namespace
