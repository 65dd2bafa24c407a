// setup_fuzz.cpp - tavrel-setup's options and answers. The input is the arguments, each ended
// by a zero byte, up to an empty one; what follows is typed at the questions.
#include "setup/setup.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments = {"tavrel-setup"};
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = input.find('\0', at);
        if (end == std::string::npos) {
            if (at < input.size()) arguments.push_back(input.substr(at));
            at = input.size();
            break;
        }
        if (end == at) {
            ++at;
            break;
        }
        arguments.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::istringstream answers(input.substr(at));
    setup_choose(static_cast<int>(arguments.size()), argv.data(), answers);
    return 0;
}
