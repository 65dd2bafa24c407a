// fire.cpp - the fire palette, the fire simulation and the fire scene.
#include "effects/fire.h"

#include "video/offscreen.h"
#include "video/vga.h"

#include <cstdint>
#include <cstring>

constexpr int HEAT_FIRST_ROW = 197;  // rows 197..199 are refilled every frame, never shown
constexpr int HEAT_BLOCK_BYTES = 8;
constexpr int MARGIN_COLUMNS = 5;

static std::uint32_t random_state = 1;

std::int16_t fire_random()
{
    random_state = random_state * 214013u + 2531011u;
    return static_cast<std::int16_t>((random_state >> 16) & 0x7FFF);
}

void set_fire_palette()
{
    // Four ramps of 64, written one entry of each ramp at a time: the order the DAC sees.
    for (std::uint8_t i = 0; i < 64; ++i) {
        set_dac_entry(i, RgbColor{i, 0, 0});
        set_dac_entry(64 + i, RgbColor{63, i, 0});
        set_dac_entry(128 + i, RgbColor{63, static_cast<std::uint8_t>(63 - i), 0});
        set_dac_entry(192 + i, RgbColor{63, 63, 63});
    }
}

void clear_fire_margins()
{
    std::uint8_t* const pixels = double_buffer.pixels;
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
        for (int j = 0; j < MARGIN_COLUMNS; ++j) {
            pixels[row * SCREEN_WIDTH + j] = 0;
            // Kept as-is: for j = 0 this is column 0 of the next row, so the right margin is
            // four columns wide; on the last row it is byte 64000 of the spare row, which the
            // averaging reads as the neighbour of row 198's last pixel.
            pixels[row * SCREEN_WIDTH + SCREEN_WIDTH - j] = 0;
        }
    }
}

// What a drawn byte becomes as heat: 0..126 give 0, 129..255 give 255, and 127 and 128 pass
// both tests and stay as drawn. A table, because the draws are random and a branch on them
// would be mispredicted half of the time.
struct HeatTable {
    std::uint8_t heat[256];
};

static constexpr HeatTable make_heat_table()
{
    HeatTable table{};
    for (int drawn = 0; drawn < 256; ++drawn) {
        int heat = drawn;
        if (heat > 128) heat = 255;
        if (heat < 127) heat = 0;
        table.heat[drawn] = static_cast<std::uint8_t>(heat);
    }
    return table;
}

static constexpr HeatTable HEAT_OF_DRAW = make_heat_table();

static void fill_heat_source(std::uint8_t* pixels)
{
    for (int row = HEAT_FIRST_ROW; row < SCREEN_HEIGHT; ++row) {
        for (int x = 0; x < SCREEN_WIDTH; x += HEAT_BLOCK_BYTES) {
            const std::uint8_t heat = HEAT_OF_DRAW.heat[static_cast<std::uint8_t>(fire_random())];
            std::memset(pixels + row * SCREEN_WIDTH + x, heat, HEAT_BLOCK_BYTES);
        }
    }
}

// The average of a pixel and the three below it, less one above 1, with 8-bit operations only
// so that a row goes through the vector unit 16 pixels at a time. With u and w the rounded-up
// halves of a + b and c + d, the rounded-up half of u + w overshoots (a + b + c + d) / 4 by
// exactly one whenever u + w, a + b or c + d is odd, and is exact otherwise.
static inline std::uint8_t cooled_average(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                          std::uint8_t d)
{
    const std::uint8_t u = static_cast<std::uint8_t>((a + b + 1) >> 1);
    const std::uint8_t w = static_cast<std::uint8_t>((c + d + 1) >> 1);
    const std::uint8_t overshoot = static_cast<std::uint8_t>(((u ^ w) | (a ^ b) | (c ^ d)) & 1);
    const std::uint8_t average = static_cast<std::uint8_t>(((u + w + 1) >> 1) - overshoot);
    // average - 1, but never below 1; then 0 and 1 keep their value.
    std::uint8_t cooled = static_cast<std::uint8_t>(average - 1);
    if (cooled < 1) cooled = 1;
    return average < cooled ? average : cooled;
}

