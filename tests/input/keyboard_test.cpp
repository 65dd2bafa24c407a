// keyboard_test.cpp - the keyboard handler on IRQ 1: flags, acknowledges, install and removal.
#include "input/keyboard.h"

#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct Flag {
    const char* name;
    const std::uint16_t* value;
};

static const Flag FLAGS[] = {
    {"up", &up_pressed},       {"down", &down_pressed},   {"right", &right_pressed},
    {"left", &left_pressed},   {"enter", &enter_pressed}, {"tab", &tab_pressed},
    {"space", &space_pressed}, {"ctrl", &ctrl_pressed},   {"alt", &alt_pressed},
    {"escape", &escape_pressed},
};

// The flags as a string of 0 and 1 in the order above, for readable failures.
static std::string held_flags()
{
    std::string held;
    for (const Flag& flag : FLAGS) held += *flag.value == 1 ? '1' : *flag.value == 0 ? '0' : '?';
    return held;
}

static std::string only(const char* name)
{
    std::string held;
    for (const Flag& flag : FLAGS) held += std::string(flag.name) == name ? '1' : '0';
    return held;
}

static const std::string NONE = "0000000000";

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_test_reset();
        bios_routine = pc_get_vector(KEYBOARD_VECTOR);
        keyboard_install();
        for (const Flag& flag : FLAGS) *const_cast<std::uint16_t*>(flag.value) = 0;
    }
    void TearDown() override { keyboard_remove(); }
    static void press(std::initializer_list<std::uint8_t> codes)
    {
        for (std::uint8_t code : codes) pc_test_press(code);
    }
    InterruptHandler bios_routine = nullptr;
};

struct KeyCase {
    const char* flag;
    std::uint8_t make_code;
};

constexpr KeyCase KEY_CASES[] = {
    {"escape", 0x01}, {"tab", 0x0F},  {"enter", 0x1C}, {"ctrl", 0x1D},  {"alt", 0x38},
    {"space", 0x39},  {"up", 0x48},   {"left", 0x4B},  {"right", 0x4D}, {"down", 0x50},
};

TEST_F(KeyboardTest, EachWatchedKeySetsOnlyItsFlagWhileHeld)
{
    for (const KeyCase& c : KEY_CASES) {
        SCOPED_TRACE(c.flag);
        press({c.make_code});
        EXPECT_EQ(held_flags(), only(c.flag));
        press({c.make_code});  // the keyboard's repeat
        EXPECT_EQ(held_flags(), only(c.flag));
        press({static_cast<std::uint8_t>(c.make_code | 0x80)});
        EXPECT_EQ(held_flags(), NONE);
    }
}

TEST_F(KeyboardTest, OtherCodesAndPrefixesChangeNothing)
{
    press({0x01});
    for (int code = 0; code < 256; ++code) {
        bool watched = false;
        for (const KeyCase& c : KEY_CASES) watched |= (code & 0x7F) == c.make_code;
        if (watched) continue;
        press({static_cast<std::uint8_t>(code)});
        ASSERT_EQ(held_flags(), only("escape")) << "scan code " << code;
    }
}

TEST_F(KeyboardTest, ExtendedKeysDriveTheFlagsOfTheirCounterparts)
{
    // Grey up arrow, right Ctrl, right Alt, keypad Enter: E0h, then the ordinary code.
    press({0xE0, 0x48, 0xE0, 0x1D, 0xE0, 0x38, 0xE0, 0x1C});
    EXPECT_EQ(held_flags(), "1000100110");
    press({0xE0, 0xC8, 0xE0, 0x9D, 0xE0, 0xB8, 0xE0, 0x9C});
    EXPECT_EQ(held_flags(), NONE);
}

TEST_F(KeyboardTest, PauseSetsAndClearsCtrlWithinOnePress)
{
    press({0xE1, 0x1D});
    EXPECT_EQ(held_flags(), only("ctrl"));
    press({0x45, 0xE1, 0x9D, 0xC5});
    EXPECT_EQ(held_flags(), NONE);
}

TEST_F(KeyboardTest, TwoHeldKeysAreReleasedOneByOne)
{
    press({0x48, 0x39});
    EXPECT_EQ(held_flags(), "1000001000");
    press({0xC8});
    EXPECT_EQ(held_flags(), only("space"));
    press({0xB9});
    EXPECT_EQ(held_flags(), NONE);
}

TEST_F(KeyboardTest, EachCodeIsAcknowledgedAtTheKeyboardAndTheInterruptController)
{
    press({0x01});
    const std::vector<PortWrite>& writes = pc_test_port_writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].port, 0x61);
    EXPECT_EQ(writes[0].value & 0x82, 0x82) << "bits 7 and 1 set";
    EXPECT_EQ(writes[1].port, 0x61);
    EXPECT_EQ(writes[1].value, writes[0].value & 0x7F) << "then bit 7 cleared";
    EXPECT_EQ(writes[2].port, 0x20);
    EXPECT_EQ(writes[2].value, 0x20) << "end of interrupt";
}

TEST_F(KeyboardTest, RemovalPutsTheSavedRoutineBackAndKeepsTheFlags)
{
    EXPECT_EQ(pc_get_vector(KEYBOARD_VECTOR), &keyboard_handler);
    press({0x01});
    keyboard_remove();
    EXPECT_EQ(pc_get_vector(KEYBOARD_VECTOR), bios_routine);
    press({0x81});  // now the BIOS routine's
    EXPECT_EQ(held_flags(), only("escape"));
    keyboard_install();  // for TearDown
}
