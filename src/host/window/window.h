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
    bool exit_at_end = false;  // close when the show ends, rather than stay on its end
    KeyScript keys;
    Look look = Look::sharp;  // how the picture is drawn scaled (vga needs OpenGL)
};

// Opens the window, black until the first refresh. False with one line in *error when
// there is no display to open it on (then nothing was shown) or SDL refuses.
bool host_window_open(const WindowSettings& settings, std::string* error);

// The host record for the next power-on, after host_window_open: real time, or virtual time
// while a seek runs to its target.
Host host_window();

// The program ended (the show's end, Esc, a failure, or a seek's run that ended before its
// target): unless the window is closing or exit_at_end is set, the window stays on the run's
// last refresh, paused, until the user asks for an earlier part of the show (true: power on
// again, for the seek host_window now describes) or closes the window (false).
bool host_window_after_the_end();

// Runs `machine` (power-ons and the program, until the process ends) on a thread of its own
// while this thread shows the pictures and reads the events. Never returns: the machine's
// thread ends the process once the window is closed.
[[noreturn]] void host_window_run(void (*machine)());
