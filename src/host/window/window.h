// window.h - the host with a screen: an SDL2 window in real time, the sound device, the keys.
#pragma once

#include "host/key_script.h"
#include "pc/host.h"

#include <string>

struct WindowSettings {
    bool fullscreen = false;  // start in desktop fullscreen
    KeyScript keys;
};

// Opens the window, black until the first refresh. False with one line in *error when
// there is no display to open it on (then nothing was shown) or SDL refuses.
bool host_window_open(const WindowSettings& settings, std::string* error);

// The host record to power the machine on with, after host_window_open.
Host host_window();
