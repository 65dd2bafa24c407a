// reveal.h - the closing picture, brought up from the bottom of the screen.
#pragma once

// Copies the picture held in the scratch buffer into rows 1..199 of the double buffer in 198
// steps, one a retrace, presenting each; row 0 of the double buffer is left as it is.
void reveal_closing_picture();
