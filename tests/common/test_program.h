// test_program.h - runs a program as a child process, without a shell, and captures what it
// printed and how it ended.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ProgramStart {
    std::string program;  // a path, or a name looked up on the PATH
    std::vector<std::string> arguments;
    std::filesystem::path folder;  // the current folder to start in; empty: the test's own
    std::string input;             // its standard input, then end of file
    std::vector<std::string> unset_environment;
    std::vector<std::string> environment;  // "NAME=value" settings added to the test's own
    std::string path;  // the PATH to run with; empty: the test's own
    // Past it, a write sends SIGXFSZ (then fails with EFBIG where that is ignored).
    rlim_t file_size_limit = RLIM_INFINITY;
    // Given, it takes standard output block by block instead of ProgramRun::out.
    std::function<void(const char* data, std::size_t size)> take_output;
    // A program that hangs is killed, with everything it started, after this long. This
    // bounds a fault; it measures nothing.
    int time_limit_s = 540;
};

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
    bool timed_out = false;
    std::string out, err;
};

ProgramRun run_program(const ProgramStart& start);

// A program started and left running, to be watched or signalled, then finished. Its output
// is read as it comes, so that it never waits on a full pipe.
class RunningProgram {
public:
    explicit RunningProgram(const ProgramStart& start);
    ~RunningProgram();  // finishes it when the test did not
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until its standard output or error holds text (true), or both have ended or the
    // time limit has passed (false). Output given to take_output is not searched.
    bool wait_for_output(const std::string& text);
    ProgramRun finish();  // waits for its end, or stops it at the time limit

private:
    void read_output();

    ProgramStart start_;
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, errors_ = -1;
    ProgramRun run_;
    std::mutex lock_;  // guards run_ while the reader fills it
    std::condition_variable printed_;
    bool output_ended_ = false;
    std::thread reader_;
};

// The built tavrel started in a folder with the given arguments.
ProgramStart tavrel_start(const std::filesystem::path& folder,
                          const std::vector<std::string>& arguments);
ProgramRun run_tavrel(const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments);

// Standard output of a command that should succeed; empty when it fails.
std::string program_output(const std::string& program, const std::vector<std::string>& arguments);

bool on_path(const std::string& program);

#define SKIP_WITHOUT_FFMPEG()                                                    \
    if (!on_path("ffmpeg") || !on_path("ffprobe")) {                             \
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)"; \
    }

#define SKIP_WITHOUT_IMAGEMAGICK()                                                    \
    if (!on_path("convert")) {                                                        \
        GTEST_SKIP() << "ImageMagick's convert is needed (Debian package imagemagick)"; \
    }
