// Opening a folder of saves on the save screen: building the entries of 100 real save
// records (each with an 800 x 600 JPEG thumbnail), the same with every thumbnail decoded
// as well (what reading the whole record up front would cost), reading one thumbnail as
// a realized entry does, and the folder information line over the same folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "core/interface_mng.h"
#include "game/game_player.h"
#include "game/save_scan.h"
#include "game/screens/save_folder_info.h"
#include "game/screens/save_items.h"
#include "image/bg.h"
#include "image/jpeg_saver.h"
#include "save_bench_player.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "shell/thumbnail_maker.h"
#include "sprite/widget_factories.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

constexpr int kSaves = 100;

struct Fixture {
    Fixture() {
        QLibAddWidgetFactoryRows();
        player = benchsave::OpenSavePlayer();
        SetScenarioPlayer(player.Get());
        saverecord::SetThumbnailDecoder(&QLibDecodeSaveThumbnail);

        // An 800 x 600 picture with some structure, as JPEG.
        ref_ptr<IQBg> picture = CreateBg(800, 600, false, false);
        for (int y = 0; y < 600; y += 20) {
            const RECT band{0, y, 800, y + 20};
            picture->Fill(0xFF000000u | uint32_t(y * 977) * 2654435761u >> 8, &band);
        }
        ref_ptr<QLibMemStream> jpeg = MakeRef<QLibMemStream>();
        MakeRef<QLibJPEGSaver>()->Save(jpeg.Get(), picture.Get(), nullptr);

        QLibScenario::SaveSnapshot snapshot;
        snapshot.page = CreateCDBNode();
        snapshot.page->CreateString("text/text")->Set("A line of the story.");
        ref_ptr<IQCDBNode> local = CreateCDBNode();
        for (int i = 0; i < 200; ++i) local->CreateLong(("flags/f" + std::to_string(i)).c_str())->Set(i);
        snapshot.local = MakeRef<QLibMemStream>();
        local->Save(snapshot.local.Get());
        snapshot.sequence = CreateCDBNode();
        snapshot.sequence->CreateLong("0/lineno")->Set(12);
        snapshot.sequence->CreateString("0/label")->Set("main");
        const std::vector<uint8_t> jpegBytes = saverecord::StreamBytes(jpeg.Get());
        snapshot.thumbnail->Write(jpegBytes.data(), uint32_t(jpegBytes.size()));

        root = dir.Root() + "/";
        folder = root + "SAVEDATA01";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kSaves; ++i) {
            ref_ptr<IQCDBNode> info = CreateCDBNode();
            info->CreateString("game/name")->Set(("Chapter " + std::to_string(i)).c_str());
            info->CreateString("page/text/text")->Set("A line of the story.");
            ref_ptr<QLibFileStream> out = MakeRef<QLibFileStream>();
            char name[64];
            std::snprintf(name, sizeof(name), "/save20110101%06d0.sav", i);
            paths.push_back(folder + name);
            out->Open(paths.back().c_str(), "wb");
            saverecord::WriteSaveRecord(player.Get(), out.Get(), nullptr, snapshot, info.Get());
        }
        store.userFolder = [this] { return root; };
    }
    qlibtest::TempFolder dir;
    ref_ptr<QLibScenario> player;
    std::string root, folder;
    std::vector<std::string> paths;
    SaveStore store;
};

Fixture& Get() {
    static Fixture f;
    return f;
}

// The entries a save list makes when it opens: header and information only.
void BM_OpenEntries(benchmark::State& state) {
    Fixture& f = Get();
    for (auto _ : state) {
        std::vector<ref_ptr<AvgSaveDataItem2>> items;
        for (int i = 0; i < kSaves; ++i)
            items.push_back(MakeRef<AvgSaveDataItem2>(f.store, i, f.paths[i], AvgUICallback{}, true));
        if (!items.back()->IsValid()) state.SkipWithError("record not read");
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kSaves);
}
BENCHMARK(BM_OpenEntries)->Unit(benchmark::kMillisecond);

// The same with every thumbnail decoded up front.
void BM_OpenEntriesDecodingThumbnails(benchmark::State& state) {
    Fixture& f = Get();
    for (auto _ : state) {
        std::vector<ref_ptr<AvgSaveDataItem2>> items;
        for (int i = 0; i < kSaves; ++i) {
            items.push_back(MakeRef<AvgSaveDataItem2>(f.store, i, f.paths[i], AvgUICallback{}, true));
            if (!items.back()->GetThumbnail()) state.SkipWithError("thumbnail not read");
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kSaves);
}
BENCHMARK(BM_OpenEntriesDecodingThumbnails)->Unit(benchmark::kMillisecond);

// One entry's thumbnail read as its realize does (decode), per entry.
void BM_ReadOneThumbnail(benchmark::State& state) {
    Fixture& f = Get();
    ref_ptr<AvgSaveDataItem2> item = MakeRef<AvgSaveDataItem2>(f.store, 0, f.paths[0], AvgUICallback{}, true);
    for (auto _ : state) {
        item->LoadInfo(f.paths[0]);
        benchmark::DoNotOptimize(item->GetThumbnail());
    }
}
BENCHMARK(BM_ReadOneThumbnail)->Unit(benchmark::kMillisecond);

// The folder page's line for a folder of 100 saves.
void BM_FolderInformation(benchmark::State& state) {
    Fixture& f = Get();
    for (auto _ : state) {
        FolderInfo info = FolderInfoText(f.store, f.folder, "Folder", FolderKind::Normal);
        if (info.count != kSaves) state.SkipWithError("saves not counted");
        benchmark::DoNotOptimize(info.information.data());
    }
}
BENCHMARK(BM_FolderInformation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
