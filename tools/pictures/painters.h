// painters.h - the show's two pictures, painted from nothing but arithmetic.
#pragma once

#include "pictures/canvas.h"

// The title picture: the group's chrome logo over a starry nebula. Its palette runs from
// dark to bright, so that under the fire palette brightness turns into heat, and its four
// bottom rows use entries chosen to glow as embers under the fire palette.
void paint_title_picture(IndexedPicture& picture);

// The closing picture: a ringed planet rising over a city at night by the water. Entry 0 is
// the colour of the top of its sky, which is what the screen shows before and above it.
void paint_closing_picture(IndexedPicture& picture);
