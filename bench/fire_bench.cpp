// fire_bench.cpp - one fire frame: the shipped step at each vector width against a plain
// byte-at-a-time step.
#include "effects/fire.h"
#include "video/offscreen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

constexpr int WIDTH = 320;
constexpr int BLOCK_BYTES = 64320;         // 200 rows and the spare row
constexpr std::int64_t PIXELS_A_FRAME = 199 * 319;  // what the averaging pass updates
constexpr int SETTLING_FRAMES = 60;

static std::uint32_t plain_random_state = 1;

static std::uint8_t plain_heat()
{
    plain_random_state = plain_random_state * 214013u + 2531011u;
    std::uint8_t heat = static_cast<std::uint8_t>(plain_random_state >> 16);
    if (heat > 128) heat = 255;
    if (heat < 127) heat = 0;
    return heat;
}

// The step as one would first write it: a byte at a time through 16-bit offsets. Kept out
// of the vectoriser on purpose, since that is what it is here to be compared with: this file
// is compiled without vectorising (bench/CMakeLists.txt), for GCC and clang alike.
__attribute__((noinline)) static void plain_fire_step(std::uint8_t* pixels)
{
    for (int y = 197; y <= 199; ++y) {
        for (int x = 0; x < WIDTH; x += 8) {
            const std::uint8_t heat = plain_heat();
            for (int i = 0; i < 8; ++i) pixels[y * WIDTH + x + i] = heat;
        }
    }
    for (int n = 199; n >= 1; --n) {
        for (int x = 1; x <= 319; ++x) {
            const std::uint16_t above = static_cast<std::uint16_t>((n - 1) * WIDTH + x);
            const std::uint16_t here = static_cast<std::uint16_t>(n * WIDTH + x);
            const unsigned sum = pixels[above] + pixels[static_cast<std::uint16_t>(here - 1)] +
                                 pixels[here] + pixels[static_cast<std::uint16_t>(here + 1)];
            unsigned average = sum / 4;
            if (average > 1) average -= 1;
            pixels[above] = static_cast<std::uint8_t>(average);
        }
    }
}

// A buffer that has burned for a second: random bytes, the margins cleared, then fire frames,
// so that both steps run on what the show feeds them.
static std::vector<std::uint8_t> burning_buffer()
{
    std::vector<std::uint8_t> block(BLOCK_BYTES);
    std::mt19937 generator(1998);
    for (std::uint8_t& byte : block) byte = static_cast<std::uint8_t>(generator());
    double_buffer.pixels = block.data();
    clear_fire_margins();
    for (int frame = 0; frame < SETTLING_FRAMES; ++frame) fire_step();
    double_buffer.pixels = nullptr;
    return block;
}

static void BM_FireStepPlain(benchmark::State& state)
{
    std::vector<std::uint8_t> block = burning_buffer();
    for (auto _ : state) {
        plain_fire_step(block.data());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PIXELS_A_FRAME);
}

// The shipped step at each vector width (Arg: bits; 0 is what the step picks by itself).
static void BM_FireStepShipped(benchmark::State& state)
{
    if (fire_use_vector_bits(static_cast<std::uint16_t>(state.range(0))) == 0) {
        state.SkipWithError("this processor lacks these vectors");
        return;
    }
    std::vector<std::uint8_t> block = burning_buffer();
    double_buffer.pixels = block.data();
    for (auto _ : state) {
        fire_step();
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    double_buffer.pixels = nullptr;
    state.SetItemsProcessed(state.iterations() * PIXELS_A_FRAME);
}

BENCHMARK(BM_FireStepPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FireStepShipped)->Arg(128)->Arg(256)->Arg(512)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
