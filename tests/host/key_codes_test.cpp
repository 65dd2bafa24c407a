// key_codes_test.cpp - keys by their USB usage numbers as the PC keyboard's set-1 bytes. SDL's
// scancodes are those numbers, which the window relies on.
#include "host/key_codes.h"

#include <SDL_scancode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct ScanCase {
    const char* name;
    SDL_Scancode key;
    bool pressed;
    std::vector<std::uint8_t> expected;
};

const ScanCase SCAN_CASES[] = {
    {"esc down", SDL_SCANCODE_ESCAPE, true, {0x01}},
    {"esc up", SDL_SCANCODE_ESCAPE, false, {0x81}},
    {"main enter", SDL_SCANCODE_RETURN, true, {0x1C}},
    {"keypad enter", SDL_SCANCODE_KP_ENTER, true, {0xE0, 0x1C}},
    {"keypad enter up", SDL_SCANCODE_KP_ENTER, false, {0xE0, 0x9C}},
    {"left ctrl", SDL_SCANCODE_LCTRL, true, {0x1D}},
    {"right ctrl", SDL_SCANCODE_RCTRL, true, {0xE0, 0x1D}},
    {"right ctrl up", SDL_SCANCODE_RCTRL, false, {0xE0, 0x9D}},
    {"left alt", SDL_SCANCODE_LALT, false, {0xB8}},
    {"right alt", SDL_SCANCODE_RALT, true, {0xE0, 0x38}},
    {"right alt up", SDL_SCANCODE_RALT, false, {0xE0, 0xB8}},
    {"grey up", SDL_SCANCODE_UP, true, {0xE0, 0x48}},
    {"grey down up", SDL_SCANCODE_DOWN, false, {0xE0, 0xD0}},
    {"grey left", SDL_SCANCODE_LEFT, true, {0xE0, 0x4B}},
    {"grey right up", SDL_SCANCODE_RIGHT, false, {0xE0, 0xCD}},
    {"keypad 8 is the plain up code", SDL_SCANCODE_KP_8, true, {0x48}},
    {"space", SDL_SCANCODE_SPACE, true, {0x39}},
    {"tab up", SDL_SCANCODE_TAB, false, {0x8F}},
    {"a", SDL_SCANCODE_A, true, {0x1E}},
    {"f10", SDL_SCANCODE_F10, true, {0x44}},
    {"f11", SDL_SCANCODE_F11, true, {0x57}},
    {"delete", SDL_SCANCODE_DELETE, true, {0xE0, 0x53}},
    {"pause down", SDL_SCANCODE_PAUSE, true, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
    {"pause up sends nothing", SDL_SCANCODE_PAUSE, false, {}},
    {"print screen", SDL_SCANCODE_PRINTSCREEN, true, {0xE0, 0x2A, 0xE0, 0x37}},
    {"print screen up", SDL_SCANCODE_PRINTSCREEN, false, {0xE0, 0xB7, 0xE0, 0xAA}},
    {"no such PC key", SDL_SCANCODE_F24, true, {}},
};

}  // namespace

TEST(ScanCodes, TranslatesKeysToSetOneBytes)
{
    for (const ScanCase& c : SCAN_CASES) {
        SCOPED_TRACE(c.name);
        std::uint8_t codes[MAX_SCAN_CODE_BYTES];
        const int count = host_scan_codes(static_cast<std::uint16_t>(c.key), c.pressed, codes);
        EXPECT_EQ(std::vector<std::uint8_t>(codes, codes + count), c.expected);
    }
}
