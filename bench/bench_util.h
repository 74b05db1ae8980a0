// Helpers shared by the pixel benchmarks: a monotonic clock in seconds and the
// side-by-side timing of the portable and the processor-specific kernel tables.
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"

namespace benchutil {

inline double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The middle of the times (0 for none): a busy machine's stalls land in a few of
// them, which a sum or a mean would carry.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Seconds spent in all iterations with each kernel table.
struct SideBySideSeconds {
    double portable = 0;
    double simd = 0;
};

// Runs the same case with both kernel sets in turn, interleaved within each
// iteration (in alternating order), so that both see the same machine load; reports the two times per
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
    int first = 0;
    for (auto _ : state) {
        // The order alternates, so that neither set always finds the caches as the
        // other left them.
        first ^= 1;
        for (int step = 0; step < 2; ++step) {
            const int k = step ^ first;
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

// The pixel mixes of the frame benchmarks.
enum class PixelMix {
    kRandom,  // every bit random: alpha mostly partial
    kSprite,  // runs of 8-200 pixels, a third each transparent, opaque and partial
    kMixed,   // the same thirds chosen pixel by pixel (no runs at all)
};
inline const char* MixName(PixelMix m) {
    return m == PixelMix::kRandom ? "random" : (m == PixelMix::kSprite ? "sprite" : "mixed");
}

inline uint32_t OfKind(uint32_t v, uint32_t kind) {
    if (kind == 0) return v & 0x00FFFFFFu;
    if (kind == 1) return v | 0xFF000000u;
    const uint32_t a = 1 + (v >> 24) % 254;  // 1-254
    return (v & 0x00FFFFFFu) | (a << 24);
}

inline std::vector<uint32_t> MakePixels(size_t n, PixelMix mix, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(n);
    size_t i = 0;
    while (i < n) {
        if (mix == PixelMix::kRandom) {
            v[i++] = rng();
        } else if (mix == PixelMix::kMixed) {
            v[i] = OfKind(rng(), rng() % 3);
            ++i;
        } else {
            const uint32_t kind = rng() % 3;
            const size_t run = 8 + rng() % 193;
            for (size_t k = 0; k < run && i < n; ++k, ++i) v[i] = OfKind(rng(), kind);
        }
    }
    return v;
}

// What BENCHMARK_MAIN does, for a main that sets the engine up around the run first.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchutil
