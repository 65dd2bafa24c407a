// console_test.cpp - printing to stdout and the console log, ending the process, stopping loudly.
#include "recording_host.h"

#include "pc/machine_parts.h"
#include "pc/pc.h"
#include "pc/pc_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

TEST(Console, PrintFormatsAnyLengthAndWritesTheBytesUnchanged)
{
    pc_test_reset();
    const std::string long_text(100000, 'x');
    ::testing::internal::CaptureStdout();
    pc_print("%s|%d|%5.2f|\r\n\xB0", long_text.c_str(), -42, 3.14159);
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string expected = long_text + "|-42| 3.14|\r\n\xB0";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(pc_test_console(), expected);
    pc_test_reset();
    EXPECT_EQ(pc_test_console(), "");
}

// A title read from a file may hold escape sequences: the text screen shows their bytes as
// the PC would, the terminal gets the same glyphs in UTF-8 and nothing it would act on.
TEST(Console, ControlBytesReachTheTerminalAsTheirGlyphs)
{
    struct GlyphCase { const char* name; const char* printed; const char* on_terminal; };
    const GlyphCase cases[] = {
        {"an escape sequence", "\x1B]0;owned\x07\x1B[2J", "←]0;owned•←[2J"},
        {"the first and last control bytes, and DEL", "\x01\x1F\x7F", "☺▼⌂"},
        {"line moves the text screen makes too", "a\tb\bc\r\n", "a\tb\bc\r\n"},
        {"bytes from 80h on, as they are", "\x80\xFF", "\x80\xFF"},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc_test_reset();
        ::testing::internal::CaptureStdout();
        pc_print("%s", c.printed);
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.on_terminal);
        EXPECT_EQ(pc_test_console(), c.printed);
    }
    pc_test_reset();
    pc_print("\x1B[");
    EXPECT_EQ(pc_test_text_screen()[0] & 0xFF, 0x1B) << "the text screen keeps the PC's glyph";
}

TEST(Console, OnlyAMachineATestResetKeepsRecordsOfConsoleTextAndPortWrites)
{
    pc_test_reset();
    ::testing::internal::CaptureStdout();
    pc_print("recorded");
    pc_port_out(0x3C8, 1);
    // Powered on as the program powers it on, the machine keeps no records.
    pc_power_on(Host{}, nullptr);
    pc_print(", not recorded");
    pc_port_out(0x3C8, 2);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "recorded, not recorded");
    EXPECT_EQ(pc_test_console(), "recorded");
    ASSERT_EQ(pc_test_port_writes().size(), 1u);
    EXPECT_EQ(pc_test_port_writes()[0].value, 1);
    pc_test_reset();
}

void power_off_reporting(int status)
{
    std::fprintf(stderr, "power_off %d after %zu sound frames\n", status,
                 recording.audio.size() / 2);
}

void power_off_failing(int status)
{
    std::fprintf(stderr, "power_off %d\n", status);
    pc_fatal("failing again");
}

using ConsoleDeathTest = ::testing::Test;

TEST_F(ConsoleDeathTest, ExitPushesTheSoundTellsTheHostFlushesAndEndsWithTheStatus)
{
    Host host = recording_host();
    host.power_off = power_off_reporting;
    pc_test_reset(&host);
    // Two seconds in: 90000 frames of sound are due, all pushed before the host's last call.
    pc_test_advance_ns(2000000000);
    EXPECT_EXIT(
        {
            // Printed text still in stdout's buffer comes out after the host's last call.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pc_print("unflushed");
            pc_exit(7);
        },
        ::testing::ExitedWithCode(7), "^power_off 7 after 90000 sound frames\nunflushed$");
    pc_test_reset();
}

TEST_F(ConsoleDeathTest, FatalPrintsOneLineAndEndsWithStatus3)
{
    Host host = recording_host();
    host.power_off = power_off_reporting;
    pc_test_reset(&host);
    EXPECT_EXIT(pc_fatal("something %s", "odd"), ::testing::ExitedWithCode(3),
                "^tavrel: machine: something odd\npower_off 3 after 0 sound frames\n$");
    pc_test_reset();
}

TEST_F(ConsoleDeathTest, AFailureWhileFailingDoesNotRecurse)
{
    Host host = recording_host();
    host.power_off = power_off_failing;
    pc_test_reset(&host);
    EXPECT_EXIT(pc_exit(0), ::testing::ExitedWithCode(3),
                "^power_off 0\ntavrel: machine: failing again\n$");
    pc_test_reset();
}

}  // namespace
