// window.h - the host with a screen: an SDL2 window in real time, the sound device, the keys.
#pragma once

#include "host/key_script.h"
#include "host/look.h"
#include "pc/host.h"

#include <cstdint>
#include <string>

struct WindowSettings {
    bool fullscreen = false;  // start in desktop fullscreen
    bool vsync = true;        // present on the display's refreshes; off: as each is made
    std::int64_t from_ns = 0;  // start the show there, run to in virtual time
    KeyScript keys;
    Look look = Look::sharp;  // how the picture is drawn scaled (vga needs OpenGL)
};

// Opens the window, black until the first refresh. False with one line in *error when
// there is no display to open it on (then nothing was shown) or SDL refuses.
bool host_window_open(const WindowSettings& settings, std::string* error);

// The host record for the next power-on, after host_window_open: real time, or virtual time
// while a seek runs to its target.
Host host_window();

// The show ended while a seek ran to a target past its end: true when the window seeks again,
// to the show's last refresh, and pauses there; the program then powers on once more.
bool host_window_ended_in_seek();

// Runs `machine` (power-ons and the program, until the process ends) on a thread of its own
// while this thread shows the pictures and reads the events. Never returns: the machine's
// thread ends the process once the window is closed.
[[noreturn]] void host_window_run(void (*machine)());
