// Loads arbitrary global save files (sealed YWDB) into a player. A refused file must
// leave the global tree as it was.
//
// QLIB_FUZZ_WRITE_SEED=<file>: writes a valid global save file as a seed and exits.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "scenario/save_record.h"
#include "scenario_fuzz_setup.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

struct Setup : ScenarioFuzzSetup {
    Setup() { path = "/tmp/qlib-fuzz-gsave-" + std::to_string(getpid()) + ".dat"; }
    ~Setup() { ::unlink(path.c_str()); }
    std::string path;
};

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
        system->CreateString("global_savedata/filename")->Set(setup.path.c_str());
        player->GetGlobalCDB()->CreateLong("flags/seed")->Set(1);
    }
    if (const char* seed = std::getenv("QLIB_FUZZ_WRITE_SEED")) {
        player->GetSystemCDB()->CreateString("global_savedata/filename")->Set(seed);
        player->SaveGlobalData();
        std::exit(0);
    }
    if (size > (1u << 20)) return 0;
    {
        std::ofstream out(setup.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::vector<uint8_t> before = saverecord::TreeImage(player->GetGlobalCDB());
    if (QLibFailed(player->LoadGlobalData()) && saverecord::TreeImage(player->GetGlobalCDB()) != before) std::abort();
    ::unlink(setup.path.c_str());
    return 0;
}
