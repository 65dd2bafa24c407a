// main.cpp - tavrel-setup: writes MSE.CFG for a sound device chosen by options or by asking.
#include "setup/config_file.h"
#include "setup/setup.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const SetupChoice choice = setup_choose(argc, argv, std::cin);
    if (choice.status != SETUP_WRITE) return choice.status;

    std::string error;
    if (!write_config_file(choice.output, choice.settings, &error)) {
        std::fprintf(stderr, "tavrel-setup: %s\n", error.c_str());
        return SETUP_WRITE_FAILED;
    }
    std::printf("%s: %s\n", choice.output.c_str(), setup_describe(choice.settings).c_str());
    return 0;
}
