// LZSS throughput next to memcpy (the bandwidth limit), in bytes per second of
// decoded data. The data mixes text-like repeats, runs and noise, as save records and
// pictures do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "storage/lzss.h"

namespace {

// A fixed seed gives every call with the same n the same bytes, so decode and encode figures stay
// comparable between runs. Segments are 4 to 63 bytes long. Kind 0 is noise, kind 1 repeats the
// previous byte, and kinds 2 and 3, half of the segments, copy from 998 to 1000 bytes back, with
// the distance drawn anew for each byte.
std::vector<uint8_t> MakeData(size_t n) {
    std::mt19937 rng(1234);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n;) {
        const uint32_t kind = rng() % 4, len = 4 + rng() % 60;
        // The inner loop advances i as well, and its i < n test cuts the last segment off at the
        // end of the buffer.
        for (uint32_t k = 0; k < len && i < n; ++k, ++i) {
            if (kind == 0)
                v[i] = static_cast<uint8_t>(rng());
            else if (kind == 1)
                v[i] = i ? v[i - 1] : 0;
            else
                v[i] = i >= 1000 ? v[i - 1000 + (rng() % 3)] : static_cast<uint8_t>(i);
        }
    }
    return v;
}

void BM_Memcpy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> src = MakeData(n), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_LzssDecode(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> plain = MakeData(n);
    // Packing happens once, before the loop, so only decoding is timed.
    ref_ptr<IQBuffer> packed = PackLZSS(plain.data(), static_cast<uint32_t>(n));
    std::vector<uint8_t> out(n);
    auto coder = std::make_unique<QLibLZSS>();
    for (auto _ : state) {
        // The pointer and the length go in by address, so both are set afresh in each iteration,
        // the length to the room in out.
        uint8_t* p = out.data();
        uint32_t len = static_cast<uint32_t>(n);
        coder->Decode(packed->GetData(), packed->GetSize(), &p, &len, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    // Packed size over plain size: 0.5 means the data shrank to half.
    state.counters["ratio"] = static_cast<double>(packed->GetSize()) / static_cast<double>(n);
}

void BM_LzssEncode(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> plain = MakeData(n);
    // Twice the input leaves room for data that grows when packed, as noise can.
    std::vector<uint8_t> out(n * 2);
    auto coder = std::make_unique<QLibLZSS>();
    for (auto _ : state) {
        uint8_t* p = out.data();
        uint32_t len = static_cast<uint32_t>(out.size());
        coder->Encode(plain.data(), static_cast<uint32_t>(n), &p, &len, false);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts the n plain bytes read, not the packed bytes written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(32 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssDecode)->Arg(32 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
