// console_echo.h - the program's console text across power-ons: a seek or a step powers on a
// fresh machine, and the program prints its start-up report again; only what the user has not
// seen yet goes to the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ConsoleEcho {
    std::vector<std::string> printed;  // each write of the program's so far, in order
    std::size_t written = 0;           // writes in this power-on
};

// A power-on: one the user asked for (the start, play again) prints everything again.
void console_echo_power_on(ConsoleEcho& echo, bool asked_by_user);

// The program wrote text: true when it is to be printed. The same program writes the same
// text in the same order after every power-on, so a write is new when it goes past what was
// printed or differs from what was printed in its place.
bool console_echo_take(ConsoleEcho& echo, const char* text, std::size_t bytes);
