// setup.h - tavrel-setup's choice of sound device, from its options or its questions.
#pragma once

#include "app/command_text.h"
#include "setup/config_file.h"

#include <istream>
#include <string>

constexpr int SETUP_WRITE = -1;  // the choice is made: write it
constexpr int SETUP_WRITE_FAILED = 1;
constexpr int SETUP_BAD_VALUE = 2;

// What to write where, or the status to end with (SETUP_WRITE when there is something to
// write); the reason for any other status is already on stderr.
struct SetupChoice {
    int status;
    SoundSettings settings;
    std::string output;
};

extern const ProgramText SETUP_PROGRAM;  // the options, for the manual page

// Reads the command line; with no device options, asks on stdout and reads the answers.
// Writes nothing but the help, the questions and the messages.
SetupChoice setup_choose(int argc, const char* const* argv, std::istream& answers);
std::string setup_describe(const SoundSettings& settings);  // "Sound Blaster 16, port 220h, ..."
