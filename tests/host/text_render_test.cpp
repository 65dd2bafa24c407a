// text_render_test.cpp - the text screen's font, cells, blinking and colours.
#include "host/text_render.h"
#include "host/vga_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint16_t BLANK_CELL = 0x0720;  // a space, light grey on black, as mode 3 clears
constexpr int NO_CURSOR_ROW = TEXT_ROWS;     // the BIOS hides the cursor below the screen

struct Screen {
    std::vector<std::uint16_t> cells = std::vector<std::uint16_t>(TEXT_COLUMNS * TEXT_ROWS,
                                                                  BLANK_CELL);
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(TEXT_PICTURE_BYTES, 0xEE);

    void put(int column, int row, std::uint8_t character, std::uint8_t attribute)
    {
        cells[row * TEXT_COLUMNS + column] = static_cast<std::uint16_t>(character | attribute << 8);
    }
    void render(std::uint64_t refresh = 0, int cursor_column = 0, int cursor_row = NO_CURSOR_ROW)
    {
        host_text_render(cells.data(), cursor_column, cursor_row, refresh, pixels.data());
    }
    // Pixel (x, y) of the cell at (column, row), x 0..8, y 0..15.
    std::uint8_t at(int column, int row, int x, int y) const
    {
        return pixels[(row * TEXT_CELL_HEIGHT + y) * TEXT_PICTURE_WIDTH +
                      column * TEXT_CELL_WIDTH + x];
    }
};

}  // namespace

TEST(TextFont, HoldsTheCodePage437Glyphs)
{
    // 'A' as unifont.hex gives U+0041; the blocks and the line as their shapes must be.
    constexpr std::uint8_t LETTER_A[16] = {0x00, 0x00, 0x00, 0x00, 0x18, 0x24, 0x24, 0x42,
                                           0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x00, 0x00};
    for (int row = 0; row < FONT_GLYPH_HEIGHT; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(VGA_FONT[0x41][row], LETTER_A[row]);
        EXPECT_EQ(VGA_FONT[0xDB][row], 0xFF) << "full block";
        EXPECT_EQ(VGA_FONT[0xDC][row], row >= 8 ? 0xFF : 0x00) << "lower half block";
        EXPECT_EQ(VGA_FONT[0xDD][row], 0xF0) << "left half block";
        EXPECT_EQ(VGA_FONT[0x00][row], 0x00) << "code 0 draws nothing";
        EXPECT_EQ(VGA_FONT[0x20][row], 0x00);
        EXPECT_EQ(VGA_FONT[0xFF][row], 0x00) << "no-break space";
    }
    int line_rows = 0;
    for (int row = 0; row < FONT_GLYPH_HEIGHT; ++row) line_rows += VGA_FONT[0xC4][row] == 0xFF;
    EXPECT_EQ(line_rows, 1) << "C4h is one full-width horizontal line";
}

TEST(TextRender, DrawsEachCellFromTheFontInItsColours)
{
    Screen screen;
    screen.put(3, 2, 'A', 0x1E);   // yellow on blue
    screen.put(79, 24, 'A', 0x4F); // white on red, the last cell
    screen.render();

    struct Cell { int column, row; std::uint8_t foreground, background; };
    constexpr Cell CELLS[] = {{3, 2, 14, 1}, {79, 24, 15, 4}};
    for (const Cell& cell : CELLS) {
        SCOPED_TRACE(testing::Message() << "cell " << cell.column << "," << cell.row);
        for (int y = 0; y < TEXT_CELL_HEIGHT; ++y) {
            for (int x = 0; x < FONT_GLYPH_WIDTH; ++x) {
                const bool set = VGA_FONT[0x41][y] & (0x80 >> x);
                ASSERT_EQ(screen.at(cell.column, cell.row, x, y),
                          set ? cell.foreground : cell.background)
                    << "pixel " << x << "," << y;
            }
            ASSERT_EQ(screen.at(cell.column, cell.row, 8, y), cell.background);
        }
    }
    // Every other pixel is the blank screen's black, none left from before.
    for (int y = 0; y < TEXT_PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < TEXT_PICTURE_WIDTH; ++x) {
            const int column = x / TEXT_CELL_WIDTH, row = y / TEXT_CELL_HEIGHT;
            if ((column == 3 && row == 2) || (column == 79 && row == 24)) continue;
            ASSERT_EQ(screen.pixels[y * TEXT_PICTURE_WIDTH + x], 0) << "pixel " << x << "," << y;
        }
    }
}

