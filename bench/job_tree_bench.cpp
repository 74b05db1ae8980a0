// Cost of the per-frame job tree work: Process over a live tree of 5,000 jobs, the
// plain pre-order Walk, and copies of ref_ptr (the tree and its callers copy them).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/callback.h"
#include "core/job.h"
#include "core/ref_ptr.h"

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
