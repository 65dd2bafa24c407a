// folders_test.cpp - the pictures folder for screenshots, found as the XDG user directories
// name it, and outputs made absolute before the program changes folder.
#include "app/folders.h"
#include "common/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(Folders, PicturesFolderFromTheEnvironmentOrUserDirs)
{
    ScratchFolder home;
    // The Bilder folder must really exist, since the case expecting "" for an absent folder
    // differs from the winning cases only in naming a folder that is never created.
    std::filesystem::create_directories(home.path / "Bilder");
    std::filesystem::create_directories(home.path / "config");
    std::filesystem::create_directories(home.path / ".config");
    const std::string bilder = home / "Bilder";
    // The comment line and the desktop entry around the pictures entry check that only the
    // XDG_PICTURES_DIR line is taken, with $HOME replaced by the home folder handed in.
    write_text(home.path / "config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // This second file names $HOME/nowhere, which the test never creates; the case with neither a
    // variable nor a config home expects "" from it.
    write_text(home.path / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/nowhere\"\n");
    const std::string home_path = home.path.string();
    const std::string config = home / "config";
    // An expected "" means no pictures folder: each relative, home-only or missing name gives it,
    // as the cases below show.
    const struct {
        const char* name;
        const char* variable;
        const char* config_home;
        std::string expected;
    } cases[] = {
        {"the variable wins", bilder.c_str(), config.c_str(), bilder},
        {"user-dirs.dirs in XDG_CONFIG_HOME", nullptr, config.c_str(), bilder},
        {"a named folder that does not exist", nullptr, nullptr, ""},  // ~/.config's
        {"a relative XDG_CONFIG_HOME is ignored", nullptr, "config", ""},
        {"a relative variable", "Bilder", nullptr, ""},
        {"the home folder itself means none", home_path.c_str(), nullptr, ""},
        {"$HOME in the variable", "$HOME/Bilder", nullptr, bilder},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The variable, the config home and the home folder are passed as arguments, so one
        // scratch home serves every case.
        EXPECT_EQ(folders_pictures(test.variable, test.config_home, home_path.c_str()),
                  test.expected);
    }
    // With no home at all there is nothing to expand $HOME against and nothing to read, and the
    // answer is still "".
    EXPECT_EQ(folders_pictures(nullptr, nullptr, nullptr), "");
}

TEST(Folders, OutputsMadeAbsoluteKeepTheirPlace)
{
    ScratchFolder start;
    start.enter();
    // The current folder is read after entering the scratch folder, and each expected absolute
    // path is built from it.
    const std::string here = std::filesystem::current_path().string();
    std::string error;
    const struct {
        std::string given, expected;
    } cases[] = {
        {"", ""},
        {"frames", here + "/frames"},
        {"../out/show.mkv", here + "/../out/show.mkv"},
        {"/tmp/show.wav", "/tmp/show.wav"},
    };
    // An empty path stays empty rather than becoming the current folder, "../" is kept as given
    // rather than collapsed, and an absolute path is left alone.
    for (const auto& test : cases) {
        std::string path = test.given;
        EXPECT_TRUE(folders_make_absolute(&path, &error)) << error;
        EXPECT_EQ(path, test.expected);
    }
}

}  // namespace
