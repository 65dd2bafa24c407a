// main.cpp - the stand-in PC's command line: picks the host, powers the machine on and
// starts the intro, which takes no arguments of its own.
#include "app/intro_module.h"
#include "host/headless/headless.h"
#include "host/key_script.h"
#include "host/captures/video_encoder.h"
#include "host/window/window.h"
#include "kit/kit_xmp.h"
#include "pc/host.h"
#include "pc/pc.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILURE_BEFORE_SHOW = 1;

constexpr const char* USAGE =
    "usage: tavrel [--headless] [--frames DIR] [--wav FILE] [--record FILE]\n"
    "              [--record-size WxH] [--record-cfr] [--from T1] [--to T2] [--keys SPEC]\n"
    "              [--fullscreen] [--vsync on|off] [--force] [--help] [--version]\n";

constexpr const char* HELP =
    "tavrel - a 1998 DOS intro on a stand-in PC: VGA fire, a music module, a credits box.\n"
    "Run it in the folder that holds its data files; with no options it plays in a window.\n"
    "\n"
    "  --headless      run without a window or sound device, as fast as the machine allows\n"
    "                  e.g. tavrel --headless\n"
    "  --frames DIR    write every refresh from power-on as DIR/frame-000000.png upward:\n"
    "                  8-bit indexed, 320 x 200 in graphics mode, 720 x 400 in the 16\n"
    "                  colours of the text screen; implies --headless\n"
    "                  e.g. tavrel --frames frames\n"
    "  --wav FILE      write the show's sound as 16-bit stereo WAV at 45000 Hz;\n"
    "                  implies --headless\n"
    "                  e.g. tavrel --wav show.wav\n"
    "  --record FILE   record the show with its sound as a video, faster than it plays:\n"
    "                  .mkv is lossless, .mp4 is H.264 for sharing, .webm is VP9; a frame\n"
    "                  for each refresh that differs from the one before, at the time of\n"
    "                  its refresh (70.086 a second); implies --headless\n"
    "                  e.g. tavrel --record show.mkv\n"
    "  --record-size WxH\n"
    "                  the video's size, even numbers up to 8192 (default 1600x1200,\n"
    "                  where every pixel of the 320 x 200 picture is exactly 5 x 6)\n"
    "                  e.g. tavrel --record show.mp4 --record-size 1280x960\n"
    "  --record-cfr    a frame for every refresh, repeats too, at a constant rate, for\n"
    "                  editors that want one\n"
    "                  e.g. tavrel --record show.mp4 --record-cfr\n"
    "  --from T1       start at T1 seconds of the machine's clock: the show runs there\n"
    "                  at once, then the window plays on, or the captures begin; frames\n"
    "                  keep their refresh numbers from power-on\n"
    "                  e.g. tavrel --from 9.5\n"
    "  --to T2         end the captures (and the run) at T2 seconds of the machine's clock\n"
    "                  e.g. tavrel --record scene.mkv --from 9.5 --to 14\n"
    "  --keys SPEC     press keys at times of the machine's clock: KEY@T holds KEY from\n"
    "                  T seconds on, KEY@T1-T2 presses it at T1 and lets go at T2; KEY is\n"
    "                  esc enter space tab ctrl alt up down left right\n"
    "                  e.g. tavrel --headless --keys esc@12.5,space@2-3\n"
    "  --fullscreen    start the window in fullscreen (Alt+Enter or F11 toggles it)\n"
    "                  e.g. tavrel --fullscreen\n"
    "  --vsync on|off  on (the default): the window shows the newest refresh at each of the\n"
    "                  display's own, without tearing; off: each as soon as it is made\n"
    "                  e.g. tavrel --vsync off\n"
    "  --force         replace the frames, WAV file or video of an earlier run, and\n"
    "                  clear the hidden temporary files of one that was killed\n"
    "                  e.g. tavrel --frames frames --force\n"
    "  --help          show this help and stop\n"
    "                  e.g. tavrel --help\n"
    "  --version       show the version and stop\n"
    "                  e.g. tavrel --version\n"
    "\n"
    "In the window: Esc ends the show at its next checkpoint, Alt+Enter or F11 toggles\n"
    "fullscreen, F12 saves the picture as tavrel-0001.png (upward) in the current folder,\n"
    "closing the window or Ctrl+C ends the show at once (a second Ctrl+C stops there).\n"
    "Space or P pauses and resumes; while paused . and , step one refresh on and back; the\n"
    "arrows jump 5 s, Page Down and Page Up 30 s; Home plays again from power-on.\n";

// "WxH": two even whole numbers from 2 to VIDEO_MAX_SIDE.
static bool parse_video_size(const std::string& text, int* width, int* height)
{
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos || cross == 0 || cross + 1 == text.size()) return false;
    int sides[2];
    const std::string parts[2] = {text.substr(0, cross), text.substr(cross + 1)};
    for (int i = 0; i < 2; ++i) {
        if (parts[i].size() > 5) return false;
        for (char c : parts[i]) {
            if (c < '0' || c > '9') return false;
        }
        sides[i] = std::atoi(parts[i].c_str());
        if (sides[i] < 2 || sides[i] > VIDEO_MAX_SIDE || sides[i] % 2 != 0) return false;
    }
    *width = sides[0];
    *height = sides[1];
    return true;
}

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

