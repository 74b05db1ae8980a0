// The start-up's check of the main archive, on the demo game's archive and on one of
// several hundred megabytes made here with the archive creator (a few large stored
// entries of cheap data, and small ones): what the player does before any window
// shows (AppClass::CheckMainArchive: the header, the index and the entry table) and
// the first open of an entry through the folder mounted onto the archive. The two
// archives are timed in turn within each iteration (in alternating order).
//
// Counters: demo_ms and large_ms (one check and mount of each), demo_mb and large_mb
// (the archives' sizes), and ratio (large_ms / demo_ms): near 1 when the check's cost
// does not follow the archive's size. BM_VerifyLargeArchiveData times what the start
// no longer does, reading the whole data region against its CRC-32 ("qarc verify"),
// as the reference: its time grows with the archive.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/interface_mng.h"
#include "game/shell/app_class.h"
#include "player_bench_game.h"
#include "storage/archive.h"
#include "storage/archive_creator.h"
#include "storage/stream_mng.h"

namespace {

using playerbench::DemoGame;
using playerbench::TempFolder;
namespace fs = std::filesystem;

constexpr uint32_t kLargeEntryBytes = 64u << 20;
constexpr int kLargeEntries = 6;  // 384 MiB of entry data
constexpr const char* kProbeEntry = "parts/bench/probe.txt";

// The large archive, made once per process in a temporary folder; its path, or empty
// when it could not be made.
const std::string& LargeArchive() {
    static TempFolder folder("archive-startup-bench-");
    static const std::string path = []() -> std::string {
        if (folder.Path().empty()) return {};
        const std::string out = (folder.Path() / "data.qac").string();
        const std::string work = (folder.Path() / "work.tmp").string();
        ref_ptr<QLibFileStream> output = MakeRef<QLibFileStream>();
        ref_ptr<QLibFileStream> scratch = MakeRef<QLibFileStream>();
        if (!output->Open(out.c_str(), "wb") || !scratch->Open(work.c_str(), "w+b")) return {};
        ref_ptr<QLibArchiveCreator120> creator = MakeRef<QLibArchiveCreator120>();
        if (QLibFailed(creator->Begin(output.Get(), scratch.Get(), 0))) return {};
        std::vector<uint8_t> movie(kLargeEntryBytes, 0);
        for (int i = 0; i < kLargeEntries; ++i) {
            movie[0] = uint8_t(i);
            const std::string name = "movie/part" + std::to_string(i) + ".bin";
            if (QLibFailed(creator->AddMemory(name.c_str(), movie.data(), kLargeEntryBytes, kArchiveStoreHead1K)))
                return {};
        }
        for (int i = 0; i < 200; ++i) {
            const std::string text = "line " + std::to_string(i) + "\n";
            const std::string name = "scenario/s" + std::to_string(i) + ".txt";
            if (QLibFailed(creator->AddMemory(name.c_str(), text.data(), uint32_t(text.size()), 0))) return {};
        }
        const std::string probe = "probe";
        if (QLibFailed(creator->AddMemory(kProbeEntry, probe.data(), uint32_t(probe.size()), 0))) return {};
        if (QLibFailed(creator->Finish(nullptr))) return {};
        output->Close();
        scratch->Close();
        std::error_code ec;
        fs::remove(work, ec);
        return out;
    }();
    return path;
}

// The demo's archive and an entry of it that the start-up reads.
std::string DemoArchive() {
    const fs::path game = DemoGame();
    return game.empty() ? std::string() : (game / "data.qac").string();
}
constexpr const char* kDemoProbeEntry = "parts/font/font_common10.txt";

// What the start does with its main archive: the check, then the first entry read
// through the folder mounted onto it (a stream manager of its own, so that no
// archive is cached from an earlier run). True when both worked.
bool CheckAndMount(AppClass* app, const std::string& archive, const char* entry) {
    if (!app->CheckMainArchive(archive)) return false;
    ref_ptr<QLibStreamMng> streams = MakeRef<QLibStreamMng>();
    streams->SetMount("pic", archive.c_str());
    IQStream* s = nullptr;
    if (QLibFailed(streams->OpenStream((std::string("pic/") + entry).c_str(), &s)) || !s) return false;
    const bool read = s->GetSize() > 0;
    s->Release();
    return read;
}

double FileMb(const std::string& path) {
    std::error_code ec;
    return double(fs::file_size(path, ec)) / (1024.0 * 1024.0);
}

void BM_StartupArchiveCheck(benchmark::State& state) {
    const std::string demo = DemoArchive();
    const std::string large = LargeArchive();
    if (demo.empty() || large.empty()) {
        state.SkipWithError(demo.empty() ? "the demo game could not be built" : "the large archive could not be made");
        return;
    }
    RegisterArchiveFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<AppClass> app;
    app.Reset(new AppClass);
    double seconds[2] = {0, 0};
    int first = 0;
    for (auto _ : state) {
        first ^= 1;
        for (int step = 0; step < 2; ++step) {
            const int k = step ^ first;
            const double t0 = benchutil::Now();
            const bool ok =
                k == 0 ? CheckAndMount(app.Get(), demo, kDemoProbeEntry) : CheckAndMount(app.Get(), large, kProbeEntry);
            seconds[k] += benchutil::Now() - t0;
            if (!ok) {
                state.SkipWithError(k == 0 ? "the demo's archive was refused" : "the large archive was refused");
                return;
            }
        }
    }
    const double n = double(state.iterations());
    state.counters["demo_ms"] = seconds[0] / n * 1e3;
    state.counters["large_ms"] = seconds[1] / n * 1e3;
    state.counters["ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
    state.counters["demo_mb"] = FileMb(demo);
    state.counters["large_mb"] = FileMb(large);
}
BENCHMARK(BM_StartupArchiveCheck)->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole data region against the header's CRC-32, on the large archive.
void BM_VerifyLargeArchiveData(benchmark::State& state) {
    const std::string large = LargeArchive();
    if (large.empty()) {
        state.SkipWithError("the large archive could not be made");
        return;
    }
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    ref_ptr<QLibArchive> archive = MakeRef<QLibArchive>();
    if (!file->Open(large.c_str(), "rb") || QLibFailed(archive->Open(file.Get()))) {
        state.SkipWithError("the large archive does not open");
        return;
    }
    for (auto _ : state) {
        if (archive->Verify({}) != 0) {
            state.SkipWithError("the large archive's data does not match its CRC-32");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->GetSize()));
}
BENCHMARK(BM_VerifyLargeArchiveData)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
