// scale.h - fitting pictures into a 4:3 frame: window size, letterbox, sharp pre-scale, and
// the exact scaler of captures and screenshots.
#pragma once

#include <cstddef>
#include <cstdint>

// A 320 x 200 picture filled a 4:3 screen: at 1600 x 1200 each pixel is exactly 5 x 6.
constexpr int FRAME_ASPECT_WIDTH = 4;
constexpr int FRAME_ASPECT_HEIGHT = 3;
constexpr int MAX_DEFAULT_WINDOW_WIDTH = 1600;
constexpr int MAX_DEFAULT_WINDOW_HEIGHT = 1200;

struct ScreenRect {
    int x, y, width, height;
};

// The largest 4:3 window up to 1600 x 1200 that fits the usable desktop area; never smaller
// than 4 x 3.
void host_default_window_size(int usable_width, int usable_height, int* width, int* height);

// The largest 4:3 rectangle centred in an output of that size (black bars fill the rest).
ScreenRect host_frame_rect(int output_width, int output_height);

// How many times to repeat each source pixel along one axis before a smooth scale to
// target: the whole number at or above target / source, so that the smooth step only
// shrinks and edges stay sharp; at least 1, and no more than keeps source x factor within
// max_size.
int host_prescale_factor(int source, int target, int max_size);

// Nearest-neighbour scaling of ARGB8888 pixels into packed RGB (3 bytes a pixel, what
// ffmpeg's rgb24 reads), target_stride bytes from one row to the next: each target pixel
// takes the source pixel its top-left corner falls in, so whole-number ratios give equal
// blocks.
void host_scale_argb_to_rgb(const std::uint32_t* source, int source_width, int source_height,
                            std::uint8_t* target, int target_width, int target_height,
                            std::size_t target_stride);

// The three planes of a 4:2:0 picture: luma at full size, blue and red difference at half
// size each way, and the bytes from one row to the next in each.
struct YuvPlanes {
    std::uint8_t* plane[3];
    std::size_t stride[3];
};

// The same scaling into 4:2:0 in the BT.709 matrix at limited range (luma 16..235), as video
// players assume for pictures this size: each luma sample is the pixel host_scale_argb_to_rgb
// would pick, each chroma sample the average of the 2 x 2 pixels it covers. Even sizes only.
// The colours are worked out once a source pixel, not once a target pixel.
void host_scale_argb_to_yuv420(const std::uint32_t* source, int source_width, int source_height,
                               const YuvPlanes& target, int target_width, int target_height);
