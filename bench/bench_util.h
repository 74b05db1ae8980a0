// Helpers shared by the pixel benchmarks: a monotonic clock in seconds and the
// side-by-side timing of the portable and the processor-specific kernel tables.
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <type_traits>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"

namespace benchutil {

inline double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds spent in all iterations with each kernel table.
struct SideBySideSeconds {
    double portable = 0;
    double simd = 0;
};

// Runs the same case with both kernel sets in turn, interleaved within each
// iteration, so that both see the same machine load; reports the two times per
// iteration and their ratio (portable time / processor-specific time). `run` is
// called with the installed table when it takes one, else with no argument.
template <class Run>
SideBySideSeconds SideBySide(benchmark::State& state, Run&& run) {
    InitPixelKernels();
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    PixelKernelTable simd = portable;
    InstallPixelKernelsAsm(simd, DetermineStartupCpuFeatures());
    const PixelKernelTable saved = g_PixelKernelTable;
    double seconds[2] = {0, 0};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            g_PixelKernelTable = k == 0 ? portable : simd;
            const double t0 = Now();
            if constexpr (std::is_invocable_v<Run&, const PixelKernelTable&>)
                run(static_cast<const PixelKernelTable&>(g_PixelKernelTable));
            else
                run();
            benchmark::ClobberMemory();
            seconds[k] += Now() - t0;
        }
    }
    g_PixelKernelTable = saved;
    const double n = static_cast<double>(state.iterations());
    state.counters["portable_ms"] = seconds[0] / n * 1e3;
    state.counters["simd_ms"] = seconds[1] / n * 1e3;
    state.counters["ratio"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
    return SideBySideSeconds{seconds[0], seconds[1]};
}

}  // namespace benchutil
