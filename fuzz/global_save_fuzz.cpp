// Loads arbitrary global save files (sealed YWDB) into a player. A refused file must
// leave the global tree as it was. A file of the game's own is also joined into a copy of
// the global tree as a new save folder's is (globalfile::Merge): joined a second time it
// must change nothing.
//
// QLIB_FUZZ_WRITE_SEEDS=<folder>: writes valid global save files of several shapes as
// seeds into the folder and exits.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "scenario/save_record.h"
#include "scenario/saves.h"
#include "scenario/scenario_player.h"
#include "scenario_fuzz_setup.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

// The file lives in a folder of its own: a file that cannot be read is moved aside
// beside it, and the folder is emptied after every input.
struct Setup : ScenarioFuzzSetup {
    Setup() {
        folder = "/tmp/qlib-fuzz-gsave-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        path = folder + "/gsave.dat";
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Empty() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            std::filesystem::remove_all(entry, ec);
    }
    std::string folder, path;
};

// Writes global save files of several shapes into a folder (the seeds in
// fuzz/corpus): the small tree the harness starts with, an empty one, and one as a
// game in progress has it (read marks, configuration, arrays, copied "app" items).
void WriteSeeds(QLibScenario* player, const std::string& folder) {
    IQCDBNode* system = player->GetSystemCDB();
    IQCDBNode* global = player->GetGlobalCDB();
    auto save = [&](const char* name) {
        system->CreateString("global_savedata/filename")->Set((folder + "/" + name).c_str());
        player->SaveGlobalData();
    };
    save("gsave.dat");
    ref_ptr<IQCDBNode> kept = CreateCDBNode();
    kept->CopyFrom(global);
    global->RemoveNode("flags");
    save("empty.dat");
    global->CopyFrom(kept.Get());
    const uint8_t marks[9] = {0xFF, 0xFF, 0x0F, 0, 0, 0x80, 1, 2, 3};
    global->CreateBinary("read/story")->SetData(marks, sizeof marks);
    global->CreateBinary("read/macros")->SetData(marks, 3);
    global->CreateLong("config/text_speed")->Set(40);
    global->CreateLong("config/volume/bgm")->Set(-1200);
    global->CreateString("config/font")->Set("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
    IQCDBDataLongArray* cg = global->CreateLongArray("gallery/cg");
    for (int i = 0; i < 20; ++i) cg->Set(i % 3 ? 1 : 0, i);
    IQCDBDataStringArray* seen = global->CreateStringArray("gallery/music");
    seen->Set("title", 0);
    seen->Set("rain", 3);
    global->CreateString("app/name")->Set("FuzzApp");
    global->CreateLong("flags/cleared")->Set(1);
    save("progress.dat");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    static ref_ptr<QLibScenario> player;
    if (!player) {
        ref_ptr<IQCDBNode> system = CreateCDBNode();
        system->CreateString("app/name")->Set("FuzzApp");
        system->CreateLong("global_savedata/init")->Set(1);  // no load while opening
        player = MakeRef<QLibScenario>();
        if (QLibFailed(player->Open(system.Get(), false))) return 0;
        player->SetReportStream(nullptr, false);
        QLibErrorChannel().SetEnabled(false);  // the box telling of a refused file
        system->CreateString("global_savedata/filename")->Set(setup.path.c_str());
        player->GetGlobalCDB()->CreateLong("flags/seed")->Set(1);
    }
    if (const char* folder = std::getenv("QLIB_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(player.Get(), folder);
        std::exit(0);
    }
    if (size > (1u << 20)) return 0;
    {
        std::ofstream out(setup.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::vector<uint8_t> before = saverecord::TreeImage(player->GetGlobalCDB());
    // The tree as it was before the load, which the file joins.
    ref_ptr<IQCDBNode> joined = CreateCDBNode();
    joined->CopyFrom(player->GetGlobalCDB());
    if (QLibFailed(player->LoadGlobalData()) && saverecord::TreeImage(player->GetGlobalCDB()) != before) std::abort();
    ref_ptr<IQCDBNode> file = CreateCDBNode();
    if (std::filesystem::exists(setup.path) &&
        globalfile::Read(setup.path, "FuzzApp", file.Get()) == globalfile::Found::kThisGame) {
        globalfile::Merge(joined.Get(), file.Get());
        const std::vector<uint8_t> once = saverecord::TreeImage(joined.Get());
        globalfile::Merge(joined.Get(), file.Get());
        if (saverecord::TreeImage(joined.Get()) != once) std::abort();
    }
    setup.Empty();
    return 0;
}