int main(int argc, char** argv)
{
    CLI::App app{"tavrel", "tavrel"};
    app.set_help_flag();  // the help text is our own, with an example for each option
    bool help = false, version = false, headless = false, fullscreen = false, force = false;
    bool record_cfr = false;
    std::string frames, wav, record, record_size, keys, from, to, vsync = "on";
    std::vector<std::string> ignored;  // the intro takes no arguments and ignores any given
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--headless", headless);
    app.add_option("--frames", frames);
    app.add_option("--wav", wav);
    app.add_option("--record", record);
    app.add_option("--record-size", record_size);
    app.add_flag("--record-cfr", record_cfr);
    app.add_option("--keys", keys);
    app.add_option("--from", from);
    app.add_option("--to", to);
    app.add_option("--vsync", vsync);
    app.add_flag("--fullscreen", fullscreen);
    app.add_flag("--force", force);
    app.add_option("arguments", ignored);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "tavrel: %s\n%s", error.what(), USAGE);
        return EXIT_USAGE;
    }
    if (help) {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (version) {
        std::puts("tavrel " TAVREL_VERSION);
        return 0;
    }
    const struct {
        const char* option;
        const std::string& value;
    } paths[] = {{"--frames", frames}, {"--wav", wav}, {"--record", record}};
    for (const auto& path : paths) {
        if (app.count(path.option) > 0 && path.value.empty()) {
            std::fprintf(stderr, "tavrel: %s needs a name\n%s", path.option, USAGE);
            return EXIT_USAGE;
        }
    }

    int video_width = VIDEO_DEFAULT_WIDTH, video_height = VIDEO_DEFAULT_HEIGHT;
    if (app.count("--record-size") > 0) {
        if (!parse_video_size(record_size, &video_width, &video_height)) {
            std::fprintf(stderr,
                         "tavrel: --record-size \"%s\" is not a video size: give WxH, two even "
                         "numbers from 2 to %d, e.g. 1600x1200\n",
                         record_size.c_str(), VIDEO_MAX_SIDE);
            return EXIT_USAGE;
        }
        if (record.empty()) {
            std::fprintf(stderr, "tavrel: --record-size needs --record FILE\n%s", USAGE);
            return EXIT_USAGE;
        }
    }

    if (record_cfr && record.empty()) {
        std::fprintf(stderr, "tavrel: --record-cfr needs --record FILE\n%s", USAGE);
        return EXIT_USAGE;
    }

    std::int64_t from_ns = 0, to_ns = -1;
    const struct {
        const char* option;
        const std::string& text;
        std::int64_t* time_ns;
    } times[] = {{"--from", from, &from_ns}, {"--to", to, &to_ns}};
    for (const auto& time : times) {
        if (app.count(time.option) > 0 && !host_parse_seconds(time.text, time.time_ns)) {
            std::fprintf(stderr,
                         "tavrel: %s \"%s\" is not a time: give decimal seconds of the "
                         "machine's clock, e.g. 9.5\n",
                         time.option, time.text.c_str());
            return EXIT_USAGE;
        }
    }
    const bool capturing = !frames.empty() || !wav.empty() || !record.empty();
    if (vsync != "on" && vsync != "off") {
        std::fprintf(stderr, "tavrel: --vsync takes on or off, not \"%s\"\n%s", vsync.c_str(),
                     USAGE);
        return EXIT_USAGE;
    }
    if (to_ns >= 0 && to_ns <= from_ns) {
        std::fprintf(stderr, "tavrel: --to must come after --from (and after 0)\n");
        return EXIT_USAGE;
    }
    if (to_ns >= 0 && !capturing && !headless) {
        std::fprintf(stderr, "tavrel: --to needs --headless, --frames, --wav or --record\n%s",
                     USAGE);
        return EXIT_USAGE;
    }

    KeyScript script;
    std::string error;
    if (app.count("--keys") > 0 && !host_key_script_parse(keys, &script, &error)) {
        std::fprintf(stderr, "tavrel: %s\n", error.c_str());
        return EXIT_USAGE;
    }

    // The intro is loaded before any output is made, so that a missing module leaves nothing.
    module_path = intro_module_path();
    if (!intro_module_load(module_path, &intro, &error)) {
        std::fprintf(stderr, "tavrel: %s\n", error.c_str());
        return EXIT_FAILURE_BEFORE_SHOW;
    }

    if (headless || capturing) {
        HeadlessSettings settings;
        settings.frames_folder = frames;
        settings.wav_path = wav;
        settings.video_path = record;
        settings.video_width = video_width;
        settings.video_height = video_height;
        settings.video_every_refresh = record_cfr;
        settings.force = force;
        settings.keys = script;
        settings.from_ns = from_ns;
        settings.to_ns = to_ns;
        if (!host_headless_start(settings, &error)) {
            std::fprintf(stderr, "tavrel: %s\n", error.c_str());
            return EXIT_FAILURE_BEFORE_SHOW;
        }
        next_host = host_headless;
        run_machine();
    }
    WindowSettings settings;
    settings.fullscreen = fullscreen;
    settings.vsync = vsync != "off";
    settings.from_ns = from_ns;
    settings.keys = script;
    if (!host_window_open(settings, &error)) {
        std::fprintf(stderr, "tavrel: %s\n", error.c_str());
        return EXIT_FAILURE_BEFORE_SHOW;
    }
    next_host = host_window;
    power_on_again = host_window_after_the_end;
    host_window_run(run_machine);
}
