// test_files.h - scratch folders, the generated data files, and reading and writing whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end. enter() makes it the current folder until then.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    void enter();
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;

private:
    std::filesystem::path previous_;  // the current folder before enter(), empty if none
};

// A scratch folder holding copies of the data files the build generates: a folder the
// program can start in.
class ShowFolder : public ScratchFolder {
public:
    ShowFolder();
};

// Where the build writes the data files, and their names as the build lists them (not
// whatever else lies in that folder).
std::filesystem::path data_folder();
std::vector<std::string> data_file_names();

Bytes read_bytes(const std::filesystem::path& path);  // empty when it cannot be read
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);

// How many times part stands in text (overlapping ones too).
std::size_t occurrences(const std::string& text, const std::string& part);

// Names in a folder, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// FNV-1a, 64 bits: a fingerprint of bytes. Bytes that come in pieces continue the hash of
// those before them.
constexpr std::uint64_t FNV1A_START = 0xcbf29ce484222325u;
std::uint64_t fnv1a(const void* bytes, std::size_t count, std::uint64_t hash = FNV1A_START);
inline std::uint64_t fnv1a(const Bytes& bytes)
{
    return fnv1a(bytes.data(), bytes.size());
}
