// window_player_test.cpp - the window's player driven by keys under Xvfb, each step waiting on
// what the window shows: a close while paused, a seek past the end, a seek whose run fails,
// --from, a storm of keys, power-ons that give back what they took, and a display that goes
// away. Each ends by itself, with nothing reported by a sanitizer.
#include "common/test_files.h"
#include "common/test_program.h"
#include "host/window_script.h"
#include "host/player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* CREDITS = "Copyright (c) 1998 Tavrel Industries";

struct PlayerRun {
    fs::path out;
    std::string stdout_text, stderr_text, status, failure;
};

// Runs window_player.sh SCENARIO with the options in a fresh show folder.
PlayerRun drive(const ShowFolder& show, const ScratchFolder& scratch, const char* scenario,
                const std::vector<std::string>& options = {})
{
    ProgramStart window = window_script("window_player.sh", show.path, scratch.path);
    window.arguments.push_back(scenario);
    window.arguments.insert(window.arguments.end(), options.begin(), options.end());
    run_program(window);
    PlayerRun run;
    run.out = scratch.path;
    run.stdout_text = read_text(scratch.path / "stdout");
    run.stderr_text = read_text(scratch.path / "stderr");
    run.status = read_text(scratch.path / "status");
    run.failure = read_text(scratch.path / "failure");
    return run;
}

// The refresh in "tavrel - paused at 1.95 s, refresh 136..."; -1 when there is none.
long paused_refresh(const std::string& title)
{
    const std::size_t refresh = title.find(", refresh ");
    if (title.find("paused at ") == std::string::npos || refresh == std::string::npos) return -1;
    return std::strtol(title.c_str() + refresh + 10, nullptr, 10);
}

bool clean(const PlayerRun& run)
{
    return run.stderr_text.find("Sanitizer") == std::string::npos;
}

