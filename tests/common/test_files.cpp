// test_files.cpp - scratch folders, the generated data files, and whole-file reads and writes.
#include "common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <stdlib.h>

namespace fs = std::filesystem;

// mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of name. If it fails, path
// stays empty, and the destructor and ShowFolder then do nothing with it.
ScratchFolder::ScratchFolder()
{
    std::string name = (fs::temp_directory_path() / "tavrel-test-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder " << name;
        return;
    }
    path = name;
}

// Steps back out of the folder before removing it. Errors are dropped so that the destructor never
// throws.
ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    if (!previous_.empty()) fs::current_path(previous_, ignored);
    if (!path.empty()) fs::remove_all(path, ignored);
}

void ScratchFolder::enter()
{
    // Only the first enter records where to return, so repeated calls still restore the original
    // working directory.
    if (previous_.empty()) previous_ = fs::current_path();
    fs::current_path(path);
}

// Copies every listed data file into the scratch folder and reports each copy that fails, then
// goes on with the rest.
ShowFolder::ShowFolder()
{
    if (path.empty()) return;
    for (const std::string& name : data_file_names()) {
        std::error_code error;
        fs::copy_file(data_folder() / name, path / name, error);
        if (error) ADD_FAILURE() << "cannot copy " << (data_folder() / name) << ": " << error.message();
    }
}

fs::path data_folder()
{
    return TAVREL_DATA_DIR;
}

std::vector<std::string> data_file_names()
{
    std::vector<std::string> names;
    // TAVREL_DATA_FILES holds names separated by whitespace, and they are split with >>.
    std::istringstream list(TAVREL_DATA_FILES);
    for (std::string name; list >> name;) names.push_back(name);
    return names;
}

Bytes read_bytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty result, since the failed stream gives no
    // characters.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    // Searching again from at + 1 counts overlapping matches, so "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

void write_bytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

std::vector<std::string> folder_names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted, because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::uint64_t fnv1a(const void* bytes, std::size_t count, std::uint64_t hash)
{
    const auto* byte = static_cast<const std::uint8_t*>(bytes);
    // Each byte is XORed in and then multiplied by the 64-bit FNV prime. Passing the result back
    // in as hash continues one digest across several buffers.
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ byte[i]) * 0x100000001b3u;
    return hash;
}
