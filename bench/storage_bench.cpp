// Throughput of the storage layer's byte work: Blowfish in codebook mode, CRC-32 of a
// stream, zlib inflation, and small writes to memory and file streams (the pattern of
// save records and logs), with memcpy as the bandwidth reference.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "storage/crc32.h"
#include "storage/secure_bf.h"
#include "storage/stream.h"
#include "storage/zlib_util.h"

namespace {

// Each benchmark builds its input before the timed loop, repeats one storage operation inside it,
// then reports iterations times payload size as bytes processed, so the rates compare directly.
// The buffer-based ones share this generator. Its fixed seed gives the same bytes on every run: in
// each 13 positions, 6 are random and 7 hold i / 64 cut to a byte, so the data is neither uniform
// nor pure noise.
std::vector<uint8_t> Noise(size_t n) {
    std::mt19937 rng(99);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i % 13 < 6 ? rng() : i / 64);
    return v;
}

void BM_Memcpy64M(benchmark::State& state) {
    std::vector<uint8_t> a = Noise(64 << 20), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        // Nothing reads b, so without this barrier the compiler could drop the copy as dead work.
        benchmark::ClobberMemory();
    }
    // Widened before multiplying: 100 iterations of 67,108,864 bytes already exceed 32 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}

void BM_BlowfishEcb(benchmark::State& state) {
    std::vector<uint8_t> data = Noise(64 << 20);
    QLibSecureBf bf(std::string("FernMistKo"));
    for (auto _ : state) {
        // Works in place, so each iteration enciphers the previous one's output; the length, 64
        // MiB, is a whole number of 8-byte Blowfish blocks.
        bf.EncipherInPlace(data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_StreamCrc32(benchmark::State& state) {
    std::vector<uint8_t> data = Noise(64 << 20);
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(data.data(), static_cast<uint32_t>(data.size()));
    for (auto _ : state) {
        // One stream serves all iterations, so each starts by rewinding it.
        s->Seek(0);
        StreamCrc32 crc(s.Get(), 0, StreamCrc32::kDefaultBlockSize);
        benchmark::DoNotOptimize(crc.Finish());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_Inflate(benchmark::State& state) {
    std::vector<uint8_t> data = Noise(16 << 20);
    // Room for input that deflate cannot shrink: 16,777,216 + 1,677,721 + 1,024 bytes. The resize
    // then cuts it to the packed length.
    std::vector<uint8_t> packed(data.size() + data.size() / 10 + 1024);
    packed.resize(DeflateToBuffer(data.data(), static_cast<uint32_t>(data.size()), packed.data(),
                                  static_cast<uint32_t>(packed.size())));
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(InflateToBuffer(packed.data(), static_cast<uint32_t>(packed.size()), out.data(),
                                                 static_cast<uint32_t>(out.size())));
    }
    // Counts inflated bytes, not packed ones.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_MemStreamSmallWrites(benchmark::State& state) {
    const uint8_t record[16] = {1, 2, 3};
    for (auto _ : state) {
        // A new stream per iteration, so growth from empty is timed along with the 65,536 writes
        // of 16 bytes, 1 MiB in total.
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        for (int i = 0; i < (1 << 20) / 16; ++i) s->Write(record, 16);
        benchmark::DoNotOptimize(s->GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

void BM_FileStreamSmallWrites(benchmark::State& state) {
    // The process id keeps simultaneous runs off each other's file.
    const std::string path = "/tmp/qlib-bench-" + std::to_string(getpid()) + ".bin";
    const uint8_t record[16] = {1, 2, 3};
    for (auto _ : state) {
        // "wb" truncates the file, so it never grows past 1 MiB; the stream's destruction falls
        // inside the timed iteration.
        QLibFileStream s(path.c_str(), "wb");
        for (int i = 0; i < (1 << 20) / 16; ++i) s.Write(record, 16);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

}  // namespace

BENCHMARK(BM_Memcpy64M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlowfishEcb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemStreamSmallWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStreamSmallWrites)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
