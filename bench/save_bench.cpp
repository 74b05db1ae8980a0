// Writing and reading one save record in memory: a page tree, a local tree with a few
// hundred flags, ten recent pages, a thumbnail's worth of bytes and a trailer of
// snapshots, as a player save near the end of a long game holds.
#include <benchmark/benchmark.h>

#include <string>

#include "core/interface_mng.h"
#include "save_bench_player.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

// Input shared by both benchmarks, built once by Get(). The constructor's order matters: the
// snapshot has to be complete before SnapshotToNode turns it into the trailer's entries.
struct Fixture {
    Fixture() {
        player = benchsave::OpenSavePlayer();

        snapshot.page = Page(0);
        ref_ptr<IQCDBNode> local = CreateCDBNode();
        for (int i = 0; i < 500; ++i) local->CreateLong(("flags/f" + std::to_string(i)).c_str())->Set(i * 7);
        local->CreateString("game/save/uid")->Set("0123456789ABCDEF");
        // The snapshot holds the local tree in saved form, as a stream and not as a node, so the
        // 500 flags and the uid must be set before this Save.
        snapshot.local = MakeRef<QLibMemStream>();
        local->Save(snapshot.local.Get());
        snapshot.sequence = CreateCDBNode();
        snapshot.sequence->CreateLong("0/lineno")->Set(120);
        snapshot.sequence->CreateString("0/label")->Set("chapter3.scene2");
        for (int i = 0; i < 10; ++i) snapshot.recentPages.push_back(Page(i + 1));
        std::string jpeg(40000, '\0');
        // Fills the buffer with repeatable, varied bytes by keeping the low 8 bits of a shifted
        // product: i = 0 gives 0, and i = 1 gives 2654435761 >> 13 = 324027, whose low byte is
        // 187. The result is no real JPEG, which is enough because the read benchmark fetches
        // these bytes without decoding them.
        for (size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = char((i * 2654435761u) >> 13);
        snapshot.thumbnail->Write(jpeg.data(), uint32_t(jpeg.size()));
        info = CreateCDBNode();
        info->CopyFrom(snapshot.page.Get());
        trailer = CreateCDBNode();
        // Eleven entries, keyed "0" to "10", all made from the same snapshot.
        for (int i = 0; i < 11; ++i) saverecord::SnapshotToNode(snapshot, trailer->GetNode(std::to_string(i).c_str()));
    }
    static ref_ptr<IQCDBNode> Page(int n) {
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        page->CreateString("text/text")
            ->Set(
                ("A line of the story, page " + std::to_string(n) + ", long enough to look like real text in a window.")
                    .c_str());
        page->CreateString("name/name")->Set("Speaker");
        for (int s = 0; s < 10; ++s) page->CreateLong(("stand/" + std::to_string(s) + "/face").c_str())->Set(s);
        return page;
    }
    // Makes the same two calls in the same order as BM_WriteSaveRecord, so the reading benchmark
    // gets the very layout that one times. The string carries binary data with zero bytes in it,
    // so use its size() and never a C string length.
    std::string Record() {
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        saverecord::WriteSaveRecord(player.Get(), out.Get(), nullptr, snapshot, info.Get());
        saverecord::WriteTrailer(out.Get(), trailer.Get());
        std::vector<uint8_t> b = saverecord::StreamBytes(out.Get());
        return std::string(b.begin(), b.end());
    }
    ref_ptr<QLibScenario> player;
    QLibScenario::SaveSnapshot snapshot;
    ref_ptr<IQCDBNode> info, trailer;
};

// Built on the first call. Both benchmarks call this before their loop, which keeps the set-up out
// of the measured time.
Fixture& Get() {
    static Fixture f;
    return f;
}

void BM_WriteSaveRecord(benchmark::State& state) {
    Fixture& f = Get();
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh stream for each iteration keeps GetSize() at one record's length; a reused one
        // could grow with every pass.
        ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
        saverecord::WriteSaveRecord(f.player.Get(), out.Get(), nullptr, f.snapshot, f.info.Get());
        saverecord::WriteTrailer(out.Get(), f.trailer.Get());
        bytes = out->GetSize();
        benchmark::DoNotOptimize(bytes);
    }
    // The last iteration's size stands for all of them, since each pass writes the same input.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ReadSaveRecord(benchmark::State& state) {
    Fixture& f = Get();
    const std::string record = f.Record();
    for (auto _ : state) {
        QLibMemStream in(record.data(), uint32_t(record.size()));
        saverecord::SaveRecordHeader h;
        // The header comes first because h is passed on to the information and body reads, and all
        // four calls work on the same stream.
        saverecord::ReadSaveHeader(f.player.Get(), &in, h);
        ref_ptr<IQCDBNode> info;
        saverecord::ReadSaveInfoPart(&in, h, false, &info);
        std::vector<uint8_t> jpeg;
        saverecord::ReadSaveThumbnail(&in, &jpeg);
        std::deque<QLibScenario::SaveSnapshot> snaps;
        ref_ptr<IQCDBNode> body = saverecord::ReadSaveBody(f.player.Get(), &in, h, 10, &snaps);
        benchmark::DoNotOptimize(body.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(record.size()));
}

BENCHMARK(BM_WriteSaveRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSaveRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
