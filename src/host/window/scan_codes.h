// scan_codes.h - PC keyboard scan codes (set 1) for the keys of today's keyboards.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

constexpr int MAX_SCAN_CODE_BYTES = 6;  // the Pause key's sequence

// The bytes an enhanced AT keyboard sends when the key goes down (pressed) or up: the make
// code, or the make code | 80h, with an E0h prefix for the keys that the XT keyboard did
// not have (grey arrows and editing block, keypad Enter and /, right Ctrl and Alt, the
// Windows keys). Pause sends E1 1D 45 E1 9D C5 when pressed and nothing when released.
// Returns how many bytes went into codes; 0 for a key the PC keyboard does not have.
int host_scan_codes(SDL_Scancode key, bool pressed, std::uint8_t codes[MAX_SCAN_CODE_BYTES]);
