// Configuration-tree throughput: building a page-sized tree, copying it (CopyFrom,
// which the interpreter does for every page), saving and loading its YWDB form, and
// path lookups. Reference: memcpy of the saved block, the floor for any copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

namespace {

// A tree shaped like a page: a few planes with stand slots, effect lines, text.
void FillPage(IQCDBNode* page) {
    // Ten stands of four leaves each, 40 in all, make up most of the tree. The paths matter
    // outside this function: BM_PathLookup asks for plane/stand/7/layer, the leaf written here
    // when s is 7, so renaming it would turn that case into a timing of failed lookups.
    for (int s = 0; s < 10; ++s) {
        std::string base = "plane/stand/" + std::to_string(s) + "/";
        page->CreateString((base + "name").c_str())->Set("stand_character_a");
        page->CreateLong((base + "x").c_str())->Set(s * 40);
        page->CreateLong((base + "y").c_str())->Set(0);
        page->CreateLong((base + "layer").c_str())->Set(s);
    }
    for (const char* p : {"plane/bg", "plane/cg", "plane/overlap"}) {
        page->CreateString((std::string(p) + "/name").c_str())->Set("bg_school_day");
        page->CreateLong((std::string(p) + "/effect").c_str())->Set(3);
    }
    page->CreateString("text/body")->Set("This is one line of the page text, as long as a line usually is.");
    page->CreateString("text/name")->Set("Speaker");
    // One leaf holding 16 values, written index by index, beside the single-value leaves above.
    auto* arr = page->CreateLongArray("page_setting/flags");
    for (int i = 0; i < 16; ++i) arr->Set(i, i);
    page->CreateLong("exec_ptr/row")->Set(1234);
}

struct Env {
    Env() {
        // The factory rows are registered before the manager is constructed, and both before any
        // case creates a node.
        RegisterCDBFactoryRows();
        // Nothing deletes the manager, so it stays valid until the process ends.
        mng = new QLibInterfaceMng;
    }
    QLibInterfaceMng* mng;
};
Env& Setup() {
    // Built on the first call only, so each case can call Setup() itself and still work when a
    // filter runs it alone.
    static Env env;
    return env;
}

void BM_BuildPage(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        // The reference is dropped at the end of each iteration, so the time covers releasing the
        // tree as well as building it.
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        FillPage(page.Get());
        benchmark::DoNotOptimize(page.Get());
    }
}
BENCHMARK(BM_BuildPage);

void BM_CopyFromPage(benchmark::State& state) {
    Setup();
    ref_ptr<IQCDBNode> src = CreateCDBNode();
    FillPage(src.Get());
    ref_ptr<IQCDBNode> dst = CreateCDBNode();
    // Taken once before the loop: the copy makes no image, but counting the image's size gives a
    // rate comparable with BM_MemcpyReference.
    int64_t bytes = int64_t(static_cast<QLibCDBNode*>(src.Get())->BuildImage().size());
    // The same destination is used throughout, so from the second iteration on the copy meets a
    // tree that is already filled.
    for (auto _ : state) benchmark::DoNotOptimize(dst->CopyFrom(src.Get()));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_CopyFromPage);

void BM_SaveLoadStream(benchmark::State& state) {
    Setup();
    ref_ptr<IQCDBNode> src = CreateCDBNode();
    FillPage(src.Get());
    ref_ptr<IQCDBNode> dst = CreateCDBNode();
    int64_t bytes = 0;
    for (auto _ : state) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        bytes = src->Save(s.Get());
        // Saving leaves the position behind the written block; loading has to start at its
        // beginning.
        s->Seek(0);
        benchmark::DoNotOptimize(dst->Load(s.Get()));
    }
    // The block counts once per iteration, although it is both written and read.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SaveLoadStream);

void BM_MemcpyReference(benchmark::State& state) {
    Setup();
    ref_ptr<IQCDBNode> src = CreateCDBNode();
    FillPage(src.Get());
    std::vector<uint8_t> image = static_cast<QLibCDBNode*>(src.Get())->BuildImage();
    // Sized before the loop, so that no allocation is timed.
    std::vector<uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(image.size()));
}
BENCHMARK(BM_MemcpyReference);

void BM_PathLookup(benchmark::State& state) {
    Setup();
    ref_ptr<IQCDBNode> page = CreateCDBNode();
    FillPage(page.Get());
    for (auto _ : state) benchmark::DoNotOptimize(GetCDBLong(page.Get(), "plane/stand/7/layer"));
}
BENCHMARK(BM_PathLookup);

}  // namespace

BENCHMARK_MAIN();
