// command_line_fuzz.cpp - tavrel's command line as far as the program goes before it loads the
// intro: the options read into settings, then, for a run without a window, the checks of its
// outputs (which look at the file system and change nothing). The input is the arguments,
// each ended by a zero byte.
#include "app/options.h"
#include "fuzz/fuzz_folder.h"
#include "host/headless/headless.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Relative output names are checked in a folder of the harness's own, which holds an
    // earlier capture and frame folder for them to meet.
    fuzz_enter_folder();
    static const std::uint8_t WAV_BYTES[] = {'R', 'I', 'F', 'F'};
    fuzz_write_file("show.wav", WAV_BYTES, sizeof WAV_BYTES);
    std::filesystem::create_directory("frames");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = {"tavrel"};
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < input.size();) {
        std::size_t end = input.find('\0', at);
        if (end == std::string::npos) end = input.size();
        arguments.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    TavrelSettings options;
    std::string message;
    if (options_parse(static_cast<int>(arguments.size()), argv.data(), &options, &message) !=
            OPTIONS_RUN ||
        !options.headless) {
        return 0;
    }
    // As the program hands them to the headless host.
    const HeadlessSettings settings = options_headless_settings(options);
    std::string error;
    host_headless_check(settings, &error);
    return 0;
}
