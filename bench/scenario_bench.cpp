// Scenario player: a generated scenario run through a director that returns at once
// (pages per second, and heap allocations per page, counted by the global operator
// new of this program: page building copies trees every page, so the count per page
// must stay the same for 1,000 and 50,000 rows), and a project of 200 scenario files
// opened and closed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

// ---------------------------------------------------------------------------------
// Allocation counting

#include "alloc_count.h"

namespace {

// ---------------------------------------------------------------------------------
// Set-up shared by the benchmarks

struct Setup {
    // Runs once per process, through the static in Shared(). The error channel stays off from here
    // on, as nothing in this program turns it on again.
    Setup() {
        RegisterCDBFactoryRows();
        RegisterArchiveFactoryRows();
        mng = new QLibInterfaceMng();  // kept for the whole program
        QLibErrorChannel().SetEnabled(false);
    }
    QLibInterfaceMng* mng;
};
// The static is constructed on the first call and reused afterwards. Each benchmark calls this
// first, so it works whichever of them a filter selects, and the factory rows are not registered
// again when the library re-enters a benchmark to settle its iteration count.
Setup& Shared() {
    static Setup setup;
    return setup;
}

// A director that plays every page at once and counts them.
class InstantDirector : public QLibUnknown<IQScDirector> {
public:
    // Counts since the last reset: BM_RunScenario sets it to 0 before each Run and adds it to its
    // own total afterwards.
    int64_t pages = 0;
    HRESULT Open() override { return 0; }
    HRESULT Close() override { return 0; }
    bool IsOpen() override { return true; }
    QLibSprite* GetStageSprite() override { return nullptr; }
    HRESULT Start(IQScPlayer*) override { return 0; }
    HRESULT End() override { return 0; }
    HRESULT OnSaveInfo(IQCDBNode*) override { return 0; }
    // The one override with a side effect. It asks for neither a wait nor an exit, so the
    // scenario's rows decide how long a run lasts.
    QLIB_SC_SEQ_RESULT PlayPage() override {
        ++pages;
        return QLIB_SC_SEQ_CONTINUE;
    }
    HRESULT OnEnterLabel(const char*) override { return 0; }
    QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode*) override { return QLIB_SC_SEQ_CONTINUE; }
    HRESULT CheckPage(IQScPlayer*, IQCDBNode*, void*) override { return 0; }
    // 1 is not negative, so it still counts as success under the HRESULT convention, but it
    // differs from the 0 that the other HRESULT overrides return.
    HRESULT ExecSequence(IQCDBNode*, bool) override { return 1; }
    HRESULT ShowHistory(IQCDBNode*, int32_t) override { return 0; }
    HRESULT UpdatePlanes(IQCDBNode*) override { return 0; }
    QLibScTextWindow* GetTextWindow() override { return nullptr; }
    QLibScMenuWindow* GetMenuWindow() override { return nullptr; }
    HRESULT AddLayer(const char*, int32_t) override { return 0; }
    HRESULT RemoveLayer(const char*) override { return 0; }
    IQScLayer* GetLayer(const char*) override { return nullptr; }
    int32_t GetLayerCount() override { return 0; }
    const char* GetLayerName(int32_t) override { return nullptr; }
    IQScLayer* GetLayerAt(int32_t) override { return nullptr; }
    void OnConfigChanged() override {}
    void RequestNextPage() override {}
    void SetupFonts() override {}
    void ZoomTransition(IQCDBNode*, IQCDBNode*) override {}
    HRESULT SceneFade(IQCDBNode*, uint32_t) override { return 0; }
    void ExecEffectLine(IQCDBNode*, IQCDBNode*, bool) override {}
    void RunContinualEffects(IQCDBNode*) override {}
    void CreateEffect(IQCDBNode*) override {}
    QLibSprite* CreateBgSprite(int32_t, int32_t) override { return nullptr; }
    QLibSprite* CreateCgSprite(int32_t, bool, const char*) override { return nullptr; }
    QLibSprite* CreateStandSprite(const char*, const char*, int32_t, int32_t, uint32_t) override { return nullptr; }
    HRESULT OnOpen() override { return 0; }
    HRESULT OnClose() override { return 0; }
    QLIB_SC_SEQ_RESULT OnWinHide(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnQuit(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_EXIT; }
    QLIB_SC_SEQ_RESULT OnSkipToMenu(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnAutoPlayBegin(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnAutoPlayEnd(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnAutoPlay(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnHistory(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnMute(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
};

// A scenario of the given number of rows after its label row "@start": text pages
// with speakers, a background or stand change now and then, continuation rows, a
// define and a flag command.
std::string Scenario(int rows) {
    // Nine columns. Each row built below must supply eight separators to match, so a column added
    // here needs a field in the label row and in the loop as well.
    std::string t = "%line%,%seq%,%bg%,%st0_name%,%st0_face%,%st0_pos%,%name%,%text%,%voice%\r\n";
    t += "1,@start,,,,,,,\r\n";
    for (int i = 0; i < rows; ++i) {
        // Numbers start at 2 because the label row took 1, and a marked row uses up its number: i
        // = 5 gives 7, i = 6 the mark, i = 7 gives 9.
        std::string line = (i % 7 == 6) ? "\x81\xAB" : std::to_string(i + 2);  // "↓" every 7th row
        // Rows 25, 75, 125 and so on, which makes 20 commands in 1,000 rows. The quotes keep the
        // comma inside one field.
        std::string seq = (i % 50 == 25) ? "\"$fadd count,1\"" : "";
        // The value cycles through 1, 2 and 3: i = 0 gives 1, i = 40 gives 2 (40 % 3 = 1), i = 80
        // gives 3, i = 120 gives 1 again.
        std::string bg = (i % 40 == 0) ? std::to_string(1 + i % 3) : "";
        // Both branches fill three columns. The two bare commas are three empty fields, and the
        // commas within the quotes do not separate.
        std::string stand = (i % 15 == 0) ? "\"shiori,uniform\",1,\"320,0\"" : ",,";
        // The <!place> in the text refers to the define that BM_RunScenario sets. The commas of
        // the Japanese text are full-width, so the field needs no quotes.
        t += line + "," + seq + "," + bg + "," + stand + ",栞,「<!place>で、また明日。」と彼女は言った。,v_" +
             std::to_string(i) + "\r\n";
    }
    return t;
}

void BM_RunScenario(benchmark::State& state) {
    Shared();
    const int rows = int(state.range(0));
    const std::string csv = Scenario(rows);
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    // Opened with false, as the scenario comes from memory through AppendFile below; the project
    // benchmark passes true and has its files listed in a folder.
    if (QLibFailed(player->Open(system.Get(), false))) {
        state.SkipWithError("Open failed");
        return;
    }
    player->SetReportStream(nullptr, false);
    // Set before the first Run, so that the <!place> in each row's text has a value to refer to.
    player->GetLocalCDB()->CreateString("define/place")->Set("昇降口");
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    stream->Write(csv.data(), uint32_t(csv.size()));
    // Writing leaves the position at the end of the data; without going back to 0 AppendFile would
    // find nothing to read.
    stream->Seek(0);
    if (QLibFailed(player->AppendFile(stream.Get(), "main"))) {
        state.SkipWithError("AppendFile failed");
        return;
    }
    ref_ptr<InstantDirector> director = MakeRef<InstantDirector>();
    int64_t pages = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Starts again from the "@start" label row, named here without its @. This call lies
        // within the timed loop, so it counts towards the time and pages/s, but it comes before
        // the allocation reading and so stays out of allocs/page.
        if (QLibFailed(player->NewGame("start"))) {
            state.SkipWithError("NewGame failed");
            break;
        }
        director->pages = 0;
        // Relaxed order is enough because just the number matters and no other data is published
        // through it. The counter is global, so an allocation made by another thread during Run
        // would be included.
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        player->Run(director.Get());
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        pages += director->pages;
    }
    player->Close();
    // An average over the iterations, whereas the next counter gives the library the total and
    // lets it divide by the measured time.
    state.counters["pages"] = benchmark::Counter(double(pages) / double(state.iterations()));
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    // A run that played no page reports 0 instead of dividing by zero.
    state.counters["allocs/page"] = benchmark::Counter(pages ? double(allocations) / double(pages) : 0.0);
}
BENCHMARK(BM_RunScenario)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A game folder with "_project.csv" listing 200 scenario files of 200 rows each.
const std::string& ProjectFolder() {
    // The folder is written on the first call, which the benchmark makes before its timed loop;
    // later calls return the same path.
    static const std::string root = [] {
        char pattern[] = "/tmp/qlib_scenario_bench_XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        // On failure it returns null, and the empty string makes the benchmark skip.
        std::string r = mkdtemp(pattern) ? pattern : std::string();
        if (r.empty()) return r;
        std::filesystem::create_directories(r + "/scenario");
        std::string project = "%filename%,%macro%\r\n";
        std::string body = Scenario(200);
        for (int i = 0; i < 200; ++i) {
            std::string name = "file" + std::to_string(i);
            project += name + ",\r\n";
            std::string text = body;
            // Gives each file a label of its own, such as "@file12", instead of 200 copies of
            // "@start". The 6 is the length of "@start", and find takes its first occurrence,
            // which is in the label row.
            text.replace(text.find("@start"), 6, "@" + name);
            if (FILE* f = std::fopen((r + "/scenario/" + name + ".csv").c_str(), "wb")) {
                std::fwrite(text.data(), 1, text.size(), f);
                std::fclose(f);
            }
        }
        if (FILE* f = std::fopen((r + "/scenario/_project.csv").c_str(), "wb")) {
            std::fwrite(project.data(), 1, project.size(), f);
            std::fclose(f);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ProjectFolder(), ec);
        });
        return r;
    }();
    return root;
}

void BM_OpenProject200Files(benchmark::State& state) {
    Shared();
    const std::string& root = ProjectFolder();
    if (root.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    int64_t files = 0;
    for (auto _ : state) {
        // A new node and a new player for each iteration, so no state carries over from the
        // previous open. Creating them, and closing the player, is part of the measured time.
        ref_ptr<IQCDBNode> system = CreateCDBNode();
        // Has to be set before Open, which receives this node and with it the folder to read.
        system->CreateString("folder/scenario")->Set((root + "/scenario").c_str());
        ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
        if (QLibFailed(player->Open(system.Get(), true))) {
            state.SkipWithError("Open failed");
            break;
        }
        // Read while the project is still open. The average appears as "files", to be compared
        // with the 200 files written.
        files += int64_t(player->GetFiles().size());
        player->SetReportStream(nullptr, false);
        player->Close();
    }
    state.counters["files"] = benchmark::Counter(double(files) / double(state.iterations()));
}
BENCHMARK(BM_OpenProject200Files)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