#define SKIP_WITHOUT_XVFB()                                                                   \
    if (!on_path("xvfb-run") || !on_path("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool"

// Three jumps pressed at once are each taken, in order: 15 s on, paused.
TEST(WindowPlayer, KeysTogetherAreEachTakenAndQWhilePausedEndsTheShow)
{
    SKIP_WITHOUT_XVFB();
    const ShowFolder show;
    const ScratchFolder scratch;
    const PlayerRun run = drive(show, scratch, "close-paused");
    ASSERT_EQ(run.failure, "") << run.stderr_text;
    const long paused = paused_refresh(read_text(run.out / "paused"));
    EXPECT_EQ(paused_refresh(read_text(run.out / "jumped")), paused + 3 * 350);
    EXPECT_EQ(run.status, "0\n") << run.stderr_text;
    EXPECT_NE(run.stdout_text.find(CREDITS), std::string::npos) << run.stdout_text;
    EXPECT_TRUE(clean(run)) << run.stderr_text;
}

// A jump past the end stops on the show's last refresh, paused, with the window open on the
// credits; a jump back from there works as before the end, and Esc then closes.
TEST(WindowPlayer, ASeekPastTheEndStaysOnTheLastRefreshUntilEsc)
{
    SKIP_WITHOUT_XVFB();
    const ShowFolder show;
    const ScratchFolder scratch;
    const PlayerRun run = drive(show, scratch, "past-end", {"--from", "15"});
    ASSERT_EQ(run.failure, "") << run.stderr_text;
    const long paused = paused_refresh(read_text(run.out / "paused"));
    const long end = paused_refresh(read_text(run.out / "end"));
    EXPECT_GE(paused, static_cast<long>(player_first_refresh_at(15000000000)));
    EXPECT_GT(end, paused);
    EXPECT_LT(end, paused + 2100);  // short of the 30 s jump: the show ended first
    EXPECT_EQ(paused_refresh(read_text(run.out / "back")), end - 350);
    EXPECT_EQ(run.status, "0\n") << run.stderr_text;
    EXPECT_NE(run.stdout_text.find(CREDITS), std::string::npos) << run.stdout_text;
    EXPECT_TRUE(clean(run)) << run.stderr_text;
}

// The picture file is gone: the jump's fresh run says so once and stops there, paused; it is
// never powered on again by itself. Q then ends the program with that run's status.
TEST(WindowPlayer, ASeekWhoseRunFailsStopsWhereItEndedAndSaysWhyOnce)
{
    SKIP_WITHOUT_XVFB();
    const ShowFolder show;
    const ScratchFolder scratch;
    const PlayerRun run = drive(show, scratch, "failed-seek");
    ASSERT_EQ(run.failure, "") << run.stderr_text;
    EXPECT_NE(read_text(run.out / "end").find("(Esc or Q closes)"), std::string::npos);
    EXPECT_EQ(occurrences(run.stdout_text, "TAVREL01.PCX not found"), 1u) << run.stdout_text;
    EXPECT_NE(run.status, "0\n");
    EXPECT_NE(run.status, "");
    EXPECT_TRUE(clean(run)) << run.stderr_text;
}

TEST(WindowPlayer, FromStartsAtTheRefreshTheCapturesStartAt)
{
    SKIP_WITHOUT_XVFB();
    const ShowFolder show;
    const ScratchFolder scratch;
    const PlayerRun run = drive(show, scratch, "from", {"--from", "10.5"});
    ASSERT_EQ(run.failure, "") << run.stderr_text;
    const long first = static_cast<long>(player_first_refresh_at(10500000000));
    const long paused = paused_refresh(read_text(run.out / "paused"));
    // Space waits for the seek's target, or pauses a moment after it on a busy machine.
    EXPECT_GE(paused, first);
    EXPECT_LT(paused, first + 350);
    EXPECT_EQ(run.status, "0\n") << run.stderr_text;
}

// Pauses, steps, jumps and Home as fast as they come, 10,000 of them, then Q: every key is
// taken in order or dropped at the close, and the program ends.
TEST(WindowPlayer, AStormOfPlayerKeysEndsInAClose)
{
    SKIP_WITHOUT_XVFB();
    const ShowFolder show;
    const ScratchFolder scratch;
    const PlayerRun run = drive(show, scratch, "storm");
    ASSERT_EQ(run.failure, "") << run.stderr_text;
    EXPECT_EQ(run.status, "0\n") << run.stderr_text;
    EXPECT_TRUE(clean(run)) << run.stderr_text;
}

// 50 power-ons: each gives back what the one before took (a leak fails the sanitizer build at
// the end), and the resident memory stays flat.
TEST(WindowPlayer, PowerOnsGiveBackWhatTheyTook)
{
    SKIP_WITHOUT_XVFB();
    const ShowFolder show;
    const ScratchFolder scratch;
    const PlayerRun run = drive(show, scratch, "rounds");
    ASSERT_EQ(run.failure, "") << run.stderr_text;
    EXPECT_EQ(run.status, "0\n") << run.stderr_text;
    EXPECT_TRUE(clean(run)) << run.stderr_text;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const long early_kb = std::strtol(read_text(run.out / "memory_5").c_str(), nullptr, 10);
    const long late_kb = std::strtol(read_text(run.out / "memory_25").c_str(), nullptr, 10);
    ASSERT_GT(early_kb, 0);
    EXPECT_LE(late_kb, early_kb + 1024) << early_kb << " kB after 10 power-ons";
#endif
}

// The X server goes away mid-show: the show ends through its own shutdown, credits and all,
// with one line saying why, and the machine's thread finishes before anything it uses goes.
TEST(WindowPlayer, LosingTheDisplayEndsTheShowThroughItsShutdown)
{
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    const ShowFolder show;
    const ScratchFolder scratch;
    ProgramStart window;
    window.program = std::string(TAVREL_TESTS_DIR) + "/host/data/window_lost_display.sh";
    window.arguments = {TAVREL_BINARY, scratch.path.string()};
    window.folder = show.path;
    window.environment = {"SDL_AUDIODRIVER=dummy"};
    run_program(window);
    const std::string errors = read_text(scratch.path / "stderr");
    ASSERT_EQ(read_text(scratch.path / "failure"), "") << errors;
    EXPECT_EQ(read_text(scratch.path / "status"), "0\n") << errors;
    EXPECT_EQ(occurrences(errors, "the display has gone away"), 1u) << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_NE(read_text(scratch.path / "stdout").find(CREDITS), std::string::npos);
}

}  // namespace
