// scale.cpp - 4:3 frame geometry and nearest-neighbour scaling.
#include "host/scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

void host_default_window_size(int usable_width, int usable_height, int* width, int* height)
{
    // Whole steps of 4 x 3 keep the aspect exact.
    int steps = std::min(usable_width / FRAME_ASPECT_WIDTH, usable_height / FRAME_ASPECT_HEIGHT);
    steps = std::clamp(steps, 1, MAX_DEFAULT_WINDOW_WIDTH / FRAME_ASPECT_WIDTH);
    *width = steps * FRAME_ASPECT_WIDTH;
    *height = steps * FRAME_ASPECT_HEIGHT;
}

ScreenRect host_frame_rect(int output_width, int output_height)
{
    ScreenRect rect{0, 0, output_width, output_height};
    if (output_width <= 0 || output_height <= 0) return {0, 0, 0, 0};
    const long long wide = static_cast<long long>(output_width) * FRAME_ASPECT_HEIGHT;
    const long long tall = static_cast<long long>(output_height) * FRAME_ASPECT_WIDTH;
    if (wide > tall) {
        rect.width = static_cast<int>((tall + FRAME_ASPECT_HEIGHT / 2) / FRAME_ASPECT_HEIGHT);
    } else {
        rect.height = static_cast<int>((wide + FRAME_ASPECT_WIDTH / 2) / FRAME_ASPECT_WIDTH);
    }
    rect.width = std::max(rect.width, 1);
    rect.height = std::max(rect.height, 1);
    rect.x = (output_width - rect.width) / 2;
    rect.y = (output_height - rect.height) / 2;
    return rect;
}

int host_prescale_factor(int source, int target, int max_size)
{
    if (source <= 0) return 1;
    int factor = (target + source - 1) / source;
    factor = std::min(factor, max_size / source);
    return std::max(factor, 1);
}

// Which source column each target column takes: the one its left edge falls in.
static void source_columns(int source_width, int target_width, std::vector<int>* columns)
{
    columns->resize(static_cast<std::size_t>(target_width));
    for (int x = 0; x < target_width; ++x) {
        (*columns)[x] = static_cast<int>(static_cast<std::int64_t>(x) * source_width /
                                         target_width);
    }
}

static int source_row(int y, int source_height, int target_height)
{
    return static_cast<int>(static_cast<std::int64_t>(y) * source_height / target_height);
}

