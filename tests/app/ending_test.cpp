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
#include <memory>
#include <sstream>
#include <string>
#include <sys/mount.h>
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
        EXPECT_EQ(run.status, EXIT_BASE + signal_number) << run.err;
        EXPECT_TRUE(contains(run.err, "the show was ended by SIG")) << run.err;
        EXPECT_TRUE(contains(run.err, "show.wav holds the sound up to ")) << run.err;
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
        ASSERT_TRUE(running.wait_for_output("a second signal stops at once\n"));
        kill(running.pid(), c.second);
        RunResult run = running.finish();
        EXPECT_EQ(run.status, EXIT_BASE + c.second) << run.err;
        // The first signal's line, then one line for the second.
        run.err.erase(0, run.err.find('\n') + 1);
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
            EXPECT_TRUE(contains(run.err, "show.wav is left as it was; the cut capture (the sound "
                                          "up to "))
                << run.err;
            EXPECT_TRUE(contains(run.err, "is kept as show.cut-")) << run.err;
        } else {
            const WavFacts wav = wav_facts(folder.path / "show.wav");
            EXPECT_GT(wav.data_bytes, 0u);
            EXPECT_EQ(wav.data_bytes + WAV_HEADER, wav.file_bytes);
            EXPECT_TRUE(contains(run.err, "show.wav holds the sound up to ")) << run.err;
            EXPECT_TRUE(contains(run.err, " s only: the capture was cut short")) << run.err;
        }
    }
}

// --- what a run leaves: the whole folder before and after ---

namespace {

// Every entry under folder by its path from there: a file as its size and hash, a link as
// where it leads, a folder as "folder".
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            const Bytes bytes = read_bytes(entry.path());
            entries[name] = std::to_string(bytes.size()) + " bytes, hash " +
                            std::to_string(fnv1a(bytes));
        }
    }
    return entries;
}

// A pattern is a name, or a beginning followed by '*'.
bool matches(const std::string& name, const std::string& pattern)
{
    if (!pattern.empty() && pattern.back() == '*') {
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return name == pattern;
}

bool matches_any(const std::string& name, const std::vector<std::string>& patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return matches(name, pattern); });
}

// A small file system mounted on a folder for as long as it lives, where this process may
// mount one (root); mounted() says whether it is.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, const char* size) : folder_(folder)
    {
        fs::create_directory(folder);
        const std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        reason_ = mounted_ ? "" : std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    std::string reason_;
};

void earlier_frames(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", i);
        write_text(folder / name, "earlier frame " + std::to_string(i));
    }
}

// How far a run has gone, from the files it writes: frames in a hidden folder beside name.
bool frames_beside(const fs::path& folder, const std::string& name, std::size_t count)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("." + name + ".tmp-", 0) == 0 &&
            count_files(entry.path()) >= count) {
            return true;
        }
    }
    return false;
}

struct LeftCase {
    const char* name = "";
    std::function<void(const fs::path&)> prepare = nullptr;  // earlier captures, damage
    std::vector<std::string> arguments = {};
    int status = 0;
    std::vector<std::string> said = {};     // parts of what is printed on stderr
    std::vector<std::string> made = {};     // entries that must appear; each may also change
    std::vector<std::string> changed = {};  // entries that may change, appear or go
    rlim_t file_size_limit = RLIM_INFINITY;
    bool small_disk = false;  // "disk" is a 5 MiB file system
    // Once ready holds, SIGTERM is sent.
    std::function<bool(const fs::path&)> ready = nullptr;
};

const std::string LONG_NAME = std::string(246, 'n') + ".wav";  // 250 characters

void remove_setup_file(const fs::path& folder)
{
    fs::remove(folder / "MSE.CFG");
}

}  // namespace

