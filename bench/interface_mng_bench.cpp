// The interface manager's hot paths: creating objects by class GUID (pictures on
// worker threads), fetching services, and the singleton access that per-frame code
// makes many times a frame. Reference: a plain new/delete of the same object.
#include <benchmark/benchmark.h>

#include "core/buffer.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"

namespace {

constexpr GUID kService = MakeGUID("{b0000000-0000-0000-0000-000000000001}");

struct Manager {
    Manager() {
        QLibCreateInterfaceMng();
        QLibGetInterfaceMng()->RegisterInstance(kService, new QLibBuffer);
    }
    ~Manager() { QLibReleaseInterfaceMng(); }
};
Manager& Mng() {
    static Manager m;
    return m;
}

void BM_NewDelete(benchmark::State& state) {
    for (auto _ : state) {
        auto* b = new QLibBuffer;
        b->AddRef();
        benchmark::DoNotOptimize(b);
        b->Release();
    }
}
BENCHMARK(BM_NewDelete)->ThreadRange(1, 4);

void BM_CreateInstance(benchmark::State& state) {
    Mng();
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    for (auto _ : state) {
        IUnknown* out = nullptr;
        mng->CreateInstance(QLibBuffer::CLSID, &out);
        benchmark::DoNotOptimize(out);
        out->Release();
    }
}
BENCHMARK(BM_CreateInstance)->ThreadRange(1, 4);

void BM_GetInstance(benchmark::State& state) {
    Mng();
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    for (auto _ : state) {
        IUnknown* out = nullptr;
        mng->GetInstance(kService, &out);
        benchmark::DoNotOptimize(out);
        out->Release();
    }
}
BENCHMARK(BM_GetInstance)->ThreadRange(1, 4);

void BM_SingletonGet(benchmark::State& state) {
    Mng();
    for (auto _ : state) benchmark::DoNotOptimize(QLibIfSingleton<IQBuffer>::Get(kService));
}
BENCHMARK(BM_SingletonGet)->ThreadRange(1, 4);

}  // namespace

BENCHMARK_MAIN();
