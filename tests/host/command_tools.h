// command_tools.h - finding and quoting commands for tests that run ffmpeg and friends.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

inline bool on_path(const std::string& program)
{
    std::stringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

#define SKIP_WITHOUT_FFMPEG()                                                    \
    if (!on_path("ffmpeg") || !on_path("ffprobe")) {                             \
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)"; \
    }

// Quoted for the shell, whatever the text holds.
inline std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}
