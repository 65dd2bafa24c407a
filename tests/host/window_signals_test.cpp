// window_signals_test.cpp - signals to the window under Xvfb: the first ends the show through
// its normal shutdown, credits and all; a second stops the program at once.
#include "host/command_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(WindowSignals, TheFirstEndsTheShowAndASecondStopsAtOnce)
{
    if (!on_path("xvfb-run") || !on_path("xdotool")) {
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    }
    const struct {
        const char* signals;
        const char* status;
        bool credits;
        const char* said;
    } cases[] = {
        {"INT", "0\n", true, ""},
        {"HUP", "0\n", true, ""},
        // Two different ones, so that the second is not merged into the first while pending.
        {"INT TERM", "143\n", false, "stopped at once by a second signal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signals);
        std::string name = (fs::temp_directory_path() / "tavrel-signals-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        const fs::path out = name;
        const std::string command =
            "cd " + quoted(TAVREL_DATA_DIR) + " && SDL_AUDIODRIVER=dummy xvfb-run -a " +
            quoted(std::string(TAVREL_TESTS_DIR) + "/host/data/window_signals.sh") + " " +
            quoted(TAVREL_BINARY) + " " + quoted(out.string()) + " " + c.signals +
            " > /dev/null 2>&1";
        std::system(command.c_str());
        EXPECT_EQ(read_text(out / "status"), c.status) << read_text(out / "stderr");
        EXPECT_EQ(read_text(out / "stdout").find("Copyright (c) 1998 Tavrel Industries") !=
                      std::string::npos,
                  c.credits)
            << read_text(out / "stdout");
        EXPECT_NE(read_text(out / "stderr").find(c.said), std::string::npos)
            << read_text(out / "stderr");
        fs::remove_all(out);
    }
}