TEST(TextRender, NinthColumnRepeatsTheEighthOnlyForLineGraphics)
{
    struct NinthCase { const char* name; std::uint8_t character; bool repeats; };
    constexpr NinthCase CASES[] = {
        {"C4h horizontal line joins the next cell", 0xC4, true},
        {"DBh full block", 0xDB, true},
        {"41h letter", 0x41, false},
        {"B1h shade: its eighth column is set on odd rows", 0xB1, false},
    };
    for (const NinthCase& c : CASES) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.put(10, 5, c.character, 0x2E);  // yellow on green
        screen.render();
        int set_rows = 0;
        for (int y = 0; y < TEXT_CELL_HEIGHT; ++y) {
            const bool eighth_set = VGA_FONT[c.character][y] & 0x01;
            set_rows += eighth_set;
            EXPECT_EQ(screen.at(10, 5, 7, y), eighth_set ? 14 : 2) << "row " << y;
            EXPECT_EQ(screen.at(10, 5, 8, y), eighth_set && c.repeats ? 14 : 2) << "row " << y;
        }
        if (c.character != 0x41) {
            EXPECT_GT(set_rows, 0) << "the case shows nothing";
        }
    }
}

TEST(TextRender, CursorBlinksEverySixteenRefreshesInTheCellsForeground)
{
    struct CursorCase { std::uint64_t refresh; bool shown; };
    constexpr CursorCase CASES[] = {{0, true}, {15, true}, {16, false}, {31, false},
                                    {32, true}, {47, true}, {48, false}};
    for (const CursorCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << "refresh " << c.refresh);
        Screen screen;
        screen.put(20, 7, ' ', 0x1C);  // light red on blue
        screen.render(c.refresh, 20, 7);
        for (int y = 0; y < TEXT_CELL_HEIGHT; ++y) {
            const bool cursor_row = y == 13 || y == 14;  // the BIOS's lines 0Dh-0Eh
            for (int x = 0; x < TEXT_CELL_WIDTH; ++x) {
                ASSERT_EQ(screen.at(20, 7, x, y), c.shown && cursor_row ? 12 : 1)
                    << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(screen.at(19, 7, 0, 13), 0) << "only its own cell";
    }

    // Off the screen (the BIOS hides it there) it draws nothing, even in the shown phase.
    const int HIDDEN[][2] = {{0, TEXT_ROWS}, {TEXT_COLUMNS, 0}, {-1, 0}, {0, -1}};
    for (const auto& cursor : HIDDEN) {
        Screen screen;
        screen.render(0, cursor[0], cursor[1]);
        for (std::uint8_t pixel : screen.pixels) ASSERT_EQ(pixel, 0);
    }
}

TEST(TextRender, BlinkingCharactersHideHalfAsOftenAndBackgroundsHaveEightColours)
{
    struct BlinkCase { std::uint64_t refresh; bool shown; };
    constexpr BlinkCase CASES[] = {{0, true}, {31, true}, {32, false}, {63, false}, {64, true}};
    for (const BlinkCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << "refresh " << c.refresh);
        Screen screen;
        screen.put(0, 0, 0xDB, 0xCE);  // blinking yellow on red (bit 7 is blink, not bright)
        screen.put(1, 0, 0xDB, 0x4E);  // the same without blink: always shown
        screen.render(c.refresh);
        EXPECT_EQ(screen.at(0, 0, 4, 8), c.shown ? 14 : 4);
        EXPECT_EQ(screen.at(1, 0, 4, 8), 14);
    }
}

TEST(TextPalette, IsTheCgaColourSetWithBrown)
{
    // Bits 0-2 of a colour are blue, green and red at two thirds (2Ah); bit 3 adds a third
    // (15h) to all three. Colour 6 is the exception: its green is halved to make brown.
    for (int colour = 0; colour < TEXT_COLOURS; ++colour) {
        SCOPED_TRACE(colour);
        const int light = colour & 8 ? 0x15 : 0;
        const int red = (colour & 4 ? 0x2A : 0) + light;
        int green = (colour & 2 ? 0x2A : 0) + light;
        const int blue = (colour & 1 ? 0x2A : 0) + light;
        if (colour == 6) green = 0x15;
        EXPECT_EQ(TEXT_PALETTE[colour][0], red);
        EXPECT_EQ(TEXT_PALETTE[colour][1], green);
        EXPECT_EQ(TEXT_PALETTE[colour][2], blue);
    }
}
