// keyboard.cpp - the IRQ 1 routine: one flag per watched key, nothing passed on to the BIOS.
#include "input/keyboard.h"

#include "pc/pc.h"

#include <cstdint>

constexpr std::uint16_t KEYBOARD_DATA = 0x60;
constexpr std::uint16_t KEYBOARD_CONTROL = 0x61;
constexpr std::uint16_t PIC_COMMAND = 0x20;
constexpr std::uint8_t END_OF_INTERRUPT = 0x20;
constexpr std::uint8_t BREAK_BIT = 0x80;  // a key's release code is its press code + 80h

// The ten flags, in the order the routine always kept them.
std::uint16_t up_pressed = 0;
std::uint16_t down_pressed = 0;
std::uint16_t right_pressed = 0;
std::uint16_t left_pressed = 0;
std::uint16_t enter_pressed = 0;
std::uint16_t tab_pressed = 0;
std::uint16_t space_pressed = 0;
std::uint16_t ctrl_pressed = 0;
std::uint16_t alt_pressed = 0;
std::uint16_t escape_pressed = 0;

static InterruptHandler saved_keyboard_vector = nullptr;  // put back on removal

struct WatchedKey {
    std::uint8_t make_code;
    std::uint16_t* flag;
};

static const WatchedKey WATCHED_KEYS[] = {
    {0x01, &escape_pressed}, {0x0F, &tab_pressed},   {0x1C, &enter_pressed},
    {0x1D, &ctrl_pressed},   {0x38, &alt_pressed},   {0x39, &space_pressed},
    {0x48, &up_pressed},     {0x4B, &left_pressed},  {0x4D, &right_pressed},
    {0x50, &down_pressed},
};

void keyboard_install()
{
    saved_keyboard_vector = pc_get_vector(KEYBOARD_VECTOR);
    pc_set_vector(KEYBOARD_VECTOR, keyboard_handler);
}

void keyboard_remove()
{
    pc_set_vector(KEYBOARD_VECTOR, saved_keyboard_vector);
}

void keyboard_handler()
{
    const std::uint8_t scan_code = pc_port_in(KEYBOARD_DATA);

    // Pulse bit 7 of the control port to tell the keyboard the code was taken; bit 1 is
    // set in both writes, as the routine always did.
    const std::uint8_t control = pc_port_in(KEYBOARD_CONTROL) | 0x82;
    pc_port_out(KEYBOARD_CONTROL, control);
    pc_port_out(KEYBOARD_CONTROL, control & 0x7F);
    pc_port_out(PIC_COMMAND, END_OF_INTERRUPT);

    // Prefix bytes (E0h, E1h) and unwatched keys fall through: an extended key's code after
    // E0h is the same as its counterpart's, so it drives the same flag.
    const std::uint8_t make_code = static_cast<std::uint8_t>(scan_code & ~BREAK_BIT);
    const std::uint16_t held = (scan_code & BREAK_BIT) ? 0 : 1;
    for (const WatchedKey& key : WATCHED_KEYS) {
        if (key.make_code == make_code) {
            *key.flag = held;
            return;
        }
    }
}
