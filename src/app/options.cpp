// options.cpp - tavrel's options with their help, and the checks of a command line.
#include "app/options.h"

#include "host/headless/headless.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

// Each row both registers the option with CLI11 in options_parse (an empty argument makes it a
// flag, otherwise its text is stored by name) and supplies the usage and help text through
// TAVREL_PROGRAM, so a new row is accepted and documented at once. Any checks of its value still
// have to be written in options_parse.
static const OptionText OPTIONS[] = {
    {"--headless", "",
     "run without a window or sound device, as fast as the machine allows",
     "tavrel --headless"},
    {"--frames", "DIR",
     "write every refresh from power-on as DIR/frame-000000.png upward:\n"
     "8-bit indexed, 320 x 200 in graphics mode, 720 x 400 in the 16\n"
     "colours of the text screen; implies --headless",
     "tavrel --frames frames"},
    {"--wav", "FILE",
     "write the show's sound as 16-bit stereo WAV at 45000 Hz;\n"
     "implies --headless",
     "tavrel --wav show.wav"},
    {"--record", "FILE",
     "record the show with its sound as a video, faster than it plays:\n"
     ".mkv is lossless, .mp4 is H.264 for sharing, .webm is VP9; a frame\n"
     "for each refresh that differs from the one before, at the time of\n"
     "its refresh (70.086 a second); implies --headless",
     "tavrel --record show.mkv"},
    {"--record-size", "WxH",
     "the video's size, even numbers up to 8192 (default 1600x1200,\n"
     "where every pixel of the 320 x 200 picture is exactly 5 x 6)",
     "tavrel --record show.mp4 --record-size 1280x960"},
    {"--record-cfr", "",
     "a frame for every refresh, repeats too, at a constant rate, for\n"
     "editors that want one",
     "tavrel --record show.mp4 --record-cfr"},
    {"--from", "T1",
     "start at T1 seconds of the machine's clock: the show runs there\n"
     "at once, then the window plays on, or the captures begin; frames\n"
     "keep their refresh numbers from power-on",
     "tavrel --from 9.5"},
    {"--to", "T2",
     "end the captures (and the run) at T2 seconds of the machine's clock",
     "tavrel --record scene.mkv --from 9.5 --to 14"},
    {"--keys", "SPEC",
     "press keys at times of the machine's clock: KEY@T holds KEY from\n"
     "T seconds on, KEY@T1-T2 presses it at T1 and lets go at T2; KEY is\n"
     "esc enter space tab ctrl alt up down left right",
     "tavrel --headless --keys esc@12.5,space@2-3"},
    {"--fullscreen", "",
     "start the window in fullscreen (Alt+Enter or F11 toggles it)",
     "tavrel --fullscreen"},
    {"--vsync", "on|off",
     "on (the default): the window shows the newest refresh at each of the\n"
     "display's own, without tearing; off: each as soon as it is made",
     "tavrel --vsync off"},
    {"--exit-at-end", "",
     "close the window when the show ends, rather than stay on the credits\n"
     "until Esc, Q or closing the window",
     "tavrel --exit-at-end"},
    {"--look", "sharp|vga",
     "how the window and --record draw the picture scaled up: sharp (the\n"
     "default) keeps square pixels, exactly 5 x 6 each at 1600 x 1200; vga\n"
     "draws a 1998 VGA monitor: scanned lines, the signal's softness, its\n"
     "gamma (through OpenGL: EGL without a display for --record); --frames\n"
     "and --wav are the same with either",
     "tavrel --record show.mp4 --record-size 2880x2160 --look vga"},
    {"--force", "",
     "replace the frames, WAV file or video of an earlier run, and\n"
     "clear the hidden temporary files of one that was killed",
     "tavrel --frames frames --force"},
    {"--data", "DIR",
     "read the intro's data files from DIR; without it they come from the\n"
     "current folder, or when it holds none of them, from the installed\n"
     "ones; outputs still go where tavrel was started",
     "tavrel --data ~/tavrel-data --frames frames"},
    {"--help", "", "show this help and stop", "tavrel --help"},
    {"--version", "", "show the version and stop", "tavrel --version"},
};

// The record that refuse passes to command_usage and that --help passes to command_help.
const ProgramText TAVREL_PROGRAM = {
    "tavrel",
    "a 1998 DOS intro on a stand-in PC: VGA fire, a music module, a credits box.",
    "It reads its data files from the current folder, as a DOS program did, or from the\n"
    "installed ones when there are none there; with no options it plays in a window.",
    OPTIONS,
    "KEYS",
    "In the window: Esc ends the show at its next checkpoint, Alt+Enter or F11 toggles\n"
    "fullscreen, F12 saves the picture as tavrel-0001.png (upward) in the current folder\n"
    "(for an installed tavrel, the pictures folder), L switches the look (sharp, vga) where\n"
    "the window draws through OpenGL.\n"
    "Space or P pauses and resumes; while paused . and , step one refresh on and back; the\n"
    "arrows jump 5 s, Page Down and Page Up 30 s; Home plays again from power-on.\n"
    "? or F1 shows these keys over the picture; M mutes and unmutes, + and - change the\n"
    "volume (of the window's sound only).\n"
    "At the end the window stays on the credits, paused, the arrows, Page Up and Home still\n"
    "working; Esc then closes it. Q, closing the window or Ctrl+C ends the show at once\n"
    "(a second Ctrl+C stops there).",
};

