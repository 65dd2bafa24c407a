// quantize.h - turns a painted canvas into 256 palette indices and a palette.
#pragma once

#include "pictures/canvas.h"

// A palette entry kept at a set index, for pixels painted with a fixed index.
struct ReservedColor {
    int index;               // 0..255
    int red, green, blue;    // DAC levels 0..63
};

// Median cut over the free entries, refined by a few rounds of nearest-colour clustering;
// every pixel takes its nearest free entry. The free entries are then ordered darkest
// first, so that the index says roughly how bright a pixel is. Deterministic.
void quantize_canvas(const Canvas& canvas, const ReservedColor* reserved, int reserved_count,
                     IndexedPicture& picture);