// An earlier capture is replaced only by a whole one; a cut one is kept under its name only
// where nothing was there, otherwise beside it; nothing empty is ever published. Each case
// compares the whole folder before and after, the status and the lines printed.
TEST(WhatARunLeaves, EarlierCapturesAreReplacedOnlyByWholeOnes)
{
    const auto earlier_captures = [](const fs::path& folder) {
        write_text(folder / "show.wav", "earlier sound");
        write_text(folder / "show.mkv", "earlier video");
        earlier_frames(folder / "f", 3);
    };
    const LeftCase cases[] = {
        {.name = "the show stops at its start: the earlier captures stay",
         .prepare = [&](const fs::path& folder) {
             earlier_captures(folder);
             remove_setup_file(folder);
         },
         .arguments = {"--wav", "show.wav", "--record", "show.mkv", "--frames", "f", "--force"},
         .status = 1,
         .said = {"the show stopped with status 1 at 0.00 s of machine time; nothing was "
                  "captured"},
         .changed = {"MSE.CFG"}},
        {.name = "the show stops at its start: no folder is left behind",
         .prepare = remove_setup_file,
         .arguments = {"--frames", "new/out"},
         .status = 1,
         .said = {"the show stopped with status 1"},
         .changed = {"MSE.CFG"}},
        {.name = "one file named two ways",
         .arguments = {"--wav", "./w.mkv", "--record", "w.mkv", "--force", "--to", "1"},
         .status = 1,
         .said = {"--wav ./w.mkv and --record w.mkv name the same file"}},
        {.name = "one file named through a link to its folder",
         .prepare = [](const fs::path& folder) {
             fs::create_directory_symlink(".", folder / "here");
         },
         .arguments = {"--record", "a.mkv", "--wav", "here/a.mkv", "--to", "1"},
         .status = 1,
         .said = {"--wav here/a.mkv and --record a.mkv name the same file"}},
        {.name = "the frames folder named as the WAV",
         .arguments = {"--frames", "x", "--wav", "./x"},
         .status = 1,
         .said = {"--frames x and --wav ./x name the same file"}},
        {.name = "a size limit cuts the sound",
         .arguments = {"--wav", "out.wav"},
         .status = 1,
         .said = {"cannot write out.wav: File too large",
                  "out.wav holds the sound up to 5.69 s only: the capture was cut short"},
         .made = {"out.wav"},
         .file_size_limit = 1000 * 1024},
        {.name = "--from past the show's end",
         .prepare = [](const fs::path& folder) { write_text(folder / "s.wav", "earlier"); },
         .arguments = {"--wav", "s.wav", "--record", "s.mkv", "--from", "95", "--force"},
         .status = 1,
         .said = {"the show ended at 22.08 s, before --from 95\n"}},
        {.name = "a signal cuts forced captures: kept beside the earlier ones",
         .prepare = [](const fs::path& folder) {
             write_text(folder / "v.mp4", "earlier video");
             earlier_frames(folder / "f", 3);
         },
         .arguments = {"--record", "v.mp4", "--record-size", "320x200", "--frames", "f",
                       "--wav", "s.wav", "--force"},
         .status = EXIT_BASE + SIGTERM,
         .said = {"the show was ended by SIGTERM",
                  "v.mp4 is left as it was; the cut capture (the video up to ",
                  "is kept as v.cut-", "f is left as it was; the cut capture (",
                  "is kept as f.cut-", "s.wav holds the sound up to "},
         .made = {"v.cut-*", "f.cut-*", "s.wav"},
         .ready = [](const fs::path& folder) { return frames_beside(folder, "f", 20); }},
        {.name = "a dangling link is a file that is there",
         .prepare = [](const fs::path& folder) {
             fs::create_symlink("/nonexistent/x", folder / "out.wav");
         },
         .arguments = {"--wav", "out.wav"},
         .status = 1,
         .said = {"out.wav already exists; add --force to replace it"}},
        {.name = "a long name",
         .arguments = {"--wav", LONG_NAME, "--to", "1"},
         .status = 0,
         .said = {"sound in " + LONG_NAME},
         .made = {LONG_NAME}},
        {.name = "a refused forced start keeps every earlier frame",
         .prepare = [](const fs::path& folder) {
             earlier_frames(folder / "f", 4);
             fs::remove(folder / "f" / "frame-000002.png");
             fs::create_directory(folder / "f" / "frame-000002.png");
         },
         .arguments = {"--frames", "f", "--force"},
         .status = 1,
         .said = {"cannot replace f/frame-000002.png: it is a folder"}},
        {.name = "a whole forced run replaces the earlier captures and keeps other files",
         .prepare = [&](const fs::path& folder) {
             earlier_captures(folder);
             write_text(folder / "f" / "notes.txt", "mine");
         },
         .arguments = {"--wav", "show.wav", "--frames", "f", "--force", "--to", "1"},
         .status = 0,
         .said = {"the show ended at"},
         .made = {"f/frame-000069.png"},
         .changed = {"show.wav", "f/frame-*"}},
        {.name = "a forced frame set on a full disk: the earlier set stays whole",
         .prepare = [](const fs::path& folder) { earlier_frames(folder / "disk" / "f", 71); },
         .arguments = {"--frames", "disk/f", "--force"},
         .status = 1,
         .said = {"No space left on device", "disk/f is left as it was; the cut capture ("},
         .made = {"disk/f.cut-*"},
         .small_disk = true},
    };
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShowFolder folder;
        std::unique_ptr<SmallDisk> disk;
        if (c.small_disk) {
            disk = std::make_unique<SmallDisk>(folder.path / "disk", "5m");
            if (!disk->mounted()) {
                std::printf("skipped \"%s\": cannot mount a small file system here (%s)\n",
                            c.name, disk->reason().c_str());
                continue;
            }
        }
        if (c.prepare) c.prepare(folder.path);
        const auto before = snapshot(folder.path);
        RunOptions options;
        options.file_size_limit = c.file_size_limit;
        RunningProgram running(tavrel_start(folder.path, c.arguments, options, 120));
        if (c.ready) {
            ASSERT_TRUE(wait_until([&] { return c.ready(folder.path); }));
            kill(running.pid(), SIGTERM);
        }
        const RunResult run = running.finish();
        const auto after = snapshot(folder.path);

        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& part : c.said) EXPECT_TRUE(contains(run.err, part)) << run.err;
        std::vector<std::string> may_change = c.changed;
        may_change.insert(may_change.end(), c.made.begin(), c.made.end());
        for (const auto& [name, facts] : before) {
            if (matches_any(name, may_change)) continue;
            const auto now = after.find(name);
            EXPECT_TRUE(now != after.end() && now->second == facts) << name << " changed";
        }
        for (const auto& [name, facts] : after) {
            if (before.count(name) == 0 && !matches_any(name, may_change)) {
                ADD_FAILURE() << name << " appeared";
            }
        }
        for (const std::string& pattern : c.made) {
            EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const auto& entry) {
                return matches(entry.first, pattern) && before.count(entry.first) == 0;
            }) || (before.count(pattern) && after.count(pattern) &&
                   before.at(pattern) != after.at(pattern)))
                << pattern << " was not made";
        }
        EXPECT_EQ(hidden_names(folder.path), std::vector<std::string>{});
    }
}

