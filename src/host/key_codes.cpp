// key_codes.cpp - USB usage numbers to set-1 scan codes.
#include "host/key_codes.h"

#include <cstring>

struct KeyCode {
    std::uint16_t usage;
    std::uint8_t make_code;
    bool extended;  // sent after an E0h prefix
};

constexpr std::uint8_t EXTENDED_PREFIX = 0xE0;
constexpr std::uint8_t BREAK_BIT = 0x80;
constexpr std::uint8_t PAUSE_SEQUENCE[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
constexpr std::uint8_t PRINT_SCREEN_MAKE[] = {0xE0, 0x2A, 0xE0, 0x37};
constexpr std::uint8_t PRINT_SCREEN_BREAK[] = {0xE0, 0xB7, 0xE0, 0xAA};

constexpr KeyCode KEY_CODES[] = {
    {0x29, 0x01, false},  // escape
    {0x1E, 0x02, false},  // 1
    {0x1F, 0x03, false},  // 2
    {0x20, 0x04, false},  // 3
    {0x21, 0x05, false},  // 4
    {0x22, 0x06, false},  // 5
    {0x23, 0x07, false},  // 6
    {0x24, 0x08, false},  // 7
    {0x25, 0x09, false},  // 8
    {0x26, 0x0A, false},  // 9
    {0x27, 0x0B, false},  // 0
    {0x2D, 0x0C, false},  // minus
    {0x2E, 0x0D, false},  // equals
    {0x2A, 0x0E, false},  // backspace
    {0x2B, 0x0F, false},  // tab
    {0x14, 0x10, false},  // q
    {0x1A, 0x11, false},  // w
    {0x08, 0x12, false},  // e
    {0x15, 0x13, false},  // r
    {0x17, 0x14, false},  // t
    {0x1C, 0x15, false},  // y
    {0x18, 0x16, false},  // u
    {0x0C, 0x17, false},  // i
    {0x12, 0x18, false},  // o
    {0x13, 0x19, false},  // p
    {0x2F, 0x1A, false},  // leftbracket
    {0x30, 0x1B, false},  // rightbracket
    {0x28, 0x1C, false},  // return
    {0xE0, 0x1D, false},  // lctrl
    {0x04, 0x1E, false},  // a
    {0x16, 0x1F, false},  // s
    {0x07, 0x20, false},  // d
    {0x09, 0x21, false},  // f
    {0x0A, 0x22, false},  // g
    {0x0B, 0x23, false},  // h
    {0x0D, 0x24, false},  // j
    {0x0E, 0x25, false},  // k
    {0x0F, 0x26, false},  // l
    {0x33, 0x27, false},  // semicolon
    {0x34, 0x28, false},  // apostrophe
    {0x35, 0x29, false},  // grave
    {0xE1, 0x2A, false},  // lshift
    {0x31, 0x2B, false},  // backslash
    {0x32, 0x2B, false},  // nonushash
    {0x1D, 0x2C, false},  // z
    {0x1B, 0x2D, false},  // x
    {0x06, 0x2E, false},  // c
    {0x19, 0x2F, false},  // v
    {0x05, 0x30, false},  // b
    {0x11, 0x31, false},  // n
    {0x10, 0x32, false},  // m
    {0x36, 0x33, false},  // comma
    {0x37, 0x34, false},  // period
    {0x38, 0x35, false},  // slash
    {0xE5, 0x36, false},  // rshift
    {0x55, 0x37, false},  // kp multiply
    {0xE2, 0x38, false},  // lalt
    {0x2C, 0x39, false},  // space
    {0x39, 0x3A, false},  // capslock
    {0x3A, 0x3B, false},  // f1
    {0x3B, 0x3C, false},  // f2
    {0x3C, 0x3D, false},  // f3
    {0x3D, 0x3E, false},  // f4
    {0x3E, 0x3F, false},  // f5
    {0x3F, 0x40, false},  // f6
    {0x40, 0x41, false},  // f7
    {0x41, 0x42, false},  // f8
    {0x42, 0x43, false},  // f9
    {0x43, 0x44, false},  // f10
    {0x53, 0x45, false},  // numlockclear
    {0x47, 0x46, false},  // scrolllock
    {0x5F, 0x47, false},  // kp 7
    {0x60, 0x48, false},  // kp 8
    {0x61, 0x49, false},  // kp 9
    {0x56, 0x4A, false},  // kp minus
    {0x5C, 0x4B, false},  // kp 4
    {0x5D, 0x4C, false},  // kp 5
    {0x5E, 0x4D, false},  // kp 6
    {0x57, 0x4E, false},  // kp plus
    {0x59, 0x4F, false},  // kp 1
    {0x5A, 0x50, false},  // kp 2
    {0x5B, 0x51, false},  // kp 3
    {0x62, 0x52, false},  // kp 0
    {0x63, 0x53, false},  // kp period
    {0x64, 0x56, false},  // nonusbackslash
    {0x44, 0x57, false},  // f11
    {0x45, 0x58, false},  // f12
    {0x58, 0x1C, true},  // kp enter
    {0xE4, 0x1D, true},  // rctrl
    {0x54, 0x35, true},  // kp divide
    {0xE6, 0x38, true},  // ralt
    {0x4A, 0x47, true},  // home
    {0x52, 0x48, true},  // up
    {0x4B, 0x49, true},  // pageup
    {0x50, 0x4B, true},  // left
    {0x4F, 0x4D, true},  // right
    {0x4D, 0x4F, true},  // end
    {0x51, 0x50, true},  // down
    {0x4E, 0x51, true},  // pagedown
    {0x49, 0x52, true},  // insert
    {0x4C, 0x53, true},  // delete
    {0xE3, 0x5B, true},  // lgui
    {0xE7, 0x5C, true},  // rgui
    {0x65, 0x5D, true},  // application
};

int host_scan_codes(std::uint16_t usage, bool pressed, std::uint8_t codes[MAX_SCAN_CODE_BYTES])
{
    if (usage == USAGE_PAUSE) {
        if (!pressed) return 0;
        std::memcpy(codes, PAUSE_SEQUENCE, sizeof PAUSE_SEQUENCE);
        return static_cast<int>(sizeof PAUSE_SEQUENCE);
    }
    if (usage == USAGE_PRINT_SCREEN) {
        const std::uint8_t* sequence = pressed ? PRINT_SCREEN_MAKE : PRINT_SCREEN_BREAK;
        std::memcpy(codes, sequence, sizeof PRINT_SCREEN_MAKE);
        return static_cast<int>(sizeof PRINT_SCREEN_MAKE);
    }
    for (const KeyCode& entry : KEY_CODES) {
        if (entry.usage != usage) continue;
        int count = 0;
        if (entry.extended) codes[count++] = EXTENDED_PREFIX;
        codes[count++] = pressed ? entry.make_code
                                 : static_cast<std::uint8_t>(entry.make_code | BREAK_BIT);
        return count;
    }
    return 0;
}
