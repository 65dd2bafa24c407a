// options_test.cpp - reading tavrel's command line into settings, and the manual page made
// from the same description as --help.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the list by value, so putting the program name in front never changes the caller's list.
// The list is then handed to options_parse as the count and pointer pair that main receives.
OptionsAction parse(std::vector<const char*> arguments, TavrelSettings* settings,
                    std::string* message)
{
    // The program name sits in the first slot, as in a real argv, so each test list holds only the
    // options themselves.
    arguments.insert(arguments.begin(), "tavrel");
    return options_parse(static_cast<int>(arguments.size()), arguments.data(), settings,
                         message);
}

// One settings object is reused for a second parse, which shows that each parse starts again from
// defaults and does not build on the earlier result.
TEST(Options, SettingsFromACommandLine)
{
    TavrelSettings settings;
    std::string message;
    ASSERT_EQ(parse({"--record", "a.mp4", "--record-size", "640x480", "--record-cfr", "--from",
                     "1.5", "--to", "3", "--keys", "esc@2", "--force"},
                    &settings, &message),
              OPTIONS_RUN)
        << message;
    // No --headless appears here, yet headless is set because --record is given.
    EXPECT_TRUE(settings.headless);  // a capture implies it
    EXPECT_EQ(settings.video_path, "a.mp4");
    EXPECT_EQ(settings.video_width, 640);
    EXPECT_EQ(settings.video_height, 480);
    EXPECT_TRUE(settings.video_every_refresh);
    // Times are given in seconds and kept in nanoseconds: "1.5" becomes 1'500'000'000 and "3"
    // becomes 3'000'000'000.
    EXPECT_EQ(settings.from_ns, 1'500'000'000);
    EXPECT_EQ(settings.to_ns, 3'000'000'000);
    EXPECT_EQ(settings.keys.events.size(), 1u);
    EXPECT_TRUE(settings.force);

    // Without --look the look stays sharp.
    EXPECT_EQ(settings.look, Look::sharp);

    ASSERT_EQ(parse({"--vsync", "off", "--fullscreen", "--look", "vga"}, &settings, &message),
              OPTIONS_RUN);
    EXPECT_EQ(settings.look, Look::vga);
    EXPECT_FALSE(settings.headless);
    EXPECT_FALSE(settings.vsync);
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_EQ(settings.to_ns, -1);  // nothing left from the parse before

    // The -h wins even after a valid --frames f, and the message is the whole help text that
    // command_help builds from the same program description.
    EXPECT_EQ(parse({"--frames", "f", "-h"}, &settings, &message), OPTIONS_SHOW_HELP);
    EXPECT_EQ(message, command_help(TAVREL_PROGRAM));
    EXPECT_EQ(parse({"--version"}, &settings, &message), OPTIONS_SHOW_VERSION);
    // TAVREL_VERSION is a string literal, so it joins the surrounding literals into one expected
    // line.
    EXPECT_EQ(message, "tavrel " TAVREL_VERSION "\n");
}

// Each case gives a part that the one refusal message must contain, plus whether the usage line
// must appear with it.
TEST(Options, RefusalsSayWhyInOneMessage)
{
    const struct {
        std::vector<const char*> arguments;
        const char* reason;
        // When true, the message must contain "usage: tavrel", and when false it must not, because
        // the check below compares both ways.
        bool usage;
    } cases[] = {
        {{"--bogus"}, "tavrel: The following argument was not expected: --bogus", true},
        {{"--wav", ""}, "tavrel: --wav needs a name", true},
        {{"--record-size", "7x4", "--record", "a.mkv"}, "\"7x4\" is not a video size", false},
        {{"--from", "-1"}, "\"-1\" is not a time", false},
        {{"--headless", "--from", "5", "--to", "5"}, "--to must come after --from", false},
        {{"--to", "3"}, "--to needs --headless", true},
        {{"--vsync", "maybe"}, "not \"maybe\"", true},
        {{"--look", "crt"}, "--look takes sharp or vga, not \"crt\"", true},
        {{"--keys", "esc@soon"}, "\"esc@soon\"", false},
        // Arguments that would do nothing at all.
        {{"show.mkv"}, "\"show.mkv\" is not an option, and tavrel takes no other arguments; "
                       "to record the show, give --record show.mkv", false},
        {{"Show.WAV", "--headless"}, "to capture the sound, give --wav Show.WAV", false},
        {{"now"}, "\"now\" is not an option", false},
        {{"--headless", "--", "--wav", "x.wav"}, "\"--wav\" comes after --", false},
        {{"--headless", "--fullscreen"}, "--fullscreen is for the window", false},
        {{"--wav", "a.wav", "--vsync", "off"}, "--vsync is for the window", false},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.reason);
        TavrelSettings settings;
        std::string message;
        EXPECT_EQ(parse(refused.arguments, &settings, &message), OPTIONS_REFUSED);
        // A prefix test: rfind from position 0 can only match at the start, so every refusal
        // begins with "tavrel: ", even for reasons listed here without it.
        EXPECT_EQ(message.rfind("tavrel: ", 0), 0u) << message;
        EXPECT_NE(message.find(refused.reason), std::string::npos) << message;
        EXPECT_EQ(message.find("usage: tavrel") != std::string::npos, refused.usage) << message;
    }
}

TEST(Options, ManualPageHasEveryOptionWithItsExample)
{
    const std::string page = command_man_page(TAVREL_PROGRAM, "9.9");
    // The header carries manual section 6 and the version passed in ("9.9"), not the built
    // version.
    EXPECT_EQ(page.rfind(".TH TAVREL 6 \"\" \"tavrel 9.9\"", 0), 0u);
    for (const OptionText& option : TAVREL_PROGRAM.options) {
        SCOPED_TRACE(option.name);
        std::string name;  // as roff writes it, with minus signs
        // roff writes a minus as a backslash and a hyphen, so "--wav" is looked for as "\-\-wav".
        for (char c : std::string(option.name)) {
            if (c == '-') name += '\\';
            name += c;
        }
        // Each option needs its own tagged paragraph opening with its bold name.
        const std::size_t listed = page.find(".TP\n.B " + name);
        ASSERT_NE(listed, std::string::npos);
        EXPECT_LT(page.find(".RB [ " + name), listed);  // in the synopsis too
        const std::size_t example = page.find("e.g. \\fB", listed);
        ASSERT_NE(example, std::string::npos);
        // The option's own name must appear on the same line as the "e.g." that follows its entry.
        EXPECT_LT(page.find(name, example), page.find('\n', example));
    }
    // No line of text may start with a period or quote, which roff would take for a request.
    std::size_t line = 0;
    while (line < page.size()) {
        const std::size_t end = page.find('\n', line);
        const std::string text = page.substr(line, end - line);
        if (!text.empty() && (text[0] == '.' || text[0] == '\'')) {
            // Only the requests the page is meant to use may start a line, so any other leading
            // period or quote fails.
            EXPECT_TRUE(text.rfind(".TH ", 0) == 0 || text.rfind(".SH ", 0) == 0 ||
                        text == ".TP" || text == ".br" || text == ".nh" || text.rfind(".B ", 0) == 0 ||
                        text.rfind(".RB ", 0) == 0 || text.rfind(".IR ", 0) == 0)
                << text;
        }
        line = end + 1;
    }
}

}  // namespace
