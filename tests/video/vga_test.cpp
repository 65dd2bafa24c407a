// vga_test.cpp - mode switches, tick delays, DAC writes and retrace waits on the machine.
#include "video/vga.h"

#include "pc/host.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The VGA's 70 Hz mode: 800 dots of 25.175 MHz a line, 449 lines a refresh, the retrace
// bit set during lines 412 and 413. The timer: 65536 pulses of 1193182 Hz a tick.
constexpr double LINE_NS = 800 / 25.175e6 * 1e9;
constexpr double REFRESH_NS = 449 * LINE_NS;
constexpr double RETRACE_START_NS = 412 * LINE_NS;
constexpr double TICK_NS = 65536 / 1193182.0 * 1e9;
constexpr double TOLERANCE_NS = 1000;

class VgaTest : public ::testing::Test {
protected:
    void SetUp() override { pc_test_reset(); }
};

TEST_F(VgaTest, SetVideoModeUsesTheLowByte)
{
    set_video_mode(0x0113);
    EXPECT_EQ(pc_test_video_mode(), 0x13);
    set_video_mode(TEXT_MODE);
    EXPECT_EQ(pc_test_video_mode(), 3);
}

struct DacCase {
    const char* name;
    std::uint16_t index;
    RgbColor color;
    std::uint8_t port_index;   // what reaches port 3C8h
    std::uint8_t dac[3];       // what the DAC keeps: the low six bits
};

constexpr DacCase DAC_CASES[] = {
    {"plain entry", 17, {1, 2, 63}, 17, {1, 2, 63}},
    {"index 256 is entry 0", 256, {10, 20, 30}, 0, {10, 20, 30}},
    {"index FFFFh is entry 255", 0xFFFF, {5, 6, 7}, 255, {5, 6, 7}},
    {"components above 63 go out whole", 3, {64, 0xFF, 0x7F}, 3, {0, 63, 63}},
};

TEST_F(VgaTest, SetDacEntryWritesMaskIndexAndThreeComponentsInOrder)
{
    for (const DacCase& c : DAC_CASES) {
        SCOPED_TRACE(c.name);
        pc_test_reset();
        set_dac_entry(c.index, c.color);
        const std::vector<PortWrite>& writes = pc_test_port_writes();
        const PortWrite expected[] = {
            {0x3C6, 0xFF}, {0x3C8, c.port_index}, {0x3C9, c.color.red},
            {0x3C9, c.color.green}, {0x3C9, c.color.blue},
        };
        ASSERT_EQ(writes.size(), std::size(expected));
        for (std::size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].port, expected[i].port) << "write " << i;
            EXPECT_EQ(writes[i].value, expected[i].value) << "write " << i;
        }
        const std::uint8_t* entry = pc_test_dac() + c.port_index * 3;
        EXPECT_EQ(entry[0], c.dac[0]);
        EXPECT_EQ(entry[1], c.dac[1]);
        EXPECT_EQ(entry[2], c.dac[2]);
        EXPECT_EQ(pc_test_pixel_mask(), 0xFF);
    }
}

TEST_F(VgaTest, DacIndexAdvancesAfterEachEntry)
{
    // Three more data bytes after an entry fill the next one; entry 255 wraps to 0.
    set_dac_entry(255, {1, 2, 3});
    pc_port_out(0x3C9, 4);
    pc_port_out(0x3C9, 5);
    pc_port_out(0x3C9, 6);
    const std::uint8_t* dac = pc_test_dac();
    EXPECT_EQ(dac[255 * 3 + 2], 3);
    EXPECT_EQ(dac[0], 4);
    EXPECT_EQ(dac[1], 5);
    EXPECT_EQ(dac[2], 6);
}

TEST_F(VgaTest, WaitForRetraceReturnsAtTheStartOfAWholeRetrace)
{
    wait_for_retrace();
    EXPECT_NEAR(pc_time_ns(), RETRACE_START_NS, TOLERANCE_NS) << "the first retrace from t = 0";
    // Called again right at that start, the retrace under way must pass first.
    wait_for_retrace();
    EXPECT_NEAR(pc_time_ns(), RETRACE_START_NS + REFRESH_NS, TOLERANCE_NS);

    pc_test_reset();
    pc_test_advance_ns(static_cast<std::int64_t>(413 * LINE_NS));  // inside the retrace
    wait_for_retrace();
    EXPECT_NEAR(pc_time_ns(), RETRACE_START_NS + REFRESH_NS, TOLERANCE_NS);
}

struct DelayCase {
    const char* name;
    std::uint32_t start_ticks;  // the BIOS count when the wait begins
    std::int16_t ticks;
    double expected_ticks;      // how long the wait lasts
};

// The count is set at t = 0, a tick boundary, so a wait ends on a whole number of ticks.
constexpr DelayCase DELAY_CASES[] = {
    {"zero returns at once", 100, 0, 0},
    {"negative returns at once", 100, -5, 0},
    {"a plain wait", 100, 60, 60},
    {"across the low word's carry", 0xFFF0, 32, 32},
    {"the reset at midnight counts as the jump back", 0x1800B0 - 5, 100, 5},
    {"a short jump back, then counting up to start + n", 0x1800B0 - 5, 200, 5 + 0xAB + 200},
    {"the longest wait", 0, 32767, 32767},
};

TEST_F(VgaTest, DelayTicksWaitsForTheLowWordToMoveByAtLeastN)
{
    for (const DelayCase& c : DELAY_CASES) {
        SCOPED_TRACE(c.name);
        pc_test_reset();
        pc_test_set_ticks(c.start_ticks);
        delay_ticks(c.ticks);
        EXPECT_NEAR(pc_time_ns(), c.expected_ticks * TICK_NS, TOLERANCE_NS);
    }
}
