// window_script.h - starts one of the window's test scripts (tests/host/data) under xvfb-run.
#pragma once

#include "common/test_program.h"

#include <filesystem>
#include <string>

// xvfb-run SCRIPT TAVREL OUT in the show's folder, with SDL's sound driver that discards; a
// screen of width x height (0: xvfb-run's own) and further options for the server.
inline ProgramStart window_script(const std::string& script, const std::filesystem::path& show,
                                  const std::filesystem::path& out, int width = 0,
                                  int height = 0, const std::string& server_options = "")
{
    ProgramStart start;
    start.program = "xvfb-run";
    start.arguments = {"-a"};
    if (width > 0) {
        start.arguments.push_back("-s");
        start.arguments.push_back("-screen 0 " + std::to_string(width) + "x" +
                                  std::to_string(height) + "x24" + server_options);
    }
    start.arguments.push_back(std::string(TAVREL_TESTS_DIR) + "/host/data/" + script);
    start.arguments.push_back(TAVREL_BINARY);
    start.arguments.push_back(out.string());
    start.folder = show;
    start.environment = {"SDL_AUDIODRIVER=dummy"};
    return start;
}
