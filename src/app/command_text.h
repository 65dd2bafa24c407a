// command_text.h - a program's command line described once, each option with an example:
// from it come the usage lines, the --help text and the manual page, so that they agree.
#pragma once

#include <span>
#include <string>

struct OptionText {
    const char* name;         // "--frames"
    const char* argument;     // "DIR", or "" for an option that takes none
    const char* description;  // lines as --help shows them, '\n' between
    const char* example;      // a whole command: "tavrel --frames frames"
};

struct ProgramText {
    const char* name;         // "tavrel"
    const char* summary;      // what follows "tavrel - " on the first line of the help
    const char* description;  // the lines between that and the options, '\n' between
    std::span<const OptionText> options;
    const char* notes_heading;  // the manual's section for the notes: "KEYS"
    const char* notes;          // the lines after the options, '\n' between
};

// "usage: tavrel [--headless] [--frames DIR] ...", wrapped, ending in a newline.
std::string command_usage(const ProgramText& program);
// The --help text: the summary, the description, every option with its example, the notes.
std::string command_help(const ProgramText& program);
// The same as a manual page in section 6 (roff with the man macros).
std::string command_man_page(const ProgramText& program, const std::string& version);
