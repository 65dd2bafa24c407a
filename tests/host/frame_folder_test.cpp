// frame_folder_test.cpp - frame folders: created, refused, cleared.
#include "host/headless/frame_folder.h"

#include "common/test_files.h"

#include <gtest/gtest.h>

// Checks, makes and clears as the headless host does.
static bool prepare_frame_folder(const std::string& folder, bool force, std::string* error)
{
    std::vector<std::string> created;
    return host_check_frame_folder(folder, force, error) &&
           host_make_frame_folder(folder, &created, error) &&
           (!force || host_clear_frame_folder(folder, error));
}

TEST(FrameFolder, MissingFolderIsCreatedWithItsParentsAndCanBeTakenBack)
{
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch.path / "a");
    std::string error;
    ASSERT_TRUE(host_check_frame_folder(scratch / "a/b/frames", false, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "a/b")) << "a check makes nothing";
    std::vector<std::string> created;
    ASSERT_TRUE(host_make_frame_folder(scratch / "a/b/frames", &created, &error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path / "a/b/frames"));
    EXPECT_EQ(created, (std::vector<std::string>{scratch / "a/b", scratch / "a/b/frames"}));
    // The check that it can be written leaves nothing behind.
    EXPECT_TRUE(folder_names(scratch.path / "a/b/frames").empty());
    host_unmake_frame_folder(created);
    EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{"a"});
}

TEST(FrameFolder, EarlierFramesNeedForceAndOnlyOurFramesAreRemoved)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "frames";
    std::filesystem::create_directory(folder);
    write_text(folder + "/frame-000000.png", "old");
    write_text(folder + "/frame-000001.png", "old");
    write_text(folder + "/notes.txt", "mine");
    std::string error;
    EXPECT_FALSE(prepare_frame_folder(folder, false, &error));
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
    EXPECT_EQ(folder_names(folder).size(), 3u);

    ASSERT_TRUE(prepare_frame_folder(folder, true, &error)) << error;
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{"notes.txt"});
}

TEST(FrameFolder, OtherFilesDoNotCountAsFrames)
{
    ScratchFolder scratch;
    write_text(scratch / "frame-notes.txt", "");
    write_text(scratch / "frame.png", "");
    std::string error;
    EXPECT_TRUE(prepare_frame_folder(scratch.path.string(), false, &error)) << error;
}

TEST(FrameFolder, FoldersThatCannotBeWrittenAreNamedWithTheReason)
{
    ScratchFolder scratch;
    write_text(scratch / "plain", "");
    struct Case {
        std::string folder;
        const char* reason;
    };
    // Root may write anywhere, so these fail for reasons no permission bit can lift.
    const Case cases[] = {
        {scratch / "plain", "Not a directory"},
        {scratch / "plain/frames", "Not a directory"},
        {"/proc/tavrel-frames", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string error;
        EXPECT_FALSE(prepare_frame_folder(c.folder, false, &error));
        EXPECT_NE(error.find(c.folder), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(read_bytes(scratch / "plain").size(), 0u);
}
