// ending_test.cpp - how a run ends when it does not go to plan: signals, a start that is
// refused, a capture cut short. The built program runs as a child in a folder holding copies
// of the data files.
#include "common/test_files.h"
#include "common/test_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_BASE = 128;  // a run stopped at once by signal N ends with 128 + N
constexpr int WAV_HEADER = 44;

// Every file under folder with its bytes, by path from folder; folders as "NAME/".
std::map<std::string, std::string> tree(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[entry.is_directory() ? name + "/" : name] =
            entry.is_directory() ? "" : read_text(entry.path());
    }
    return files;
}

// Hidden names (temporaries) anywhere under folder.
std::vector<std::string> hidden_names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().string());
    }
    return names;
}

std::size_t count_files(const fs::path& folder)
{
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) return 0;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

using RunResult = ProgramRun;

struct RunOptions {
    rlim_t file_size_limit = RLIM_INFINITY;
};

// tavrel in a folder; a run past limit_s is stopped (a fault: that is a hang).
ProgramStart tavrel_start(const fs::path& folder, const std::vector<std::string>& arguments,
                          const RunOptions& options, int limit_s = 300)
{
    ProgramStart start = ::tavrel_start(folder, arguments);
    start.file_size_limit = options.file_size_limit;
    start.time_limit_s = limit_s;
    return start;
}

RunResult run_tavrel(const fs::path& folder, const std::vector<std::string>& arguments,
                     const RunOptions& options)
{
    return run_program(tavrel_start(folder, arguments, options));
}

// Polls until done() holds; false when it did not within limit_s.
bool wait_until(const std::function<bool()>& done, int limit_s = 120)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct WavFacts {
    std::uint64_t data_bytes = 0;  // as the header says
    std::uint64_t file_bytes = 0;
};

WavFacts wav_facts(const fs::path& path)
{
    const std::string bytes = read_text(path);
    WavFacts facts;
    facts.file_bytes = bytes.size();
    if (bytes.size() < WAV_HEADER) return facts;
    for (int i = 3; i >= 0; --i) {
        facts.data_bytes = facts.data_bytes << 8 | static_cast<unsigned char>(bytes[40 + i]);
    }
    return facts;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int count_lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// --- signals ---

TEST(Signals, TheFirstEndsTheShowThroughItsNormalShutdown)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        ShowFolder folder;
        RunningProgram running(tavrel_start(folder.path, {"--frames", "out", "--wav", "show.wav"}));
        ASSERT_TRUE(wait_until([&] { return count_files(folder.path / "out") >= 10; }));
        kill(running.pid(), signal_number);
        const RunResult run = running.finish();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, "the show ended at")) << run.err;
        EXPECT_TRUE(contains(run.out, "Tavrel")) << "the credits: " << run.out;
        const WavFacts wav = wav_facts(folder.path / "show.wav");
        EXPECT_GT(wav.data_bytes, 0u);
        EXPECT_EQ(wav.data_bytes + WAV_HEADER, wav.file_bytes);
        EXPECT_EQ(hidden_names(folder.path), std::vector<std::string>{});
    }
}

TEST(Signals, ASecondEndsAtOnceAndLeavesNoTemporaries)
{
    const struct {
        int first, second;
    } cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGHUP}, {SIGQUIT, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.first)) + ", then " + strsignal(c.second));
        ShowFolder folder;
        // A video this large takes long enough to encode that the show is still running
        // when the second signal comes.
        RunningProgram running(tavrel_start(folder.path,
                                            {"--record", "show.mkv", "--record-size",
                                             "4000x3000", "--frames", "out", "--wav",
                                             "show.wav"},
                                            RunOptions{}, 60));
        ASSERT_TRUE(wait_until([&] { return count_files(folder.path / "out") >= 20; }));
        kill(running.pid(), c.first);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(running.pid(), c.second);
        const RunResult run = running.finish();
        EXPECT_EQ(run.status, EXIT_BASE + c.second) << run.err;
        EXPECT_EQ(count_lines(run.err), 1) << run.err;
        EXPECT_TRUE(contains(run.err, "stopped at once")) << run.err;
        EXPECT_TRUE(contains(run.err, "frames in out")) << run.err;
        EXPECT_TRUE(contains(run.err, "not kept (unfinished): show.wav, show.mkv")) << run.err;
        EXPECT_EQ(hidden_names(folder.path), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder.path / "show.wav"));
        EXPECT_FALSE(fs::exists(folder.path / "show.mkv"));
        // The frames written are whole, numbered without a gap.
        const std::size_t frames = count_files(folder.path / "out");
        EXPECT_TRUE(contains(run.err, "kept: " + std::to_string(frames) + " frames in out"))
            << run.err;
        EXPECT_TRUE(fs::exists(folder.path / "out" / "frame-000000.png"));
    }
}