TEST(WhatARunLeaves, ACutFrameSetIsReportedOnce)
{
    ShowFolder folder;
    // The first frames fit; a later, busier one does not.
    const RunResult run = run_tavrel(folder.path, {"--frames", "cut"}, RunOptions{8000});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "File too large")) << run.err;
    const std::string said = "the capture was cut short";
    const std::size_t first = run.err.find(said);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(said, first + 1), std::string::npos) << run.err;
}

// Standard output closed, or a pipe that nobody reads: only what would have been printed
// there is lost, and the capture is whole.
TEST(WhatARunLeaves, StandardOutputThatCannotBeWrittenIsNoFailure)
{
    for (const char* redirect : {">&-", "| true"}) {
        SCOPED_TRACE(redirect);
        ShowFolder folder;
        ProgramStart shell;
        shell.program = "bash";
        shell.arguments = {"-c",
                           std::string("\"$0\" --wav s.wav --to 1 ") + redirect +
                               "; echo status ${PIPESTATUS[0]}",
                           TAVREL_BINARY};
        shell.folder = folder.path;
        const RunResult run = run_program(shell);
        EXPECT_EQ(run.out, "status 0\n") << run.err;
        const std::string wav = read_text(folder.path / "s.wav");
        EXPECT_EQ(wav_facts(folder.path / "s.wav").data_bytes + WAV_HEADER, wav.size());
        EXPECT_EQ(wav.find("Oversampling"), std::string::npos) << "the intro's text in the WAV";
    }
}

// A second signal while a forced set is written beside an earlier one: the earlier set stays
// whole, and the new frames are kept beside it under a name that says they were cut.
TEST(Signals, ASecondKeepsAForcedFrameSetBesideTheEarlierOne)
{
    ShowFolder folder;
    earlier_frames(folder.path / "out", 3);
    const auto earlier = snapshot(folder.path / "out");
    RunningProgram running(tavrel_start(folder.path,
                                        {"--record", "show.mkv", "--record-size", "4000x3000",
                                         "--frames", "out", "--force"},
                                        RunOptions{}, 60));
    ASSERT_TRUE(wait_until([&] { return frames_beside(folder.path, "out", 20); }));
    kill(running.pid(), SIGINT);
    ASSERT_TRUE(running.wait_for_output("a second signal stops at once\n"));
    kill(running.pid(), SIGINT);
    const RunResult run = running.finish();
    EXPECT_EQ(run.status, EXIT_BASE + SIGINT) << run.err;
    EXPECT_EQ(snapshot(folder.path / "out"), earlier);
    EXPECT_EQ(hidden_names(folder.path), std::vector<std::string>{});
    std::vector<std::string> cut;
    for (const std::string& name : folder_names(folder.path)) {
        if (name.rfind("out.cut-", 0) == 0) cut.push_back(name);
    }
    ASSERT_EQ(cut.size(), 1u) << run.err;
    EXPECT_TRUE(contains(run.err, "kept: " + std::to_string(count_files(folder.path / cut[0])) +
                                      " frames in out.cut-"))
        << run.err;
}
