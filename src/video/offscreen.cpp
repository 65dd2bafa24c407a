// offscreen.cpp - off-screen pictures from the far heap, presented with one block move.
#include "video/offscreen.h"

#include "pc/pc.h"
#include "video/vga.h"

#include <cstdint>
#include <cstring>

OffscreenBuffer double_buffer = {nullptr, 0, 0};
OffscreenBuffer scratch_buffer = {nullptr, 0, 0};

static std::uint32_t picture_bytes(const OffscreenBuffer& buffer)
{
    return static_cast<std::uint32_t>(buffer.row_count) * SCREEN_WIDTH;
}

std::int16_t offscreen_create(OffscreenBuffer& buffer, std::int16_t rows)
{
    // One spare row behind the picture: the fire reads and writes its first byte.
    buffer.pixels = static_cast<std::uint8_t*>(
        pc_far_alloc(static_cast<std::uint32_t>(rows + 1) * SCREEN_WIDTH));
    if (buffer.pixels == nullptr) return 0;
    buffer.row_count = rows;
    buffer.word_count = static_cast<std::uint16_t>(rows * SCREEN_WIDTH / 2);
    std::memset(buffer.pixels, 0, picture_bytes(buffer));
    return 1;
}

void offscreen_fill(OffscreenBuffer& buffer, std::uint16_t value)
{
    std::memset(buffer.pixels, value & 0xFF, picture_bytes(buffer));
}

void offscreen_present(const OffscreenBuffer& buffer)
{
    std::memcpy(video_memory, buffer.pixels, static_cast<std::uint32_t>(buffer.word_count) * 2);
}

void offscreen_free(OffscreenBuffer& buffer)
{
    if (buffer.pixels == nullptr) return;
    pc_far_free(buffer.pixels);
    buffer.pixels = nullptr;
}
