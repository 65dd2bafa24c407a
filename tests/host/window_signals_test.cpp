// window_signals_test.cpp - signals to the window under Xvfb: the first ends the show through
// its normal shutdown, credits and all; a second stops the program at once.
#include "common/test_files.h"
#include "common/test_program.h"
#include "host/window_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

TEST(WindowSignals, TheFirstEndsTheShowAndASecondStopsAtOnce)
{
    if (!on_path("xvfb-run") || !on_path("xdotool")) {
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    }
    const struct {
        const char* signals;
        std::set<std::string> statuses;
        bool credits;
        const char* said;
    } cases[] = {
        {"INT", {"0\n"}, true, ""},
        {"HUP", {"0\n"}, true, ""},
        // Two different ones, so that the second is not merged into the first while pending.
        // Sent back to back, they may reach two of the program's threads at once, so either
        // may be the one it takes second: 128 + that one's number.
        {"INT TERM", {"130\n", "143\n"}, false, "stopped at once by a second signal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signals);
        const ShowFolder show;
        const ScratchFolder scratch;
        const fs::path out = scratch.path;
        ProgramStart window = window_script("window_signals.sh", show.path, out);
        std::istringstream signals(c.signals);
        for (std::string signal; signals >> signal;) window.arguments.push_back(signal);
        run_program(window);
        ASSERT_EQ(read_text(out / "failure"), "") << read_text(out / "stderr");
        EXPECT_EQ(c.statuses.count(read_text(out / "status")), 1u)
            << read_text(out / "status") << read_text(out / "stderr");
        EXPECT_EQ(read_text(out / "stdout").find("Copyright (c) 1998 Tavrel Industries") !=
                      std::string::npos,
                  c.credits)
            << read_text(out / "stdout");
        EXPECT_NE(read_text(out / "stderr").find(c.said), std::string::npos)
            << read_text(out / "stderr");
    }
}
