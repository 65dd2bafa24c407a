// effects_fixture.cpp - the scene tests' machine, generator mirror and plain references.
#include "effects/effects_fixture.h"

#include "effects/balls.h"
#include "effects/fire.h"
#include "input/keyboard.h"
#include "pc/pc_test.h"
#include "video/offscreen.h"
#include "video/trig.h"
#include "video/vga.h"

#include <cmath>
#include <cstring>
#include <random>

std::int16_t mirror_next(RandomMirror& random)
{
    random.state = random.state * 214013u + 2531011u;
    return static_cast<std::int16_t>((random.state >> 16) & 0x7FFF);
}

RandomMirror mirror_fire_random()
{
    const std::int16_t first = fire_random();
    const std::int16_t second = fire_random();
    const std::int16_t third = fire_random();
    // A draw shows bits 16..30 of the state; bit 31 never reaches a later draw, so only the
    // low 16 bits are unknown.
    for (std::uint32_t low = 0; low < 0x10000; ++low) {
        RandomMirror candidate{(static_cast<std::uint32_t>(first) << 16) | low};
        if (mirror_next(candidate) == second && mirror_next(candidate) == third) {
            return candidate;
        }
    }
    ADD_FAILURE() << "fire_random does not behave like the C library's generator";
    return RandomMirror{0};
}

bool fire_random_in_step(const RandomMirror& random)
{
    RandomMirror next = random;
    return fire_random() == mirror_next(next);
}

static std::uint8_t plain_heat(std::int16_t draw)
{
    std::uint8_t heat = static_cast<std::uint8_t>(draw & 0xFF);
    if (heat > 128) heat = 255;
    if (heat < 127) heat = 0;
    return heat;
}

static std::uint8_t at(const std::uint8_t* block, int row, int column)
{
    return block[static_cast<std::uint16_t>(row * WIDTH + column)];
}

void plain_fire_step(std::uint8_t* block, RandomMirror& random)
{
    for (int y = 197; y <= 199; ++y) {
        for (int x = 0; x < WIDTH; x += 8) {
            const std::uint8_t heat = plain_heat(mirror_next(random));
            for (int i = 0; i < 8; ++i) block[y * WIDTH + x + i] = heat;
        }
    }
    for (int n = 199; n >= 1; --n) {
        for (int x = 1; x <= 319; ++x) {
            const unsigned sum =
                at(block, n - 1, x) + at(block, n, x - 1) + at(block, n, x) + at(block, n, x + 1);
            unsigned average = sum / 4;
            if (average > 1) average -= 1;
            block[(n - 1) * WIDTH + x] = static_cast<std::uint8_t>(average);
        }
    }
}

void plain_clear_margins(std::uint8_t* block)
{
    for (int row = 0; row < 200; ++row) {
        for (int x = 0; x <= 4; ++x) block[row * WIDTH + x] = 0;
        for (int x = 316; x <= 319; ++x) block[row * WIDTH + x] = 0;
    }
    block[PICTURE_BYTES] = 0;
}

void plain_line(std::uint8_t* block, int x0, int y0, int x1, int y1, std::uint8_t color)
{
    std::uint16_t offset = static_cast<std::uint16_t>(y0 * WIDTH + x0);
    int dx = x1 - x0;
    int dy = y1 - y0;
    int x_step = 1;
    int y_step = WIDTH;
    if (dx < 0) {
        x_step = -1;
        dx = -dx;
    }
    if (dy < 0) {
        y_step = -WIDTH;
        dy = -dy;
    }
    int error = 0;
    const bool x_major = dx > dy;
    const int count = x_major ? dx + 1 : dy + 1;
    for (int i = 0; i < count; ++i) {
        if (offset < BLOCK_BYTES) block[offset] = color;
        if (x_major) {
            error += dy;
            if (error > dx) {
                error -= dx;
                offset = static_cast<std::uint16_t>(offset + y_step);
            }
            offset = static_cast<std::uint16_t>(offset + x_step);
        } else {
            error += dx;
            if (error > 0) {
                error -= dy;
                offset = static_cast<std::uint16_t>(offset + x_step);
            }
            offset = static_cast<std::uint16_t>(offset + y_step);
        }
    }
}

void plain_sprite(std::uint8_t* block, int x, int y, const std::uint8_t* shades, int size)
{
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            const std::uint8_t shade = shades[i * size + j];
            if (shade != 0) block[(y + i) * WIDTH + x + j] = static_cast<std::uint8_t>(shade * 8);
        }
    }
}