void host_scale_argb_to_rgb(const std::uint32_t* source, int source_width, int source_height,
                            std::uint8_t* target, int target_width, int target_height,
                            std::size_t target_stride)
{
    std::vector<int> source_x;
    source_columns(source_width, target_width, &source_x);
    const std::size_t row_bytes = static_cast<std::size_t>(target_width) * 3;
    int previous_y = -1;
    for (int y = 0; y < target_height; ++y) {
        const int sy = source_row(y, source_height, target_height);
        std::uint8_t* row = target + static_cast<std::size_t>(y) * target_stride;
        if (sy == previous_y) {
            std::memcpy(row, row - target_stride, row_bytes);
            continue;
        }
        const std::uint32_t* source_row = source + static_cast<std::size_t>(sy) * source_width;
        for (int x = 0; x < target_width; ++x) {
            const std::uint32_t pixel = source_row[source_x[x]];
            row[x * 3] = static_cast<std::uint8_t>(pixel >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(pixel >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(pixel);
        }
        previous_y = sy;
    }
}

// --- 4:2:0 ---

// BT.709 at limited range, in 16-bit fixed point: luma 16 + 219 x (0.2126 R + 0.7152 G +
// 0.0722 B) / 255, each difference 128 + 224 x (its row) / 255; the difference rows add up
// to zero, so greys have no colour.
constexpr int FIXED_SHIFT = 16;
constexpr int LUMA_RED = 11967, LUMA_GREEN = 40254, LUMA_BLUE = 4063;
constexpr int BLUE_RED = -6596, BLUE_GREEN = -22189, BLUE_BLUE = 28785;
constexpr int RED_RED = 28785, RED_GREEN = -26146, RED_BLUE = -2639;
static_assert(BLUE_RED + BLUE_GREEN + BLUE_BLUE == 0 && RED_RED + RED_GREEN + RED_BLUE == 0);

static std::uint8_t luma(std::uint32_t pixel)
{
    const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return static_cast<std::uint8_t>(
        (LUMA_RED * red + LUMA_GREEN * green + LUMA_BLUE * blue + (16 << FIXED_SHIFT) +
         (1 << (FIXED_SHIFT - 1))) >> FIXED_SHIFT);
}

// A colour difference of four pixels' summed red, green and blue.
static std::uint8_t difference(int red, int green, int blue, int from_red, int from_green,
                               int from_blue)
{
    constexpr int SHIFT = FIXED_SHIFT + 2;  // the sums are of four pixels
    return static_cast<std::uint8_t>((from_red * red + from_green * green + from_blue * blue +
                                      (128 << SHIFT) + (1 << (SHIFT - 1))) >> SHIFT);
}

void host_scale_argb_to_yuv420(const std::uint32_t* source, int source_width, int source_height,
                               const YuvPlanes& target, int target_width, int target_height)
{
    std::vector<int> source_x;
    source_columns(source_width, target_width, &source_x);
    std::vector<std::uint8_t> row_luma(static_cast<std::size_t>(source_width));
    int previous_y = -1;
    for (int y = 0; y < target_height; ++y) {
        const int sy = source_row(y, source_height, target_height);
        std::uint8_t* row = target.plane[0] + static_cast<std::size_t>(y) * target.stride[0];
        if (sy == previous_y) {
            std::memcpy(row, row - target.stride[0], static_cast<std::size_t>(target_width));
            continue;
        }
        const std::uint32_t* pixels = source + static_cast<std::size_t>(sy) * source_width;
        for (int x = 0; x < source_width; ++x) row_luma[x] = luma(pixels[x]);
        for (int x = 0; x < target_width; ++x) row[x] = row_luma[source_x[x]];
        previous_y = sy;
    }

    const int chroma_width = target_width / 2;
    int previous_top = -1, previous_bottom = -1;
    for (int cy = 0; cy < target_height / 2; ++cy) {
        const int top = source_row(cy * 2, source_height, target_height);
        const int bottom = source_row(cy * 2 + 1, source_height, target_height);
        std::uint8_t* blue_row = target.plane[1] + static_cast<std::size_t>(cy) * target.stride[1];
        std::uint8_t* red_row = target.plane[2] + static_cast<std::size_t>(cy) * target.stride[2];
        if (top == previous_top && bottom == previous_bottom) {
            std::memcpy(blue_row, blue_row - target.stride[1], chroma_width);
            std::memcpy(red_row, red_row - target.stride[2], chroma_width);
            continue;
        }
        const std::uint32_t* top_pixels = source + static_cast<std::size_t>(top) * source_width;
        const std::uint32_t* bottom_pixels =
            source + static_cast<std::size_t>(bottom) * source_width;
        for (int cx = 0; cx < chroma_width; ++cx) {
            const int left = source_x[cx * 2], right = source_x[cx * 2 + 1];
            const std::uint32_t four[4] = {top_pixels[left], top_pixels[right],
                                           bottom_pixels[left], bottom_pixels[right]};
            int red = 0, green = 0, blue = 0;
            for (std::uint32_t pixel : four) {
                red += (pixel >> 16) & 0xFF;
                green += (pixel >> 8) & 0xFF;
                blue += pixel & 0xFF;
            }
            blue_row[cx] = difference(red, green, blue, BLUE_RED, BLUE_GREEN, BLUE_BLUE);
            red_row[cx] = difference(red, green, blue, RED_RED, RED_GREEN, RED_BLUE);
        }
        previous_top = top;
        previous_bottom = bottom;
    }
}
