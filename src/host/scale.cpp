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

void host_scale_argb_to_rgb(const std::uint32_t* source, int source_width, int source_height,
                            std::uint8_t* target, int target_width, int target_height)
{
    std::vector<int> source_x(static_cast<std::size_t>(target_width));
    for (int x = 0; x < target_width; ++x) {
        source_x[x] = static_cast<int>(static_cast<std::int64_t>(x) * source_width /
                                       target_width);
    }
    const std::size_t row_bytes = static_cast<std::size_t>(target_width) * 3;
    int previous_y = -1;
    for (int y = 0; y < target_height; ++y) {
        const int sy =
            static_cast<int>(static_cast<std::int64_t>(y) * source_height / target_height);
        std::uint8_t* row = target + static_cast<std::size_t>(y) * row_bytes;
        if (sy == previous_y) {
            std::memcpy(row, row - row_bytes, row_bytes);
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