static int floor_div(int value, int divisor)
{
    return static_cast<int>(std::floor(static_cast<double>(value) / divisor));
}

Corners square_corners(int frame)
{
    const float theta = static_cast<float>(4.0 * frame * 3.1415926535 / 180.0);
    const double cs = std::cos(static_cast<double>(theta));
    const double sn = std::sin(static_cast<double>(theta));
    const double radius = frame == 1 ? 160.0 : 100.0;
    const int a = static_cast<int>(std::trunc(radius * cs - 100.0 * sn));
    const int b = static_cast<int>(std::trunc(radius * sn + 100.0 * cs));
    const int u = floor_div(a, 4) + floor_div(a, 8);
    const int v = floor_div(b, 4) + floor_div(b, 8);
    const int p = 2 * floor_div(a, 8);
    const int q = 2 * floor_div(b, 8);
    return {{180 + u, 92 + v}, {120 + v, 152 + u}, {140 - p, 92 - q}, {120 - q, 152 - p}};
}

void plain_figure(std::uint8_t* block, const Corners& c)
{
    plain_line(block, c.c1.x, c.c1.y, c.c3.x, c.c3.y, 250);
    plain_line(block, c.c2.x, c.c2.y, c.c3.x, c.c3.y, 250);
    plain_line(block, c.c1.x, c.c1.y, c.c4.x, c.c4.y, 250);
    plain_line(block, c.c2.x, c.c2.y, c.c4.x, c.c4.y, 250);
}

// Ball k turns (8 + k) / 4 degrees a frame; the odd balls start half a turn round.
int ring_index(int frame, int ball)
{
    return ((ball % 2 ? 180 : 0) + frame * (8 + ball) / 4) % 360;
}

Point ring_cell(int index)
{
    return {160 + static_cast<int>(std::trunc(72.0 * cos_table[index])),
            100 + static_cast<int>(std::trunc(72.0 * sin_table[index]))};
}

void plain_ring(std::uint8_t* block, int frame)
{
    for (int ball = 0; ball < 20; ++ball) {
        const Point cell = ring_cell(ring_index(frame, ball));
        plain_sprite(block, cell.x, cell.y, BALL_SPRITE, 20);
    }
}

std::vector<std::uint8_t> random_bytes(std::uint32_t seed, int count)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

int first_difference(const std::uint8_t* a, const std::uint8_t* b, int count)
{
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i]) return i;
    }
    return -1;
}

void EffectsTest::SetUp()
{
    pc_test_reset(test_host());
    ASSERT_EQ(offscreen_create(double_buffer, 200), 1);
    ASSERT_EQ(offscreen_create(scratch_buffer, 200), 1);
    set_video_mode(GRAPHICS_MODE);
    escape_pressed = 0;
}

void EffectsTest::TearDown()
{
    escape_pressed = 0;
    offscreen_free(scratch_buffer);
    offscreen_free(double_buffer);
}

std::uint8_t* EffectsTest::block()
{
    return double_buffer.pixels;
}

std::vector<std::uint8_t> EffectsTest::block_copy()
{
    return std::vector<std::uint8_t>(double_buffer.pixels, double_buffer.pixels + BLOCK_BYTES);
}

std::vector<std::uint8_t> EffectsTest::screen_copy()
{
    const std::uint8_t* const frame = video_memory;
    return std::vector<std::uint8_t>(frame, frame + PICTURE_BYTES);
}

std::vector<std::uint8_t> EffectsTest::start_with_random_block(std::uint32_t seed)
{
    const std::vector<std::uint8_t> start = random_bytes(seed, BLOCK_BYTES);
    std::memcpy(block(), start.data(), BLOCK_BYTES);
    std::memset(video_memory, 0x5A, PICTURE_BYTES);
    return start;
}

void EffectsTest::expect_block_and_screen(const std::vector<std::uint8_t>& expected,
                                          int shown_bytes)
{
    EXPECT_BYTES_EQ(expected.data(), block(), BLOCK_BYTES);
    std::vector<std::uint8_t> screen(PICTURE_BYTES, 0x5A);
    std::memcpy(screen.data(), expected.data(), static_cast<std::size_t>(shown_bytes));
    EXPECT_BYTES_EQ(screen.data(), video_memory, PICTURE_BYTES);
}
