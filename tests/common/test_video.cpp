// test_video.cpp - ffprobe and ffmpeg, run without a shell on a file: name.
#include "common/test_video.h"

#include "common/test_program.h"

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

std::string probe(const fs::path& video, const char* stream, const char* entries)
{
    std::vector<std::string> arguments = {"-v", "error", "-select_streams", stream};
    if (std::strstr(entries, "nb_read_frames") != nullptr) arguments.push_back("-count_frames");
    arguments.insert(arguments.end(), {"-show_entries", entries, "-of", "csv=p=0",
                                       "file:" + video.string()});
    std::string text = program_output("ffprobe", arguments);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

double fraction(const std::string& text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::atof(text.c_str());
    return std::atof(text.substr(0, slash).c_str()) / std::atof(text.substr(slash + 1).c_str());
}

void decode(const fs::path& video, const std::vector<std::string>& options,
            const std::function<void(const char*, std::size_t)>& take)
{
    ProgramStart start;
    start.program = "ffmpeg";
    start.arguments = {"-v", "error", "-i", "file:" + video.string()};
    start.arguments.insert(start.arguments.end(), options.begin(), options.end());
    start.arguments.push_back("-");
    start.take_output = take;
    const ProgramRun run = run_program(start);
    EXPECT_EQ(run.status, 0) << run.err;
}
