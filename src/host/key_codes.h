// key_codes.h - the one key list of every host: keys by their USB usage numbers (the keyboard
// page), as the PC keyboard's scan codes (set 1).
#pragma once

#include <cstdint>

constexpr int MAX_SCAN_CODE_BYTES = 6;  // the Pause key's sequence

// The usage numbers the hosts name themselves.
constexpr std::uint16_t USAGE_Q = 0x14;
constexpr std::uint16_t USAGE_RETURN = 0x28;
constexpr std::uint16_t USAGE_ESCAPE = 0x29;
constexpr std::uint16_t USAGE_F11 = 0x44;
constexpr std::uint16_t USAGE_F12 = 0x45;
constexpr std::uint16_t USAGE_PRINT_SCREEN = 0x46;
constexpr std::uint16_t USAGE_PAUSE = 0x48;
constexpr std::uint16_t USAGE_LAST_KEYBOARD = 0xE7;  // right GUI; larger ones are not keys

// The bytes an enhanced AT keyboard sends when the key goes down (pressed) or up: the make
// code, or the make code | 80h, with an E0h prefix for the keys that the XT keyboard did
// not have (grey arrows and editing block, keypad Enter and /, right Ctrl and Alt, the
// Windows keys). Pause sends E1 1D 45 E1 9D C5 when pressed and nothing when released.
// Returns how many bytes went into codes; 0 for a key the PC keyboard does not have.
int host_scan_codes(std::uint16_t usage, bool pressed, std::uint8_t codes[MAX_SCAN_CODE_BYTES]);
