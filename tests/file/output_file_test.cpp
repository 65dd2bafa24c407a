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

TEST(OutputFile, ALongNameGetsATemporaryThatFitsAndIsKnownAsItsLeftover)
{
    ScratchFolder scratch;
    const std::string name = std::string(250, 'n');
    std::string temporary, error;
    std::FILE* file = output_file_create(scratch / name, false, &temporary, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_LE(std::filesystem::path(temporary).filename().string().size(), 255u) << temporary;
    std::fclose(file);
    ASSERT_TRUE(output_file_publish(temporary, scratch / name, false, &error)) << error;
    EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{name});

    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    std::string left = ".";
    left += output_file_temporary_name(name);
    left += ".tmp-";
    left += std::to_string(ended);
    left += "-0";
    write_text(scratch / left, "left");
    const std::vector<OutputLeftover> found = output_file_find_leftovers(scratch.path.string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(output_file_is_leftover_of(found[0], name));
    EXPECT_FALSE(output_file_is_leftover_of(found[0], name + "x"));
}

// Every temporary that exists can be removed by a process ending at once: one that could
// not be held is never made, and one given a name is no longer removed.
TEST(OutputFile, TemporariesAreHeldUntilNamedAndNoneGoesUnheld)
{
    ScratchFolder scratch;
    const pid_t child = fork();
    if (child == 0) {
        std::string temporary, error, kept, last_made;
        std::vector<std::FILE*> open_files;
        bool refused = false;
        for (int i = 0; i < 200 && !refused; ++i) {
            char held[32];
            std::snprintf(held, sizeof held, "held-%d", i);
            std::FILE* file = output_file_create(scratch / held, false, &temporary, &error);
            refused = file == nullptr;
            if (file != nullptr) {
                open_files.push_back(file);
                last_made = temporary;
            }
        }
        const bool said = error.find("cannot write ") == 0;
        // The last one made is kept beside its name, twice over.
        const bool beside =
            output_file_publish_beside(last_made, scratch / "show.wav", "cut-1.00s", &kept,
                                       &error) &&
            kept == scratch / "show.cut-1.00s.wav";
        output_file_remove_temporaries();
        _exit(refused && said && beside ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{"show.cut-1.00s.wav"});
}

TEST(OutputFile, KeptBesideNeverReplacesAndSaysWhereItWent)
{
    ScratchFolder scratch;
    write_text(scratch / "show.cut-1.00s.wav", "earlier cut");
    std::string temporary, error, kept;
    std::FILE* file = output_file_create(scratch / "show.wav", false, &temporary, &error);
    ASSERT_NE(file, nullptr) << error;
    std::fclose(file);
    ASSERT_TRUE(output_file_publish_beside(temporary, scratch / "show.wav", "cut-1.00s", &kept,
                                           &error))
        << error;
    EXPECT_EQ(kept, scratch / "show.cut-1.00s-2.wav");
    EXPECT_EQ(read_text(scratch / "show.cut-1.00s.wav"), "earlier cut");

    const struct {
        std::string path, tag, tagged;
    } names[] = {
        {"dir/show.mkv", "cut-2.21s", "dir/show.cut-2.21s.mkv"},
        {"frames", "cut-2.21s", "frames.cut-2.21s"},
        {".hidden", "new", ".hidden.new"},
        {"/x.wav", "new", "/x.new.wav"},
        {std::string(250, 'a') + ".wav", "cut-2.21s", std::string(241, 'a') + ".cut-2.21s.wav"},
    };
    for (const auto& n : names) EXPECT_EQ(output_file_tagged_name(n.path, n.tag), n.tagged);
}

TEST(OutputFile, OutputsAreTheSameByWhereTheyLeadNotHowTheyAreSpelled)
{
    ScratchFolder scratch;
    scratch.enter();
    std::filesystem::create_directory("sub");
    std::filesystem::create_directory_symlink(".", "here");
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"a.wav", "./a.wav", true},   {"a.wav", "sub/../a.wav", true},
        {"a.wav", "here/a.wav", true}, {"sub", "here/sub/", true},
        {"a.wav", "b.wav", false},    {"a.wav", "A.wav", false},
        {"a.wav", "sub/a.wav", false}, {"a.wav", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        EXPECT_EQ(output_file_same_place(c.a, c.b), c.same);
    }
}

TEST(OutputFile, ALinkIsAFileThatIsThereEvenWhenItLeadsNowhere)
{
    ScratchFolder scratch;
    std::filesystem::create_symlink("/nonexistent/x", scratch.path / "dangling.wav");
    std::filesystem::create_directory(scratch.path / "folder");
    std::filesystem::create_directory_symlink(scratch.path / "folder", scratch.path / "to-folder");
    std::string error;
    EXPECT_FALSE(output_file_check(scratch / "dangling.wav", false, &error));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_TRUE(output_file_check(scratch / "dangling.wav", true, &error)) << error;
    EXPECT_FALSE(output_file_check(scratch / "to-folder", true, &error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
}
