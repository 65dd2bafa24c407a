// look.h - how a refresh is drawn onto a screen bigger than the VGA's: the looks by name.
#pragma once

enum class Look {
    sharp,  // square pixels, exact at whole-number sizes (the default)
    vga,    // a 1998 VGA monitor: scanned lines, the signal's softness, its gamma
};
constexpr int LOOK_COUNT = 2;

// "sharp" or "vga".
const char* host_look_name(Look look);

// The look of that name; false (and *look untouched) for any other name.
bool host_look_from_name(const char* name, Look* look);

// The look after this one, round again after the last: what a key that cycles them shows.
Look host_look_next(Look look);
