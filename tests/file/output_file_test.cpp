// output_file_test.cpp - output files: written whole, refused, replaced.
#include "file/output_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(OutputFile, WriteNeverReplacesWithoutForce)
{
    ScratchFolder scratch;
    const std::string path = scratch / "out.png";
    std::string error;
    ASSERT_TRUE(output_file_write(path, "one", 3, false, &error)) << error;
    EXPECT_FALSE(output_file_write(path, "two!", 4, false, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(read_bytes(path).size(), 3u);
    ASSERT_TRUE(output_file_write(path, "two!", 4, true, &error)) << error;
    EXPECT_EQ(read_bytes(path).size(), 4u);
    EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{"out.png"});
}

TEST(OutputFile, WhatIsNotARegularFileIsNeverReplaced)
{
    ScratchFolder scratch;
    const std::string pipe = scratch / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "with force" : "without force");
        std::string temporary, error;
        EXPECT_EQ(output_file_create(pipe, force, &temporary, &error), nullptr);
        EXPECT_NE(error.find(pipe), std::string::npos) << error;
    }
    struct stat info;
    ASSERT_EQ(stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, TheTemporaryIsHiddenBesideThePathAndAppearsOnlyOnPublish)
{
    ScratchFolder scratch;
    const std::string path = scratch / "out.wav";
    std::string temporary, error;
    std::FILE* file = output_file_create(path, false, &temporary, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(temporary.rfind(scratch / ".out.wav.tmp-", 0), 0u) << temporary;
    std::fputs("sound", file);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A file that took the name meanwhile is kept; the temporary stays for the caller.
    write_text(path, "theirs");
    EXPECT_FALSE(output_file_publish(temporary, path, false, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(read_bytes(path).size(), 6u);
    ASSERT_TRUE(output_file_publish(temporary, path, true, &error)) << error;
    EXPECT_EQ(read_bytes(path).size(), 5u);
    EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{"out.wav"});
}

TEST(OutputFile, AFailedWriteLeavesOnlyWhatWasThere)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.path / "taken" / "inside");
    write_text(scratch / "old.bin", "old");
    const std::vector<char> big(64 * 1024, 'x');

    std::string error;
    EXPECT_FALSE(output_file_write(scratch / "taken", "new", 3, true, &error));
    EXPECT_NE(error.find("cannot replace " + (scratch / "taken") + ": it is a folder"),
              std::string::npos) << error;
    EXPECT_FALSE(output_file_write(scratch / "missing/new.bin", "new", 3, true, &error));
    EXPECT_NE(error.find("cannot write " + (scratch / "missing/new.bin") + ": No such file"),
              std::string::npos) << error;

    // A disk that fills up half-way: the old file stays whole, no temporary is left.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = output_file_write(scratch / "old.bin", big.data(), big.size(), true,
                                           &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(scratch / "old.bin").size(), 3u);
    EXPECT_EQ(folder_names(scratch.path), (std::vector<std::string>{"old.bin", "taken"}));
}

TEST(OutputFile, LeftoversAreTemporariesOfProcessesThatHaveEnded)
{
    ScratchFolder scratch;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string gone = std::to_string(ended), running = std::to_string(getpid());
    const struct {
        std::string file_name;
        const char* name;  // what it was to become; nullptr: not a leftover
    } cases[] = {
        {".show.wav.tmp-" + gone + "-0", "show.wav"},
        {".frame-000012.png.tmp-" + gone + "-17", "frame-000012.png"},
        {".show.wav.tmp-" + running + "-0", nullptr},  // ours, still being written
        {".show.wav.tmp-1-0", nullptr},                // a process that runs
        {".show.wav.tmp-" + gone, nullptr},
        {".show.wav.tmp-" + gone + "-", nullptr},
        {".show.wav.tmp--0", nullptr},
        {".show.wav.tmp-" + gone + "-0x", nullptr},
        {"show.wav.tmp-" + gone + "-0", nullptr},
        {"..tmp-" + gone + "-0", nullptr},
    };
    for (const auto& c : cases) write_text(scratch / c.file_name, "left");
    const std::vector<OutputLeftover> found = output_file_find_leftovers(scratch.path.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name);
        const auto match = std::find_if(found.begin(), found.end(), [&](const OutputLeftover& l) {
            return l.path == scratch / c.file_name;
        });
        ASSERT_EQ(match != found.end(), c.name != nullptr);
        if (c.name != nullptr) {
            EXPECT_EQ(match->name, c.name);
        }
    }
}

TEST(OutputFile, AProcessEndingAtOnceRemovesTheTemporariesItHolds)
{
    ScratchFolder scratch;
    const pid_t child = fork();
    if (child == 0) {
        std::string temporary, error;
        const bool made = output_file_create(scratch / "held.wav", false, &temporary, &error) &&
                          output_file_write(scratch / "published.png", "png", 3, false, &error);
        output_file_remove_temporaries();
        _exit(made ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{"published.png"});
}
