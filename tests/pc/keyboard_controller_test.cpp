// keyboard_controller_test.cpp - IRQ 1 through vector 9, the controller's ports, the vectors.
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint16_t KEYBOARD_DATA = 0x60;
constexpr std::uint16_t KEYBOARD_CONTROL = 0x61;
constexpr std::uint16_t PIC_COMMAND = 0x20;

std::vector<std::uint8_t> handled_codes;

void handler_keeping_codes()
{
    handled_codes.push_back(pc_port_in(KEYBOARD_DATA));
    pc_port_out(PIC_COMMAND, 0x20);
}

void other_handler() {}

TEST(KeyboardController, PowerOnRoutineAcknowledgesAndDropsTheKey)
{
    pc_test_reset();
    pc_port_out(KEYBOARD_CONTROL, 0x4C);
    const std::size_t before = pc_test_port_writes().size();
    pc_test_press(0x01);
    const std::vector<PortWrite>& writes = pc_test_port_writes();
    ASSERT_EQ(writes.size(), before + 3);
    // Bit 7 of port 61h pulsed, then the end of the interrupt.
    EXPECT_EQ(writes[before].port, KEYBOARD_CONTROL);
    EXPECT_EQ(writes[before].value, 0xCC);
    EXPECT_EQ(writes[before + 1].port, KEYBOARD_CONTROL);
    EXPECT_EQ(writes[before + 1].value, 0x4C);
    EXPECT_EQ(writes[before + 2].port, PIC_COMMAND);
    EXPECT_EQ(writes[before + 2].value, 0x20);
    EXPECT_EQ(pc_port_in(KEYBOARD_DATA), 0x01);
    EXPECT_EQ(pc_port_in(KEYBOARD_CONTROL), 0x4C);
}

TEST(KeyboardController, Irq1CallsWhateverVector9HoldsOneCodeAtATimeInOrder)
{
    pc_test_reset();
    handled_codes.clear();
    const InterruptHandler bios_routine = pc_get_vector(9);
    ASSERT_NE(bios_routine, nullptr);
    pc_set_vector(9, handler_keeping_codes);
    EXPECT_EQ(pc_get_vector(9), handler_keeping_codes);

    // The Pause key's six bytes, handed over by a host, each its own interrupt at the poll.
    const std::uint8_t pause[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    for (std::uint8_t code : pause) pc_host_key(code);
    EXPECT_TRUE(handled_codes.empty());
    pc_bios_ticks();
    EXPECT_EQ(handled_codes, std::vector<std::uint8_t>(std::begin(pause), std::end(pause)));

    pc_test_press(0x81);
    EXPECT_EQ(handled_codes.back(), 0x81);

    // Put back, the BIOS routine takes the keys again.
    pc_set_vector(9, bios_routine);
    handled_codes.clear();
    pc_test_press(0x01);
    EXPECT_TRUE(handled_codes.empty());
}

TEST(KeyboardController, VectorsAreATableOf256StartingEmptyButForTheKeyboard)
{
    pc_test_reset();
    for (int number = 0; number < 256; ++number) {
        if (number == 9) continue;
        EXPECT_EQ(pc_get_vector(static_cast<std::uint8_t>(number)), nullptr) << number;
    }
    pc_set_vector(255, other_handler);
    EXPECT_EQ(pc_get_vector(255), other_handler);
    pc_test_reset();
    EXPECT_EQ(pc_get_vector(255), nullptr);
    EXPECT_NE(pc_get_vector(9), nullptr);
}

TEST(KeyboardController, KeysQueuedBeforeAResetAreForgotten)
{
    pc_test_reset();
    pc_host_key(0x01);
    pc_test_reset();
    handled_codes.clear();
    pc_set_vector(9, handler_keeping_codes);
    pc_bios_ticks();
    EXPECT_TRUE(handled_codes.empty());
}

using KeyboardControllerDeathTest = ::testing::Test;

TEST_F(KeyboardControllerDeathTest, OtherInterruptControllerCommandsAreNotModelled)
{
    pc_test_reset();
    EXPECT_EXIT(pc_port_out(PIC_COMMAND, 0x11), ::testing::ExitedWithCode(3),
                "tavrel: machine: port_out: command 11h to the interrupt controller is not "
                "modelled");
}

}  // namespace
