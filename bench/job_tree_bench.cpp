// Cost of the per-frame job tree work: Process over a live tree of 5,000 jobs, the
// plain pre-order Walk, the root job's frame over a page at rest, and copies of ref_ptr
// (the tree and its callers copy them).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_util.h"
#include "core/callback.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "sprite/root_job.h"

namespace {

class BenchRoot : public QLibJob {
public:
    QLibJob* GetRoot() override { return this; }
    HRESULT SetParent(QLibJob*, int32_t) override { return QLIB_E_FAIL; }
};

class CountingJob : public QLibJob {
public:
    void Update() override { ++updates; }
    uint64_t updates = 0;
};

// A root with `groups` children of `perGroup` leaves each (groups * (perGroup + 1) jobs).
ref_ptr<BenchRoot> BuildTree(int groups, int perGroup) {
    ref_ptr<BenchRoot> root(new BenchRoot);
    for (int g = 0; g < groups; ++g) {
        ref_ptr<CountingJob> group(new CountingJob);
        group->SetResident();
        for (int i = 0; i < perGroup; ++i) {
            ref_ptr<CountingJob> leaf(new CountingJob);
            leaf->SetResident();
            group->AddChild(leaf.Get(), i % 7);
        }
        root->AddChild(group.Get(), g);
    }
    root->Process();  // the additions join the live tree
    return root;
}

void ProcessFrames(benchmark::State& state) {
    auto root = BuildTree(50, 99);  // 5,000 jobs
    auto process = MakeFunctionCallback<void(QLibJob*)>([](QLibJob* j) { j->Process(); });
    for (auto _ : state) {
        for (int frame = 0; frame < 1000; ++frame) root->Walk(root.Get(), process.Get());
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 5000);
    state.counters["jobs"] = 5000;
}
BENCHMARK(ProcessFrames)->Unit(benchmark::kMillisecond);

void WalkFrames(benchmark::State& state) {
    auto root = BuildTree(50, 99);
    uint64_t visited = 0;
    auto count = MakeFunctionCallback<void(QLibJob*)>([&visited](QLibJob*) { ++visited; });
    for (auto _ : state) {
        for (int frame = 0; frame < 1000; ++frame) root->Walk(root.Get(), count.Get());
    }
    benchmark::DoNotOptimize(visited);
    state.SetItemsProcessed(state.iterations() * 1000 * 5001);
}
BENCHMARK(WalkFrames)->Unit(benchmark::kMillisecond);

// A page at rest under the player's root job: 5,000 jobs that their owners hold (not
// resident), as windows hold their sprites. Wide: 50 groups of 99 leaves; deep: 250
// chains of 20 jobs.
struct HeldTree {
    ref_ptr<QLibRootJob> root = ref_ptr<QLibRootJob>(new QLibRootJob);
    std::vector<ref_ptr<CountingJob>> owners;
    ref_ptr<CountingJob> Held() {
        owners.emplace_back(new CountingJob);
        return owners.back();
    }
};

void BuildHeld(HeldTree* tree, bool deep) {
    for (int g = 0; g < (deep ? 250 : 50); ++g) {
        ref_ptr<CountingJob> top = tree->Held();
        QLibJob* parent = top.Get();
        for (int i = 0; i < (deep ? 19 : 99); ++i) {
            ref_ptr<CountingJob> job = tree->Held();
            parent->AddChild(job.Get(), deep ? 0 : i % 7);
            if (deep) parent = job.Get();
        }
        tree->root->AddChild(top.Get(), g);
    }
    for (int i = 0; i < 3; ++i) tree->root->ProcessFrame();  // joined and at rest
}

// Frames of the page at rest, interleaved with frames that follow a job let go down to
// one reference elsewhere (outside the tree): after such a release every job looks at
// all its children again, which is what every frame cost before jobs skipped the look.
// Reports both times per frame and their ratio (looking / at rest). With cold = 1,
// 8 MB are swept before each frame (untimed), as the player's frame finds the caches
// after its wait.
void RestingFrames(benchmark::State& state) {
    const bool deep = state.range(0) != 0, cold = state.range(1) != 0;
    HeldTree tree;
    BuildHeld(&tree, deep);
    ref_ptr<CountingJob> elsewhere(new CountingJob);
    std::vector<uint8_t> sweep(cold ? 8u << 20 : 0);
    uint8_t sum = 0;
    const auto frame = [&](bool letGo) {
        for (size_t i = 0; i < sweep.size(); i += 64) sum += ++sweep[i];
        if (letGo) {
            elsewhere->AddRef();
            elsewhere->Release();
        }
        const double t0 = benchutil::Now();
        tree.root->ProcessFrame();
        return benchutil::Now() - t0;
    };
    // Every frame, at rest or looking, updates every job once and lets none go.
    const auto everyJobUpdated = [&](uint64_t times) {
        for (const ref_ptr<CountingJob>& job : tree.owners)
            if (job->updates != times || !job->IsAttached()) return false;
        return true;
    };
    const uint64_t before = tree.owners.front()->updates;
    frame(false);
    frame(true);
    if (!everyJobUpdated(before + 2)) {
        state.SkipWithError("a frame did not update every job of the page once");
        return;
    }
    uint64_t frames = 2;
    double rest = 0, looking = 0;
    for (auto _ : state) {
        for (int f = 0; f < 50; ++f) {
            rest += frame(false);
            looking += frame(true);
        }
        frames += 100;
    }
    benchmark::DoNotOptimize(sum);
    if (!everyJobUpdated(before + frames)) {
        state.SkipWithError("a timed frame did not update every job of the page once");
        return;
    }
    const double pairs = double(state.iterations()) * 50;
    state.counters["rest_us"] = rest / pairs * 1e6;
    state.counters["looking_us"] = looking / pairs * 1e6;
    state.counters["ratio"] = rest > 0 ? looking / rest : 0;
    state.SetItemsProcessed(state.iterations() * 100 * 5000);
}
BENCHMARK(RestingFrames)->ArgNames({"deep", "cold"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Reference: the same number of visits over a plain vector of pointers.
void PlainLoopReference(benchmark::State& state) {
    std::vector<CountingJob*> jobs;
    for (int i = 0; i < 5000; ++i) jobs.push_back(new CountingJob);
    for (auto _ : state) {
        for (int frame = 0; frame < 1000; ++frame)
            for (CountingJob* j : jobs) j->Update();
    }
    benchmark::DoNotOptimize(jobs.front()->updates);
    state.SetItemsProcessed(state.iterations() * 1000 * 5000);
    for (CountingJob* j : jobs) delete j;
}
BENCHMARK(PlainLoopReference)->Unit(benchmark::kMillisecond);

void RefPtrCopy(benchmark::State& state) {
    ref_ptr<CountingJob> job(new CountingJob);
    for (auto _ : state) {
        ref_ptr<CountingJob> copy(job);
        benchmark::DoNotOptimize(copy.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RefPtrCopy);

void RefPtrConvertingCopy(benchmark::State& state) {
    ref_ptr<CountingJob> job(new CountingJob);
    for (auto _ : state) {
        ref_ptr<QLibJob> copy(job);
        benchmark::DoNotOptimize(copy.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RefPtrConvertingCopy);

void RawAddRefRelease(benchmark::State& state) {
    ref_ptr<CountingJob> job(new CountingJob);
    CountingJob* raw = job.Get();
    for (auto _ : state) {
        raw->AddRef();
        benchmark::DoNotOptimize(raw->Release());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawAddRefRelease);

}  // namespace

BENCHMARK_MAIN();