// What a run stopped at once by a kill leaves: the temporaries of a process gone.
TEST(Signals, ForceRemovesTheTemporariesOfAnEarlierRunThatWasKilled)
{
    ShowFolder folder;
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead), alive = std::to_string(getpid());
    fs::create_directory(folder.path / "out");
    const std::vector<std::string> ours = {
        "out/.frame-000003.png.tmp-" + gone + "-0", "out/.frame.tmp-" + gone + "-1",
        ".show.wav.tmp-" + gone + "-0", ".show.mkv.tmp-" + gone + "-2"};
    const std::vector<std::string> others = {
        "out/.frame-000003.png.tmp-" + alive + "-0",  // a run still going
        "out/.notes.txt.tmp-" + gone + "-0",          // not a name this run writes
        ".other.wav.tmp-" + gone + "-0",
        ".show.wav.tmp-" + gone + "-x",               // not the temporaries' form
        ".show.wav.tmp-" + gone,
        "out/.frame-000003.png.tmp-" + gone + "-0.keep"};
    for (const auto& names : {ours, others}) {
        for (const std::string& name : names) write_text(folder.path / name, "left");
    }
    std::vector<std::string> arguments = {"--frames", "out", "--wav", "show.wav",
                                          "--record", "show.mkv", "--keys", "esc@0"};

    const RunResult plain = run_tavrel(folder.path, arguments);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const auto& names : {ours, others}) {
        for (const std::string& name : names) EXPECT_TRUE(fs::exists(folder.path / name)) << name;
    }
    arguments.push_back("--force");
    const RunResult forced = run_tavrel(folder.path, arguments);
    ASSERT_EQ(forced.status, 0) << forced.err;
    for (const std::string& name : ours) EXPECT_FALSE(fs::exists(folder.path / name)) << name;
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder.path / name)) << name;
}

// --- refused starts ---

TEST(RefusedStart, NothingIsMadeOrRemovedUnlessEveryOutputIsGood)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        {"WAV is a folder, frames forced", {"--frames", "fr", "--wav", "adir", "--force"}, "adir"},
        {"WAV exists, frames new", {"--frames", "new/sub", "--wav", "existing.wav"},
         "existing.wav"},
        {"WAV in a missing folder", {"--frames", "fr", "--wav", "missing/show.wav", "--force"},
         "missing/show.wav"},
        {"video is a folder", {"--frames", "fr", "--record", "adir.mkv", "--force"}, "adir.mkv"},
        {"video exists", {"--record", "show.mkv", "--frames", "new"}, "show.mkv"},
        {"video and WAV the same", {"--record", "x.mkv", "--wav", "x.mkv", "--force"}, "x.mkv"},
        {"frames in a file", {"--frames", "existing.wav/fr", "--wav", "show.wav"},
         "existing.wav/fr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowFolder folder;
        fs::create_directories(folder.path / "fr");
        for (const char* frame : {"frame-000000.png", "frame-000001.png"}) {
            write_text(folder.path / "fr" / frame, "earlier");
        }
        fs::create_directories(folder.path / "adir");
        fs::create_directories(folder.path / "adir.mkv");
        write_text(folder.path / "existing.wav", "earlier");
        write_text(folder.path / "show.mkv", "earlier");
        const auto before = tree(folder.path);
        const RunResult run = run_tavrel(folder.path, c.arguments, RunOptions{});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(count_lines(run.err), 1) << run.err;
        EXPECT_TRUE(contains(run.err, c.named)) << run.err;
        EXPECT_EQ(run.out, "") << "the show did not start";
        EXPECT_EQ(tree(folder.path), before);
    }
}

// --- captures cut short ---

TEST(CutCapture, ACutWavNeverReplacesAFileAndIsNamedAsCutWhereItIsKept)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        rlim_t file_size_limit;  // 400000 is about 2 s of sound, 4 MB the video's first second
        bool earlier;  // a show.wav from before is there
        const char* failure;
    } cases[] = {
        {"disk full, forced over a file", {"--wav", "show.wav", "--force"}, 400000, true,
         "cannot write show.wav: File too large"},
        {"disk full, a new file", {"--wav", "show.wav"}, 400000, false,
         "cannot write show.wav: File too large"},
        {"video fails, forced over a file", {"--record", "show.mkv", "--wav", "show.wav",
         "--force"}, 4 << 20, true, "record: cannot write show.mkv: File too large"},
        {"video fails, a new file", {"--record", "show.mkv", "--wav", "show.wav"}, 4 << 20,
         false, "record: cannot write show.mkv: File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowFolder folder;
        RunOptions options;
        options.file_size_limit = c.file_size_limit;
        if (c.earlier) write_text(folder.path / "show.wav", "earlier");
        const RunResult run = run_tavrel(folder.path, c.arguments, options);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, c.failure)) << run.err;
        EXPECT_EQ(hidden_names(folder.path), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folder.path / "show.mkv"));
        if (c.earlier) {
            EXPECT_EQ(read_text(folder.path / "show.wav"), "earlier");
            EXPECT_TRUE(contains(run.err, "show.wav is left as it was: the cut sound is not kept"))
                << run.err;
        } else {
            const WavFacts wav = wav_facts(folder.path / "show.wav");
            EXPECT_GT(wav.data_bytes, 0u);
            EXPECT_EQ(wav.data_bytes + WAV_HEADER, wav.file_bytes);
            EXPECT_TRUE(contains(run.err, "show.wav holds the sound up to ")) << run.err;
            EXPECT_TRUE(contains(run.err, " s only: the capture was cut short")) << run.err;
        }
    }
}