// "WxH": two even whole numbers from 2 to VIDEO_MAX_SIDE.
static bool parse_video_size(const std::string& text, int* width, int* height)
{
    const std::size_t cross = text.find('x');
    // Refuses a size with no 'x', or nothing before or after it; only lower-case 'x' is accepted,
    // and a second 'x' lands in the height and fails the digit test.
    if (cross == std::string::npos || cross == 0 || cross + 1 == text.size()) return false;
    int sides[2];
    const std::string parts[2] = {text.substr(0, cross), text.substr(cross + 1)};
    for (int i = 0; i < 2; ++i) {
        // More than five digits is refused before atoi, so the number cannot overflow int; "01600"
        // is still accepted as 1600.
        if (parts[i].size() > 5) return false;
        for (char c : parts[i]) {
            if (c < '0' || c > '9') return false;
        }
        sides[i] = std::atoi(parts[i].c_str());
        // Example: "1601x1200" is refused for the odd width, and "0x2" because 0 is below 2.
        if (sides[i] < 2 || sides[i] > VIDEO_MAX_SIDE || sides[i] % 2 != 0) return false;
    }
    *width = sides[0];
    *height = sides[1];
    return true;
}

static bool ends_with(const std::string& text, const char* suffix)
{
    const std::size_t length = std::strlen(suffix);
    // The text must be strictly longer than the suffix: ".mkv" alone does not count as ending in
    // ".mkv".
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

// The line for an argument that is not an option: the intro takes none, so it would do
// nothing. Says what it was probably meant to be.
static std::string what_a_word_meant(int argc, const char* const* argv, const std::string& word)
{
    // A "--" anywhere on the line is taken as the reason, since CLI11 hands every word after it to
    // the positional list.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            return "\"" + word + "\" comes after --, where nothing is read: put the options "
                   "before it";
        }
    }
    std::string lower;
    // The lower-case copy serves only the suffix tests; the message quotes the word as given, e.g.
    // "SHOW.MKV" suggests --record SHOW.MKV.
    for (const char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string meant;
    if (ends_with(lower, ".mkv") || ends_with(lower, ".mp4") || ends_with(lower, ".webm")) {
        meant = "; to record the show, give --record " + word;
    } else if (ends_with(lower, ".wav")) {
        meant = "; to capture the sound, give --wav " + word;
    }
    return "\"" + word + "\" is not an option, and tavrel takes no other arguments" + meant;
}

// The message always ends in a newline and is followed by the usage lines when with_usage is set.
// Call sites pass false where the reason already says what to give. It returns OPTIONS_REFUSED so
// they can return its result directly.
static OptionsAction refuse(std::string* message, const std::string& reason, bool with_usage)
{
    *message = "tavrel: " + reason + "\n" + (with_usage ? command_usage(TAVREL_PROGRAM) : "");
    return OPTIONS_REFUSED;
}

