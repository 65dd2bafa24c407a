// seek_bench.cpp - a seek as the window makes it: the intro's module loaded afresh, a fresh
// machine run in virtual time to the target with the music mixed on the way, then unloaded.
#include "app/intro_module.h"
#include "kit/kit_xmp.h"
#include "pc/host.h"
#include "pc/vga_timing.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::uint64_t target_refresh = 0;

void reset_at_target(const RefreshPicture& picture)
{
    if (picture.number >= target_refresh) pc_host_reset();
}

void drop_sound(const std::int16_t*, std::uint32_t) {}

void seek(benchmark::State& state)
{
    if (chdir(TAVREL_DATA_DIR) != 0) {
        state.SkipWithError("no data folder");
        return;
    }
    target_refresh = vga_first_refresh_at(state.range(0) * std::int64_t{1000000000});
    Host host{};
    host.real_time = false;
    host.show_refresh = reset_at_target;
    host.write_audio = drop_sound;
    std::string error;
    for (auto _ : state) {
        IntroModule intro;
        if (!intro_module_load(TAVREL_INTRO_MODULE, &intro, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        pc_power_on(host, &XMP_SOUND_KIT);
        if (pc_run(intro.entry) != PC_RESET) state.SkipWithError("the show ended first");
        if (!intro_module_unload(&intro, &error)) state.SkipWithError(error.c_str());
    }
}

}  // namespace

// Seconds of the show's clock: the title, the spinning figure, the greetings, the reveal.
BENCHMARK(seek)->Arg(1)->Arg(5)->Arg(11)->Arg(21)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
