// text_screen_test.cpp - printing onto the 80 x 25 text screen as DOS and the BIOS teletype do.
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;

// The characters of one row, trailing blanks cut.
std::string row_text(int row)
{
    std::string text;
    for (int column = 0; column < COLUMNS; ++column) {
        text += static_cast<char>(pc_test_text_screen()[row * COLUMNS + column] & 0xFF);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct PrintCase {
    const char* name;
    const char* text;
    const char* rows[3];
};

TEST(TextScreen, ControlCharactersMoveTheCursorAsDosOutputDoes)
{
    const PrintCase cases[] = {
        {"line feed starts the next line at column 0", "ab\ncd", {"ab", "cd", ""}},
        {"carriage return goes back to column 0", "abc\rX", {"Xbc", "", ""}},
        {"tab goes to the next multiple of 8", "a\tb\t\tc", {"a       b               c", "", ""}},
        {"backspace steps back, not past column 0", "\bab\bX", {"aX", "", ""}},
        {"bell shows nothing", "a\ab", {"ab", "", ""}},
        {"other control bytes are glyphs", "a\x01" "b", {"a\x01" "b", "", ""}},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc_test_reset();
        pc_print("%s", c.text);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(row_text(row), c.rows[row]) << row;
    }
}

TEST(TextScreen, WritingKeepsTheCellsAttribute)
{
    pc_test_reset();
    pc_print("A");
    EXPECT_EQ(pc_test_text_screen()[0], 'A' | 0x07 << 8);
}

TEST(TextScreen, LinesWrapAtColumn80AndTheScreenScrollsAtTheBottom)
{
    pc_test_reset();
    const std::string full_line(COLUMNS, '=');
    pc_print("%s%s", full_line.c_str(), "next");
    EXPECT_EQ(row_text(0), full_line);
    EXPECT_EQ(row_text(1), "next");

    pc_test_reset();
    for (int line = 0; line < 30; ++line) pc_print("line %d\n", line);
    // 30 lines and the empty one after them: the first six have scrolled away.
    EXPECT_EQ(row_text(0), "line 6");
    EXPECT_EQ(row_text(ROWS - 2), "line 29");
    EXPECT_EQ(row_text(ROWS - 1), "");
    EXPECT_EQ(pc_test_text_screen()[(ROWS - 1) * COLUMNS], ' ' | 0x07 << 8);

    // A character in the last cell wraps and scrolls at once.
    pc_test_reset();
    for (int line = 0; line < ROWS - 1; ++line) pc_print("%d\n", line);
    pc_print("%s", full_line.c_str());
    EXPECT_EQ(row_text(0), "1");
    EXPECT_EQ(row_text(ROWS - 2), full_line);
    EXPECT_EQ(row_text(ROWS - 1), "");
}

TEST(TextScreen, GraphicsModeLeavesTheScreenButNotTheConsole)
{
    pc_test_reset();
    pc_bios_set_video_mode(0x13);
    pc_print("in graphics\n");
    pc_bios_set_video_mode(0x03);
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(pc_test_console(), "in graphics\n");
}

}  // namespace
