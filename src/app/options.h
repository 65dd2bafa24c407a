// options.h - tavrel's command line: its options, described once for --help and the manual
// page, and a command line read into the settings of a run without starting anything.
#pragma once

#include "app/command_text.h"
#include "host/captures/video_encoder.h"
#include "host/key_script.h"
#include "host/look.h"

#include <cstdint>
#include <string>

constexpr int EXIT_USAGE = 2;  // the status for a command line the program cannot follow

// What a run is asked to do, each value checked.
struct TavrelSettings {
    bool headless = false;  // also true when something is captured
    std::string frames_folder, wav_path, video_path;  // empty: not captured
    int video_width = VIDEO_DEFAULT_WIDTH, video_height = VIDEO_DEFAULT_HEIGHT;
    bool video_every_refresh = false;
    std::int64_t from_ns = 0;
    std::int64_t to_ns = -1;  // -1: to the end of the show
    KeyScript keys;
    bool fullscreen = false;
    bool vsync = true;
    bool exit_at_end = false;  // the window closes when the show ends
    bool force = false;
    std::string data_folder;  // --data: empty for the current or the installed one
    Look look = Look::sharp;  // how the window and --record draw the picture scaled
};

enum OptionsAction {
    OPTIONS_RUN,           // the settings are complete
    OPTIONS_SHOW_HELP,     // print the message on stdout and stop
    OPTIONS_SHOW_VERSION,  // the same
    OPTIONS_REFUSED,       // print the message on stderr and end with EXIT_USAGE
};

extern const ProgramText TAVREL_PROGRAM;  // the options, their help and their examples

// Reads argv[1..argc-1]. Prints nothing and starts nothing: the message (help, version or
// the reason for refusing, with the usage lines where they help) is for the caller to print.
OptionsAction options_parse(int argc, const char* const* argv, TavrelSettings* settings,
                            std::string* message);

struct HeadlessSettings;
// What the headless host is handed for a run the options made headless.
HeadlessSettings options_headless_settings(const TavrelSettings& options);
