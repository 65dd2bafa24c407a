// pictures.h - writes the show's two pictures, tavrel01.pcx and D3_200.pcx.
#pragma once

#include <filesystem>

constexpr const char* TITLE_PICTURE_NAME = "tavrel01.pcx";
constexpr const char* CLOSING_PICTURE_NAME = "D3_200.pcx";

// Paints both pictures and writes them into folder, each through a temporary file and a
// rename. On failure prints what and why on stderr and returns false.
bool write_pictures(const std::filesystem::path& folder);
