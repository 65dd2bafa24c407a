// text_screen.cpp - mode 3's 80 x 25 cells and cursor, written as DOS prints through the BIOS.
#include "pc/machine_parts.h"

constexpr std::uint16_t BLANK_CELL = ' ' | TEXT_ATTRIBUTE << 8;
constexpr int TAB_COLUMNS = 8;

static std::uint16_t cells[TEXT_CELLS];
static int cursor_column = 0;
static int cursor_row = 0;

void text_screen_clear()
{
    for (std::uint16_t& cell : cells) cell = BLANK_CELL;
    cursor_column = 0;
    cursor_row = 0;
}

static void scroll_up()
{
    for (int i = 0; i < TEXT_CELLS - TEXT_COLUMNS; ++i) cells[i] = cells[i + TEXT_COLUMNS];
    for (int i = TEXT_CELLS - TEXT_COLUMNS; i < TEXT_CELLS; ++i) cells[i] = BLANK_CELL;
}

static void next_line()
{
    cursor_column = 0;
    if (cursor_row == TEXT_ROWS - 1) {
        scroll_up();
    } else {
        ++cursor_row;
    }
}

// The teletype writes the character and keeps the cell's attribute.
static void put_glyph(std::uint8_t character)
{
    std::uint16_t& cell = cells[cursor_row * TEXT_COLUMNS + cursor_column];
    cell = static_cast<std::uint16_t>((cell & 0xFF00) | character);
    if (++cursor_column == TEXT_COLUMNS) next_line();
}

void text_screen_write(const char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t character = static_cast<std::uint8_t>(bytes[i]);
        switch (character) {
        case '\n':
            // DOS's text output turns a line feed into carriage return and line feed.
            next_line();
            break;
        case '\r':
            cursor_column = 0;
            break;
        case '\t':
            // DOS expands a tab into spaces up to the next stop.
            do {
                put_glyph(' ');
            } while (cursor_column % TAB_COLUMNS != 0);
            break;
        case '\b':
            if (cursor_column > 0) --cursor_column;
            break;
        case '\a':
            break;
        default:
            put_glyph(character);
            break;
        }
    }
}

const std::uint16_t* text_screen_cells()
{
    return cells;
}

int text_screen_cursor_column()
{
    return cursor_column;
}

int text_screen_cursor_row()
{
    return cursor_row;
}
