// main.cpp - the stand-in PC's program: reads its command line (options.h), picks the host,
// powers the machine on and starts the intro, which takes no arguments of its own.
#include "app/folders.h"
#include "app/intro_module.h"
#include "app/options.h"
#include "host/headless/headless.h"
#include "host/window/screenshot.h"
#include "host/window/window.h"
#include "kit/kit_xmp.h"
#include "pc/host.h"
#include "pc/pc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

constexpr int EXIT_FAILURE_BEFORE_SHOW = 1;

static std::string module_path;
static IntroModule intro;
static Host (*next_host)();  // the host's record for each power-on
static bool (*power_on_again)() = nullptr;  // after the program's end: whether to go on

// Every power-on runs a freshly loaded intro; a reset from the host comes back here. Ends the
// process when the program ends.
[[noreturn]] static void run_machine()
{
    std::string error;
    for (;;) {
        pc_power_on(next_host(), &XMP_SOUND_KIT);
        const int status = pc_run(intro.entry);
        if (!intro_module_unload(&intro, &error)) {
            std::fprintf(stderr, "tavrel: %s\n", error.c_str());
            pc_power_off(status == PC_RESET ? 1 : status);
        }
        if (status != PC_RESET && (power_on_again == nullptr || !power_on_again())) {
            pc_power_off(status);
        }
        if (!intro_module_load(module_path, &intro, &error)) {
            std::fprintf(stderr, "tavrel: %s\n", error.c_str());
            pc_power_off(1);
        }
    }
}

// Moves to the folder the intro's files come from (the current one, as under DOS, unless it
// holds none of them or --data names another). The outputs and the screenshots stay in the
// folder the user started in, or for an installed program the screenshots go to the user's
// pictures folder.
static bool enter_data_folder(TavrelSettings* options, std::string* error)
{
    DataFolder data;
    if (!folders_find_data(options->data_folder, &data, error)) return false;
    std::string start = ".";
    if (data.source != DATA_HERE) {
        if (!folders_make_absolute(&start, error) ||
            !folders_make_absolute(&options->frames_folder, error) ||
            !folders_make_absolute(&options->wav_path, error) ||
            !folders_make_absolute(&options->video_path, error)) {
            return false;
        }
        if (chdir(data.path.c_str()) != 0) {
            *error = "cannot open the data folder " + data.path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (data.source == DATA_INSTALLED) {
        std::fprintf(stderr, "tavrel: no data files in this folder; playing from %s\n",
                     data.path.c_str());
    }
    std::string screenshots = data.source == DATA_HERE ? "" : start;
    if (!folders_installed_data().empty()) {
        const std::string pictures = folders_pictures(
            std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
        if (!pictures.empty()) screenshots = pictures;
    }
    host_set_screenshot_folder(screenshots);
    return true;
}

int main(int argc, char** argv)
{
    TavrelSettings options;
    std::string message;
    switch (options_parse(argc, argv, &options, &message)) {
    case OPTIONS_SHOW_HELP:
    case OPTIONS_SHOW_VERSION:
        std::fputs(message.c_str(), stdout);
        return 0;
    case OPTIONS_REFUSED:
        std::fputs(message.c_str(), stderr);
        return EXIT_USAGE;
    case OPTIONS_RUN:
        break;
    }

    std::string error;
    // The intro is loaded before any output is made, so that a missing module leaves nothing.
    module_path = intro_module_path();
    if (!intro_module_load(module_path, &intro, &error)) {
        std::fprintf(stderr, "tavrel: %s\n", error.c_str());
        return EXIT_FAILURE_BEFORE_SHOW;
    }
    if (!enter_data_folder(&options, &error)) {
        std::fprintf(stderr, "tavrel: %s\n", error.c_str());
        return EXIT_FAILURE_BEFORE_SHOW;
    }

    if (options.headless) {
        const HeadlessSettings settings = options_headless_settings(options);
        if (!host_headless_start(settings, &error)) {
            std::fprintf(stderr, "tavrel: %s\n", error.c_str());
            return EXIT_FAILURE_BEFORE_SHOW;
        }
        next_host = host_headless;
        run_machine();
    }
    WindowSettings settings;
    settings.fullscreen = options.fullscreen;
    settings.vsync = options.vsync;
    settings.from_ns = options.from_ns;
    settings.exit_at_end = options.exit_at_end;
    settings.keys = options.keys;
    settings.look = options.look;
    if (!host_window_open(settings, &error)) {
        std::fprintf(stderr, "tavrel: %s\n", error.c_str());
        return EXIT_FAILURE_BEFORE_SHOW;
    }
    next_host = host_window;
    power_on_again = host_window_after_the_end;
    host_window_run(run_machine);
}
