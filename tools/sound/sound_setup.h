// sound_setup.h - the sound kit's files for the data folder: MSE.CFG and the six drivers.
#pragma once

#include <cstdint>
#include <filesystem>

// The device a fresh data folder plays through: the one the intro's own help suggests.
constexpr std::uint16_t DEFAULT_SOUND_DEVICE = 5;

// Writes folder/MSE.CFG naming DEFAULT_SOUND_DEVICE at its usual settings, and one driver
// file for each device; the same bytes on every run. On failure says why on stderr and
// returns false.
bool write_sound_setup(const std::filesystem::path& folder);
