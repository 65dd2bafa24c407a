// keyboard_controller.cpp - the keyboard controller, the interrupt controller's IRQ 1 and the
// interrupt vector table.
#include "pc/machine_parts.h"

#include "pc/pc.h"

#include <deque>
#include <mutex>

constexpr std::uint16_t KEYBOARD_DATA = 0x60;
constexpr std::uint16_t KEYBOARD_CONTROL = 0x61;
constexpr std::uint16_t PIC_COMMAND = 0x20;
constexpr std::uint8_t END_OF_INTERRUPT = 0x20;
constexpr std::uint8_t ACKNOWLEDGE_BIT = 0x80;
constexpr std::uint8_t KEYBOARD_VECTOR = 9;
// Port 61h at power-on: speaker off, keyboard enabled.
constexpr std::uint8_t CONTROL_AT_POWER_ON = 0x00;

static InterruptHandler vectors[256];
static std::uint8_t latched_code = 0;
static std::uint8_t control = CONTROL_AT_POWER_ON;

// Keys a host hands over, possibly from its own thread; taken at the intro's polls.
static std::mutex queue_mutex;
static std::deque<std::uint8_t> queued_codes;

// The BIOS keyboard routine as the machine has it: it takes the code, acknowledges it and
// ends the interrupt. Nothing on this machine reads the BIOS keyboard buffer, so the key is
// dropped.
static void bios_keyboard_routine()
{
    pc_port_in(KEYBOARD_DATA);
    const std::uint8_t value = pc_port_in(KEYBOARD_CONTROL);
    pc_port_out(KEYBOARD_CONTROL, value | ACKNOWLEDGE_BIT);
    pc_port_out(KEYBOARD_CONTROL, value);
    pc_port_out(PIC_COMMAND, END_OF_INTERRUPT);
}

void keyboard_controller_power_on()
{
    for (InterruptHandler& vector : vectors) vector = nullptr;
    vectors[KEYBOARD_VECTOR] = bios_keyboard_routine;
    latched_code = 0;
    control = CONTROL_AT_POWER_ON;
    const std::lock_guard<std::mutex> lock(queue_mutex);
    queued_codes.clear();
}

bool keyboard_controller_port_in(std::uint16_t port, std::uint8_t& value)
{
    if (port == KEYBOARD_DATA) {
        value = latched_code;
    } else if (port == KEYBOARD_CONTROL) {
        value = control;
    } else {
        return false;
    }
    return true;
}

bool keyboard_controller_port_out(std::uint16_t port, std::uint8_t value)
{
    if (port == KEYBOARD_CONTROL) {
        control = value;
        return true;
    }
    if (port == PIC_COMMAND) {
        if (value != END_OF_INTERRUPT) {
            pc_fatal("port_out: command %02Xh to the interrupt controller is not modelled",
                     value);
        }
        return true;
    }
    return false;
}

void keyboard_controller_raise(std::uint8_t scan_code)
{
    latched_code = scan_code;
    const InterruptHandler handler = vectors[KEYBOARD_VECTOR];
    if (handler != nullptr) handler();
}

void keyboard_controller_deliver_queued()
{
    for (;;) {
        std::uint8_t code = 0;
        {
            const std::lock_guard<std::mutex> lock(queue_mutex);
            if (queued_codes.empty()) return;
            code = queued_codes.front();
            queued_codes.pop_front();
        }
        keyboard_controller_raise(code);
    }
}

void pc_host_key(std::uint8_t scan_code)
{
    const std::lock_guard<std::mutex> lock(queue_mutex);
    queued_codes.push_back(scan_code);
}

InterruptHandler pc_get_vector(std::uint8_t number)
{
    return vectors[number];
}

void pc_set_vector(std::uint8_t number, InterruptHandler handler)
{
    vectors[number] = handler;
}
