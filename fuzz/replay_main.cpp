// replay_main.cpp - runs a harness over the files and folders it is given, without libFuzzer:
// how the ordinary tests replay the inputs that once failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

static bool replay(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv)
{
    // A harness may work in a folder of its own: the names given are taken from here.
    std::vector<std::filesystem::path> given_paths;
    for (int i = 1; i < argc; ++i) given_paths.push_back(std::filesystem::absolute(argv[i]));
    LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (const std::filesystem::path& given : given_paths) {
        if (std::filesystem::is_directory(given)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(given)) {
                if (!entry.is_regular_file()) continue;
                if (!replay(entry.path())) return 1;
                ++replayed;
            }
        } else {
            if (!replay(given)) return 1;
            ++replayed;
        }
    }
    std::fprintf(stderr, "replay: %d inputs, none failed\n", replayed);
    return 0;
}
