// look_bench.cpp - one refresh drawn with each look off screen (OpenGL ES through EGL, Mesa's
// software renderer on a machine without a GPU) and read back: what a --record with the look
// pays a frame.
#include "host/gpu/offscreen.h"
#include "host/picture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

static void BM_LookOffscreen(benchmark::State& state)
{
    const Look look = static_cast<Look>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    std::vector<std::uint8_t> frame(GRAPHICS_WIDTH * GRAPHICS_HEIGHT), dac(PALETTE_RGB_BYTES);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
    RefreshPicture picture{};
    picture.graphics = true;
    picture.frame = frame.data();
    picture.pixel_mask = 0xFF;
    picture.dac = dac.data();
    OffscreenLook offscreen;
    std::string error;
    if (!offscreen.start(width, height, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height);
    for (auto _ : state) {
        if (!offscreen.render(picture, look, argb.data(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(argb.data());
    }
    state.SetLabel(host_look_name(look));
}
BENCHMARK(BM_LookOffscreen)
    ->Args({static_cast<int>(Look::sharp), 1600, 1200})
    ->Args({static_cast<int>(Look::vga), 1600, 1200})
    ->Args({static_cast<int>(Look::vga), 1440, 1080})
    ->Args({static_cast<int>(Look::vga), 2880, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
