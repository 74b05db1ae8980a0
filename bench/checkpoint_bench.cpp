// Checkpoints and the backlog: one checkpoint and one recorded page per page of text
// over 1,000 pages with the backlog limit at 500 (the run loop's work for every line:
// page copy, local tree serialised, frames, history part, then the entry and its deep
// snapshot copy with a thumbnail-sized picture). Reports the time and the heap peak.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

// Heap accounting of this program: live bytes and their peak.
namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
void Count(void* p) {
    if (!p) return;
    int64_t now = g_live.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
}
}  // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
// This program's operator new takes its memory from malloc, so free is the matching
// release (the compiler cannot see that pairing).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    g_live.fetch_sub(int64_t(malloc_usable_size(p)));
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

class BenchPlayer : public QLibScenario {
public:
    void SetThumbnail(const std::vector<uint8_t>& bytes) {
        Backlog().Current().thumbnail->Clear();
        Backlog().Current().thumbnail->Write(bytes.data(), uint32_t(bytes.size()));
    }
    void SetUid(int32_t page) {
        GetLocalCDB()->CreateString("game/save/uid")->Set(("0000000001CBA9" + std::to_string(page)).c_str());
    }
    void PushFrames() {
        for (const char* name : {"@chapter1", "&scene", "&scene.part"}) {
            ExecFrame* f = PushFrame();
            f->label.fullName = name;
            f->line = 100;
        }
    }
};

void FillPage(IQCDBNode* page, int32_t i) {
    page->CreateString("text/text")
        ->Set(("「今日は、いい天気ですね。」と彼女は言った。その" + std::to_string(i)).c_str());
    page->CreateString("text/name")->Set("花子");
    page->CreateString("text/voice")->Set(("v_" + std::to_string(i)).c_str());
    page->CreateLong("plane/bg/no")->Set(i % 30);
    page->CreateLong("plane/st/0/no")->Set(i % 7);
    page->CreateLong("music/no")->Set(3);
    page->CreateString("effect/line/0/command")->Set("shake");
}

void BM_CheckpointPerPage(benchmark::State& state) {
    RegisterCDBFactoryRows();
    RegisterArchiveFactoryRows();
    QLibInterfaceMng mng;
    const int32_t pages = int32_t(state.range(0));
    std::vector<uint8_t> thumbnail(48 * 1024, 0x5A);  // an 800x600 JPEG at quality 50
    int64_t peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ref_ptr<BenchPlayer> player = MakeRef<BenchPlayer>();
        ref_ptr<IQCDBNode> system = CreateCDBNode();
        player->Open(system.Get(), false);
        player->NewGame(nullptr);
        player->SetHistoryLimits(500, 500);
        for (int32_t v = 0; v < 200; ++v)
            player->GetLocalCDB()->CreateLong(("var/v" + std::to_string(v)).c_str())->Set(v);
        player->PushFrames();
        player->SetUid(0);
        ref_ptr<IQCDBNode> shown = CreateCDBNode();
        const int64_t base = g_live.load();
        g_peak.store(base);
        state.ResumeTiming();

        for (int32_t i = 0; i < pages; ++i) {
            player->Checkpoint("");
            FillPage(player->GetPageCDB(), i);
            player->SetThumbnail(thumbnail);
            player->AddHistoryPage(player->GetPageCDB(), true);
            player->SetUid(i + 1);
        }

        state.PauseTiming();
        peakAbove = std::max(peakAbove, g_peak.load() - base);
        benchmark::DoNotOptimize(player->GetHistoryCount());
        player->Close();
        player.Reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
    state.counters["peak_MB"] = double(peakAbove) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CheckpointPerPage)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
