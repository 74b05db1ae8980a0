// Archive reader and stream manager throughput: entry lookups in a large archive,
// small reads from a stored entry (decoders read that way), and opening files through
// a virtual folder mounted onto an archive on disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/archive.h"
#include "storage/archive_creator.h"
#include "storage/stream_mng.h"

namespace {

std::string EntryName(int i) { return "pic/bg/image" + std::to_string(i) + ".png"; }

ref_ptr<QLibMemStream> BuildArchive(int entries, uint32_t entrySize) {
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    ref_ptr<QLibArchiveCreator120> c = MakeRef<QLibArchiveCreator120>();
    c->Begin(out.Get(), nullptr, 0);
    std::vector<uint8_t> data(entrySize, 0x5A);
    for (int i = 0; i < entries; ++i) c->AddMemory(EntryName(i).c_str(), data.data(), entrySize, 0);
    c->Finish(nullptr);
    out->Seek(0);
    return out;
}

// Opens (lookup + head decipher) every entry of a 20,000-entry archive.
void BM_OpenEveryEntry(benchmark::State& state) {
    const int n = 20000;
    ref_ptr<QLibMemStream> stream = BuildArchive(n, 64);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    a->Open(stream.Get());
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(EntryName(i));
    for (auto _ : state) {
        for (const auto& name : names) {
            IQStream* s = nullptr;
            a->OpenStream(name.c_str(), &s);
            s->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpenEveryEntry)->Unit(benchmark::kMillisecond);

// Reads a 4 MiB stored entry in pieces of range(0) bytes; memcpy of the same amount
// is the reference below.
void BM_ReadStoredEntry(benchmark::State& state) {
    const uint32_t size = 4 << 20;
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    ref_ptr<QLibArchiveCreator110> c = MakeRef<QLibArchiveCreator110>();
    c->Begin(out.Get(), nullptr, 0);
    std::vector<uint8_t> data(size, 1);
    c->AddMemory("big.png", data.data(), size, 0);
    c->Finish(nullptr);
    out->Seek(0);
    ref_ptr<QLibArchive> a = MakeRef<QLibArchive>();
    a->Open(out.Get());
    IQStream* s = nullptr;
    a->OpenStream("big.png", &s);
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        s->Seek(0);
        while (s->Read(buf.data(), static_cast<uint32_t>(buf.size()))) {}
        benchmark::DoNotOptimize(buf.data());
    }
    s->Release();
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_ReadStoredEntry)->Arg(4096)->Arg(65536);

void BM_MemcpyReference(benchmark::State& state) {
    const size_t size = 4 << 20;
    std::vector<uint8_t> src(size, 1), dst(size);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_MemcpyReference);

// Opens files through a mounted virtual folder (path walk + cached archive).
void BM_OpenThroughMount(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qarc-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string archive = pattern + "/Data.qac";
    {
        ref_ptr<QLibMemStream> mem = BuildArchive(1000, 256);
        ref_ptr<QLibFileStream> f = MakeRef<QLibFileStream>();
        f->Open(archive.c_str(), "wb");
        CopyStream(f.Get(), mem.Get(), 0);
    }
    ref_ptr<QLibStreamMng> mng = MakeRef<QLibStreamMng>();
    mng->SetMount("pic", (pattern + "/data.qac").c_str());  // found case-insensitively
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) paths.push_back("pic/" + EntryName(i).substr(4));
    for (auto _ : state) {
        for (const auto& p : paths) {
            IQStream* s = nullptr;
            mng->OpenStream(p.c_str(), &s);
            if (s) s->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(paths.size()));
    mng.Reset();
    std::error_code ec;
    fs::remove_all(pattern, ec);
}
BENCHMARK(BM_OpenThroughMount)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
