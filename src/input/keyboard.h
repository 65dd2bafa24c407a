// keyboard.h - the keyboard interrupt handler and one flag per watched key.
#pragma once

#include <cstdint>

// 1 while the key is held, 0 otherwise; written only by keyboard_handler.
extern std::uint16_t up_pressed, down_pressed, right_pressed, left_pressed, enter_pressed,
    tab_pressed, space_pressed, ctrl_pressed, alt_pressed, escape_pressed;

constexpr std::uint8_t KEYBOARD_VECTOR = 9;  // IRQ 1

void keyboard_install();  // saves vector 9 and puts keyboard_handler there
void keyboard_remove();   // puts the saved vector back
// Reads one scan code from port 60h, updates the flags and acknowledges the key and the IRQ.
// Keys never reach the BIOS while it is installed.
void keyboard_handler();
