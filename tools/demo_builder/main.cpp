// demo_builder: builds the demo game from the repository's demo/ folder.
//
//   demo_builder DEMO_FOLDER GAME_FOLDER
//
// Writes the game into GAME_FOLDER (see demo_build.h for the layout) and its loose
// files into GAME_FOLDER.work. Exit status: 0 built, 1 failed, 2 wrong usage.
#include <cstdio>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "platform/clock.h"
#include "sprite/sprite_factories.h"
#include "tools/demo_builder/demo_build.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_builder DEMO_FOLDER GAME_FOLDER\n");
        return 2;
    }
    const auto start = platform::MilliSeconds();
    // The font maker and the text drawing run on the engine's object registry and clock.
    QLibAddSpriteFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<QLibCounter> counter(new QLibCounter);
    QLibIfSingleton<IQCounter>::Set(IQCounter::IID, counter.Get());
    counter->Tick();
    demo_builder::DemoBuild build;
    build.demoDir = argv[1];
    build.outDir = argv[2];
    std::filesystem::path work = build.outDir;
    work += ".work";
    build.workDir = work;
    const bool ok = demo_builder::BuildDemo(&build);
    QLibIfSingleton<IQCounter>::Set(IQCounter::IID, nullptr);
    for (const std::string& e : build.errors) std::fprintf(stderr, "demo_builder: %s\n", e.c_str());
    if (!ok) return 1;
    std::printf("demo built into %s in %u ms\n", build.outDir.c_str(),
                static_cast<unsigned>(platform::MilliSeconds() - start));
    return 0;
}
