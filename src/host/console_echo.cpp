// console_echo.cpp - the program's console writes, printed once across power-ons.
#include "host/console_echo.h"

void console_echo_power_on(ConsoleEcho& echo, bool asked_by_user)
{
    if (asked_by_user) echo.printed.clear();
    echo.written = 0;
}

bool console_echo_take(ConsoleEcho& echo, const char* text, std::size_t bytes)
{
    const std::size_t index = echo.written++;
    if (index < echo.printed.size() && echo.printed[index].compare(0, std::string::npos, text,
                                                                   bytes) == 0) {
        return false;
    }
    // Something else from here on (a file changed between power-ons): what follows is new.
    echo.printed.resize(index);
    echo.printed.emplace_back(text, bytes);
    return true;
}
