// osd_bench.cpp - the on-screen display redrawn as the window redraws it while the bar shows
// over a playing show (the position changes every refresh), and drawn whole as the page does.
#include "host/osd.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

static OsdState playing_bar()
{
    OsdState state;
    state.time_s = 12.34;
    state.length_s = SHOW_LENGTH_S;
    state.refresh = 864;
    state.since_activity_s = 0.5;
    return state;
}

// The window's texture: only where the bar was and is changes.
static void BM_OsdWindowBar(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    OsdState display = playing_bar();
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height, 0);
    std::vector<OsdItem> drawn;
    for (auto _ : state) {
        ++display.refresh;
        std::vector<OsdItem> items = osd_describe(display, width, height);
        osd_render_argb(drawn, items, width, height, argb.data());
        drawn = std::move(items);
        benchmark::DoNotOptimize(argb.data());
    }
}
BENCHMARK(BM_OsdWindowBar)->Args({1440, 1080})->Args({2880, 2160})->Unit(benchmark::kMillisecond);

// The page's image: cleared and drawn whole each time.
static void BM_OsdPageBar(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    OsdState display = playing_bar();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (auto _ : state) {
        ++display.refresh;
        osd_render(osd_describe(display, width, height), width, height, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_OsdPageBar)->Args({1440, 1080})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