// In place from the bottom up: row n is final when row n - 1 is computed from it, and no pixel
// of row n - 1 reads another pixel of its own row, so a whole row can go through the vector
// unit at once. below[x + 1] for x = 319 is the byte behind row n, column 0 of row n + 1 (byte
// 64000 of the spare row for n = 199), as on the original. Always inlined, so that each
// processor's version below compiles it with its own vectors.
__attribute__((always_inline)) static inline void cool_rows_inline(std::uint8_t* pixels)
{
    for (int n = SCREEN_HEIGHT - 1; n >= 1; --n) {
        std::uint8_t* const above = pixels + (n - 1) * SCREEN_WIDTH;
        std::uint8_t* const below = above + SCREEN_WIDTH;
        // Columns 1..319 are 319 pixels; running on to x = 320 makes it 20 whole vectors. That
        // extra pixel is column 0 of row n: it is read as below[0] before the last vector
        // overwrites it, and put back afterwards, so the pass still leaves column 0 alone.
        // (Its own neighbours, read and thrown away, include byte 64001 for n = 199: still
        // inside the block.)
        const std::uint8_t below_column_0 = below[0];
#if !defined(__clang__)  // clang unrolls before it vectorises, and then cannot vectorise
#pragma GCC unroll 4
#endif
        for (int x = 1; x <= SCREEN_WIDTH; ++x) {
            above[x] = cooled_average(above[x], below[x], below[x - 1], below[x + 1]);
        }
        below[0] = below_column_0;
    }
}

using CoolRows = void (*)(std::uint8_t* pixels);

// Every x86-64 has the 128-bit vectors (SSE2) of the default build: 16 pixels an
// instruction. The pass is also built for 256-bit (AVX2) and 512-bit (AVX-512 with byte
// operations) vectors. The first fire step takes AVX2 where the processor has it: measured
// on a Xeon with AVX-512, the 512-bit pass was a tenth slower than the 256-bit one (a row is
// only five such vectors), so it runs only when asked for. The choice is made at run time,
// not by the loader, so that it also works under the sanitizers.
static void cool_rows_default(std::uint8_t* pixels)
{
    cool_rows_inline(pixels);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) static void cool_rows_avx2(std::uint8_t* pixels)
{
    cool_rows_inline(pixels);
}

// GCC's generic tuning prefers 256-bit vectors even where 512-bit ones are there, so it is
// told otherwise; clang takes no such word in the attribute and, for these targets, uses the
// widest vectors by itself.
#if defined(__clang__)
#define TARGET_AVX512 __attribute__((target("avx512f,avx512bw"), min_vector_width(512)))
#else
#define TARGET_AVX512 __attribute__((target("avx512f,avx512bw,prefer-vector-width=512")))
#endif

TARGET_AVX512 static void cool_rows_avx512(std::uint8_t* pixels)
{
    cool_rows_inline(pixels);
}

static bool processor_has(int vector_bits)
{
    __builtin_cpu_init();
    if (vector_bits == 512) return __builtin_cpu_supports("avx512bw");
    if (vector_bits == 256) return __builtin_cpu_supports("avx2");
    return vector_bits == 128;
}

static CoolRows fastest_cool_rows()
{
    return processor_has(256) ? cool_rows_avx2 : cool_rows_default;
}
#else
static CoolRows fastest_cool_rows()
{
    return cool_rows_default;
}
#endif

static CoolRows cool_rows = nullptr;  // chosen at the first step

std::uint16_t fire_use_vector_bits(std::uint16_t bits)
{
    CoolRows wanted = nullptr;
    if (bits == 0) wanted = fastest_cool_rows();
    if (bits == 128) wanted = cool_rows_default;
#if defined(__x86_64__) && defined(__GNUC__)
    if (bits == 256 && processor_has(256)) wanted = cool_rows_avx2;
    if (bits == 512 && processor_has(512)) wanted = cool_rows_avx512;
#endif
    if (wanted == nullptr) return 0;
    cool_rows = wanted;
    return 1;
}

void fire_step()
{
    std::uint8_t* const pixels = double_buffer.pixels;
    fill_heat_source(pixels);
    if (cool_rows == nullptr) cool_rows = fastest_cool_rows();
    cool_rows(pixels);
}

void run_fire(std::int16_t frames)
{
    clear_fire_margins();
    for (std::int16_t frame = 0; frame < frames; ++frame) {
        fire_step();
        wait_for_retrace();
        std::memcpy(video_memory, double_buffer.pixels, FIRE_VISIBLE_BYTES);
    }
}
