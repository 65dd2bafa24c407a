// fuzz_folder.h - a private working folder for a harness, where the machine's DOS files are
// written before each run; removed with what is in it when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

inline std::string& fuzz_folder_path()
{
    static std::string path;
    return path;
}

inline void fuzz_remove_folder()
{
    std::error_code ignored;
    if (!fuzz_folder_path().empty()) std::filesystem::remove_all(fuzz_folder_path(), ignored);
}

// Makes the folder (in memory where /dev/shm exists) and goes there, once.
inline void fuzz_enter_folder()
{
    if (!fuzz_folder_path().empty()) return;
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/tavrel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("fuzz: cannot make a working folder");
        std::abort();
    }
    fuzz_folder_path() = pattern;
    std::atexit(fuzz_remove_folder);
}

inline void fuzz_write_file(const char* name, const std::uint8_t* bytes, std::size_t size)
{
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr || (size > 0 && std::fwrite(bytes, 1, size, file) != size) ||
        std::fclose(file) != 0) {
        std::perror(name);
        std::abort();
    }
}
