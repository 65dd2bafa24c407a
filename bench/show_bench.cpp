// show_bench.cpp - the whole show rendered in virtual time with nothing kept: how many times
// faster than it plays.
#include "host/null/null_host.h"
#include "kit/kit_xmp.h"
#include "main/demo.h"
#include "pc/host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

// The intro's own state (the fire's random generator, the module globals) lives on after a
// show, and a second show would start from it. So the benchmark runs one whole show per
// process, once; run the program again for another sample.
static void BM_WholeShowHeadless(benchmark::State& state)
{
    static bool shown = false;
    std::error_code error;
    std::filesystem::current_path(TAVREL_DATA_DIR, error);
    if (error) {
        state.SkipWithError("the data folder is missing: build the tavrel_data target first");
        return;
    }
    for (auto _ : state) {
        if (shown) {
            state.SkipWithError("one show per process: the intro's state does not reset");
            break;
        }
        shown = true;
        pc_power_on(host_null(), &XMP_SOUND_KIT);
        // The machine's console goes to stdout; keep it out of the report.
        std::fflush(stdout);
        const int saved_stdout = dup(STDOUT_FILENO);
        const int null_device = open("/dev/null", O_WRONLY);
        dup2(null_device, STDOUT_FILENO);
        const auto start = std::chrono::steady_clock::now();
        demo_main();
        const double render_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fflush(stdout);
        dup2(saved_stdout, STDOUT_FILENO);
        close(null_device);
        close(saved_stdout);
        const double play_s = static_cast<double>(pc_time_ns()) / 1e9;
        state.SetIterationTime(render_s);
        state.counters["play_s"] = play_s;
        state.counters["render_s"] = render_s;
        state.counters["times_faster"] = play_s / render_s;
    }
}

BENCHMARK(BM_WholeShowHeadless)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
