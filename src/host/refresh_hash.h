// refresh_hash.h - a fingerprint of what one refresh shows, to compare runs across builds.
#pragma once

#include "pc/host.h"

#include <cstdint>

// FNV-1a, 64 bits. Mode 13h: the 64000 palette indices as shown (through the pixel mask),
// then the 768 DAC bytes. Text screen: the 2000 cells, character byte then attribute byte,
// then the cursor's column and row, one byte each (what the blink shows follows from the
// refresh's number).
std::uint64_t host_refresh_hash(const RefreshPicture& picture);
