// Opens a project whose tables come from arbitrary bytes. The first byte picks the
// file the rest becomes: one of the data tables ("_cg" .. "_chapter") or the scenario
// file "main" that a fixed "_project" table lists. Open must report bad tables through
// its result and never crash; a project that opened closes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "scenario/scenario_player.h"
#include "scenario_fuzz_setup.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

const char* const kFiles[] = {"_cg",       "_bg",     "_stand",   "_music",   "_event",
                              "_variable", "_define", "_project", "_chapter", "main"};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

// The shared set-up and a game folder whose "scenario" sub-folder takes the tables.
struct Setup : ScenarioFuzzSetup {
    Setup() {
        char pattern[] = "/tmp/qlib_fuzz_project_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        root = made;
        std::filesystem::create_directories(root + "/scenario");
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void Write(const std::string& name, const char* data, size_t size) {
        FILE* f = std::fopen((root + "/scenario/" + name + ".csv").c_str(), "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1 || size > 65536) return 0;
    const size_t pick = data[0] % kFileCount;
    std::error_code ec;
    for (size_t i = 0; i < kFileCount; ++i) std::filesystem::remove(setup.root + "/scenario/" + kFiles[i] + ".csv", ec);
    if (pick != 7) {
        static const char kProject[] = "%filename%,%macro%\r\nmain,t\r\nmissing,f\r\n";
        setup.Write("_project", kProject, sizeof(kProject) - 1);
    }
    setup.Write(kFiles[pick], reinterpret_cast<const char*>(data + 1), size - 1);

    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    if (!system) return 0;
    system->CreateString("folder/scenario")->Set((setup.root + "/scenario").c_str());
    HRESULT r = player->Open(system.Get(), true);
    if (QLibSucceeded(r)) {
        player->SetReportStream(nullptr, false);
        if (!player->IsOpened()) std::abort();
        player->Close();
    } else if (player->IsOpened()) {
        std::abort();
    }
    return 0;
}
