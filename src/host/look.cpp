// look.cpp - the looks' names.
#include "host/look.h"

#include <cstring>

// Indexed by the Look's number, so the order here must match the enum's.
static const char* const LOOK_NAMES[LOOK_COUNT] = {"sharp", "vga"};

const char* host_look_name(Look look)
{
    const int number = static_cast<int>(look);
    // Out-of-range values fall back to the first name instead of reading past the table.
    return number >= 0 && number < LOOK_COUNT ? LOOK_NAMES[number] : "sharp";
}

bool host_look_from_name(const char* name, Look* look)
{
    if (name == nullptr) return false;
    for (int number = 0; number < LOOK_COUNT; ++number) {
        if (std::strcmp(name, LOOK_NAMES[number]) == 0) {
            *look = static_cast<Look>(number);
            return true;
        }
    }
    return false;
}

Look host_look_next(Look look)
{
    // Wraps with modulo: vga goes back to sharp.
    return static_cast<Look>((static_cast<int>(look) + 1) % LOOK_COUNT);
}
