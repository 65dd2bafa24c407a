// tune.h - "Lumacor", the intro's music, composed and synthesised here.
#pragma once

#include "gdm/gdm_writer.h"

#include <filesystem>
#include <string>

constexpr const char* TUNE_FILE = "lumacor.gdm";
constexpr double TUNE_SECONDS = 60.0;  // one pass; then it starts again from the top

// The whole module: score, mix and instruments, the same on every run and machine. False
// with a message only when a line of the score does not read.
bool compose_tune(GdmModule& module, std::string& error);

// Writes folder/lumacor.gdm; on failure says why on stderr and returns false.
bool write_tune(const std::filesystem::path& folder);