OptionsAction options_parse(int argc, const char* const* argv, TavrelSettings* settings,
                            std::string* message)
{
    *settings = TavrelSettings{};
    message->clear();
    CLI::App app{"tavrel", "tavrel"};
    // With no arguments this removes CLI11's own help flag, so -h and --help are registered below
    // as an ordinary flag from the table.
    app.set_help_flag();  // the help text is our own, with an example for each option
    // add_option keeps a reference to the map's string; std::map never moves its elements on
    // insertion, so those references stay valid while later options are added.
    std::map<std::string, std::string> values;  // each option's argument as given
    for (const OptionText& option : OPTIONS) {
        const std::string names =
            std::string(option.name) == "--help" ? "-h,--help" : std::string(option.name);
        if (option.argument[0] == '\0') {
            app.add_flag(names);
        } else {
            app.add_option(names, values[option.name]);
        }
    }
    std::vector<std::string> words;  // arguments that are not options: refused below
    // A name without dashes makes a positional option, collecting every word that is not an
    // option.
    app.add_option("arguments", words);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Error& error) {
        // Unknown options, missing values and other CLI11 failures are reported with its text and
        // the usage lines.
        return refuse(message, error.what(), true);
    }
    // count tells an option that was given from one left at its default, which matters for --vsync
    // and for options whose value may be empty.
    auto given = [&](const char* option) { return app.count(option) > 0; };
    const std::string &frames = values["--frames"], &wav = values["--wav"],
                      &record = values["--record"], &record_size = values["--record-size"];
    const bool headless = given("--headless"), record_cfr = given("--record-cfr");
    const std::string vsync = given("--vsync") ? values["--vsync"] : "on";
    const bool help = given("--help"), version = given("--version");
    // Help and version are answered before any value is checked, so "--help --to x" shows the
    // help; help wins when both are given.
    if (help) {
        *message = command_help(TAVREL_PROGRAM);
        return OPTIONS_SHOW_HELP;
    }
    if (version) {
        *message = "tavrel " TAVREL_VERSION "\n";
        return OPTIONS_SHOW_VERSION;
    }
    const struct {
        const char* option;
        const std::string& value;
    } paths[] = {{"--frames", frames}, {"--wav", wav}, {"--record", record},
                 {"--data", values["--data"]}};
    for (const auto& path : paths) {
        // An empty name such as --frames "" is refused, because an empty path would otherwise read
        // below as the option not being given.
        if (given(path.option) && path.value.empty()) {
            return refuse(message, std::string(path.option) + " needs a name", true);
        }
    }

    if (given("--record-size")) {
        // The size is checked before its need for --record; a bad size is reported without the
        // usage lines, since the message shows the form.
        if (!parse_video_size(record_size, &settings->video_width, &settings->video_height)) {
            return refuse(message,
                          "--record-size \"" + record_size +
                              "\" is not a video size: give WxH, two even numbers from 2 to " +
                              std::to_string(VIDEO_MAX_SIDE) + ", e.g. 1600x1200",
                          false);
        }
        if (record.empty()) return refuse(message, "--record-size needs --record FILE", true);
    }
    if (record_cfr && record.empty()) {
        return refuse(message, "--record-cfr needs --record FILE", true);
    }

    const struct {
        const char* option;
        const std::string& text;
        std::int64_t* time_ns;
    } times[] = {{"--from", values["--from"], &settings->from_ns},
                 {"--to", values["--to"], &settings->to_ns}};
    for (const auto& time : times) {
        // Each time is parsed into nanoseconds and stored straight into settings; a negative to_ns
        // is what the checks below take as no --to.
        if (given(time.option) && !host_parse_seconds(time.text, time.time_ns)) {
            return refuse(message,
                          std::string(time.option) + " \"" + time.text +
                              "\" is not a time: give decimal seconds of the machine's "
                              "clock, e.g. 9.5",
                          false);
        }
    }
    // Any one of the three outputs makes a capture run, which the window does not serve.
    const bool capturing = !frames.empty() || !wav.empty() || !record.empty();
    if (given("--look") && !host_look_from_name(values["--look"].c_str(), &settings->look)) {
        return refuse(message, "--look takes sharp or vga, not \"" + values["--look"] + "\"",
                      true);
    }
    if (vsync != "on" && vsync != "off") {
        return refuse(message, "--vsync takes on or off, not \"" + vsync + "\"", true);
    }
    // Example: "--from 9.5 --to 9.5" is refused, while "--from 9.5 --to 14" passes.
    if (settings->to_ns >= 0 && settings->to_ns <= settings->from_ns) {
        return refuse(message, "--to must come after --from (and after 0)", false);
    }
    // With neither captures nor --headless the run opens a window, which takes no --to.
    if (settings->to_ns >= 0 && !capturing && !headless) {
        return refuse(message, "--to needs --headless, --frames, --wav or --record", true);
    }

    std::string error;
    // The key script parser writes its own line into error, which is used as the whole reason.
    if (given("--keys") && !host_key_script_parse(values["--keys"], &settings->keys, &error)) {
        return refuse(message, error, false);
    }
    // Only the first stray word is reported.
    if (!words.empty()) return refuse(message, what_a_word_meant(argc, argv, words[0]), false);
    for (const char* window_only : {"--fullscreen", "--vsync"}) {
        // Even "--vsync on", which asks for the default, is refused on a run without a window.
        if (given(window_only) && (headless || capturing)) {
            return refuse(message,
                          std::string(window_only) + " is for the window, and a run with " +
                              (capturing ? "captures" : "--headless") + " has none",
                          false);
        }
    }

    // Captures imply --headless, as their help says.
    settings->headless = headless || capturing;
    settings->frames_folder = frames;
    settings->wav_path = wav;
    settings->video_path = record;
    settings->video_every_refresh = record_cfr;
    settings->fullscreen = given("--fullscreen");
    // vsync is already known to be "on" or "off" here.
    settings->vsync = vsync != "off";
    settings->force = given("--force");
    settings->exit_at_end = given("--exit-at-end");
    // Kept as given; main hands it to folders_find_data, which checks it and picks the folder.
    settings->data_folder = values["--data"];
    return OPTIONS_RUN;
}

HeadlessSettings options_headless_settings(const TavrelSettings& options)
{
    // Only what the headless host uses is copied: fullscreen, vsync, exit_at_end and the data
    // folder are left out. main calls this after enter_data_folder, so the output paths are
    // already absolute.
    HeadlessSettings settings;
    settings.frames_folder = options.frames_folder;
    settings.wav_path = options.wav_path;
    settings.video_path = options.video_path;
    settings.video_width = options.video_width;
    settings.video_height = options.video_height;
    settings.video_every_refresh = options.video_every_refresh;
    settings.video_look = options.look;
    settings.force = options.force;
    settings.keys = options.keys;
    settings.from_ns = options.from_ns;
    settings.to_ns = options.to_ns;
    return settings;
}
