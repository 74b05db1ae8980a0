// What the save benchmarks share: a scenario player opened on a small system tree (an
// application name and 800 x 600 thumbnails), the factories its save records need
// registered and the interface manager made once, kept for the whole program (a benchmark
// that needs further factory rows registers them before the first call).
#pragma once
#include "core/interface_mng.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace benchsave {

inline ref_ptr<QLibScenario> OpenSavePlayer() {
    RegisterCDBFactoryRows();
    RegisterArchiveFactoryRows();
    static QLibInterfaceMng* const mng = new QLibInterfaceMng();
    (void)mng;
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    system->CreateString("app/name")->Set("BenchApp");
    system->CreateString("app/productname_a")->Set("Bench Product");
    system->CreateLong("savedata/thumbnail_size_cx")->Set(800);
    system->CreateLong("savedata/thumbnail_size_cy")->Set(600);
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    player->Open(system.Get(), false);
    return player;
}

}  // namespace benchsave
