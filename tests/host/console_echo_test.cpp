// console_echo_test.cpp - the program's console text printed once across power-ons.
#include "host/console_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The writes of one power-on; the ones let through, joined.
std::string run(ConsoleEcho& echo, bool asked, const std::vector<std::string>& writes)
{
    console_echo_power_on(echo, asked);
    std::string printed;
    for (const std::string& text : writes) {
        if (console_echo_take(echo, text.data(), text.size())) printed += text;
    }
    return printed;
}

}  // namespace

TEST(ConsoleEcho, PrintsEachWriteOnceUntilTheUserStartsAgain)
{
    const std::vector<std::string> report = {"Loading\n", "Channels: 8\n"};
    const std::vector<std::string> whole = {"Loading\n", "Channels: 8\n", "credits\n"};
    ConsoleEcho echo;
    EXPECT_EQ(run(echo, true, report), "Loading\nChannels: 8\n") << "the start";
    EXPECT_EQ(run(echo, false, {"Loading\n"}), "") << "a seek back before the report's end";
    EXPECT_EQ(run(echo, false, report), "") << "a seek";
    EXPECT_EQ(run(echo, false, whole), "credits\n") << "a jump past the end: only what is new";
    EXPECT_EQ(run(echo, false, whole), "") << "and not twice";
    EXPECT_EQ(run(echo, true, report), "Loading\nChannels: 8\n") << "Home prints it again";
    // A file gone between power-ons: the program says something else, which is news, and so
    // is everything after it.
    EXPECT_EQ(run(echo, false, {"Loading\n", "Can't find the file\n", "Channels: 8\n"}),
              "Can't find the file\nChannels: 8\n");
}
