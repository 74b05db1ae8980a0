// The director at work, on a manual frame clock (16 ms per frame) and the text sprite's
// fake font maker:
//   BM_PagePlay    a generated story of 1,000 pages (speakers, a background change every
//                  40 pages, a stand now and then) played by the real scenario player
//                  through the plain director, with the advance button pressed in every
//                  frame (instant waits): pages per second and frames per page. Checked:
//                  every page was played.
//   BM_PageFrame   one frame of a page on a 1600 x 1200 screen: a background, three
//                  stands and a text window whose text is being revealed, beside a
//                  plain copy of a full 1600 x 1200 picture in the same iteration
//                  (interleaved, the order alternating). Counters: ms of each and their
//                  ratio. Checked: the frame shows the background and the reveal moves.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_util.h"
#include "core/app_base.h"
#include "core/counter.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg.h"
#include "platform/clock.h"
#include "scenario/sc_buttons.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "sprite/text_fake_font.h"
#include "stage/plain_director.h"
#include "stage/stage_startup.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

namespace {

constexpr uint32_t kFrameMs = 16;

// What every case needs: the interface manager with the director's rows, a manual
// clock, the frame counter, the fake font maker, a root job and an application whose
// frame steps them.
struct Environment {
    Environment() {
        QLibAddDirectorFactoryRows();
        mng = new QLibInterfaceMng();
        QLibErrorChannel().SetEnabled(false);
        QLibDebugChannel().SetEnabled(false);
        clock = new platform::ManualClock(1000);
        counter = new QLibCounter;
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, counter);
        maker = new FakeTextFontMaker;
        maker->AddRef();
        RegisterFontMaker(maker);
        RegisterPlainWindowFonts(600);
    }
    QLibInterfaceMng* mng;
    platform::ManualClock* clock;
    QLibCounter* counter;
    FakeTextFontMaker* maker;
};
Environment& Shared() {
    static Environment env;
    return env;
}

// An input whose advance button is pressed in every frame.
class AdvancingInput : public QLibInput {
public:
    uint32_t GetState(uint32_t code) override { return code == ScButton::Advance ? 0x111 : 0; }
};

// Steps the root job on the manual clock.
class FrameApp : public QLibAppBase {
public:
    explicit FrameApp(QLibRootJob* root) : m_root(root) {}
    void DoFrame() override {
        QLibAppBase::DoFrame();
        Shared().clock->Advance(kFrameMs);
        Shared().counter->Tick();
        m_root->ProcessFrame();
        ++frames;
    }
    int64_t frames = 0;

private:
    QLibRootJob* m_root;
};

// A live root job drawing into a width x height target, published for the director.
ref_ptr<QLibRootJob> MakeRoot(int32_t width, int32_t height) {
    ref_ptr<QLibRootJob> root(new QLibRootJob);
    const SIZE size{width, height};
    root->Initialize(&size);
    const RECT screen{0, 0, width, height};
    root->SetScreenRects(&screen, &screen);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, static_cast<QLibJob*>(root.Get()));
    return root;
}

// The plain director with stand pictures that need no files, counting its pages.
class BenchDirector : public QLibPlainDirector {
public:
    BenchDirector() : QLibPlainDirector(800, 600) {}
    QLibSprite* CreateStandSprite(const char*, const char*, int32_t, int32_t, uint32_t) override {
        auto* s = new QLibSprite;
        s->SetSize(200, 500);
        return s;
    }
    QLIB_SC_SEQ_RESULT PlayPage() override {
        ++pages;
        return QLibPlainDirector::PlayPage();
    }
    int64_t pages = 0;
};

std::string Story(int pages) {
    std::string t = "%line%,%seq%,%bg%,%st0_name%,%st0_face%,%st0_pos%,%name%,%text%\r\n";
    t += "1,@start,,,,,,\r\n";
    for (int i = 0; i < pages; ++i) {
        const std::string bg = (i % 40 == 0) ? std::to_string(1 + (i / 40) % 2) : "";
        const std::string stand = (i % 15 == 0) ? "\"shiori,uniform\",1,\"320,0\"" : ",,";
        const std::string name = (i % 3 == 0) ? "栞" : "";
        t += std::to_string(i + 2) + ",," + bg + "," + stand + "," + name + ",雨はまだ、やみそうになかった。" +
             std::to_string(i) + "\r\n";
    }
    return t;
}

void BM_PagePlay(benchmark::State& state) {
    Shared();
    const int pages = int(state.range(0));
    ref_ptr<QLibRootJob> root = MakeRoot(800, 600);
    ref_ptr<AdvancingInput> input(new AdvancingInput);
    QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
    root->SetInputDevices(nullptr, input.Get());
    ref_ptr<FrameApp> app(new FrameApp(root.Get()));
    RegisterCurrentApp(app.Get());

    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player(new QLibScenario);
    ref_ptr<BenchDirector> director(new BenchDirector);
    const std::string csv = Story(pages);
    ref_ptr<QLibMemStream> stream(new QLibMemStream);
    stream->Write(csv.data(), uint32_t(csv.size()));
    stream->Seek(0);
    if (QLibFailed(player->Open(system.Get(), false)) || QLibFailed(player->AppendFile(stream.Get(), "story"))) {
        state.SkipWithError("the story does not open");
        return;
    }
    player->SetReportStream(nullptr, false);
    player->GetConfigCDB()->CreateString("view/text_speed")->Set("high");
    director->Open();
    int64_t played = 0, frames = 0;
    for (auto _ : state) {
        director->pages = 0;
        const int64_t before = app->frames;
        if (QLibFailed(player->NewGame("start")) || QLibFailed(player->Run(director.Get()))) {
            state.SkipWithError("the story does not run");
            break;
        }
        frames += app->frames - before;
        played += director->pages;
        if (director->pages != pages) {
            state.SkipWithError("not every page was played");
            break;
        }
    }
    director->Close();
    player->Close();
    root->CloseAll();
    root->ProcessFrame();
    RegisterCurrentApp(nullptr);
    QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
    state.counters["pages/s"] = benchmark::Counter(double(played), benchmark::Counter::kIsRate);
    state.counters["frames/page"] = played ? double(frames) / double(played) : 0.0;
}
BENCHMARK(BM_PagePlay)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

ref_ptr<IQBg> Picture(int32_t w, int32_t h, uint32_t colour, bool alpha) {
    ref_ptr<IQBg> bg = CreateBg(w, h, alpha, false);
    uint32_t* p = bg->GetPixels();
    const int32_t pitch = bg->GetPitch() / 4;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = colour ^ uint32_t((x * 7 + y * 3) & 0x1f);
            // Stands: opaque body, a soft edge, transparent around.
            if (alpha) {
                const int32_t dx = x - w / 2, edge = w / 2 - (dx < 0 ? -dx : dx);
                c = (c & 0xFFFFFF) | uint32_t(edge > 20 ? 255 : edge > 0 ? edge * 12 : 0) << 24;
            }
            p[size_t(y) * pitch + x] = c;
        }
    return bg;
}

void BM_PageFrame(benchmark::State& state) {
    Shared();
    constexpr int32_t kW = 1600, kH = 1200;
    ref_ptr<QLibRootJob> root = MakeRoot(kW, kH);
    ref_ptr<QLibSpriteBg> background = CreateSpriteBg();
    ref_ptr<IQBg> backPicture = Picture(kW, kH, 0x304060, false);
    background->SetBg(backPicture.Get());
    root->AddChild(background.Get(), 0);
    ref_ptr<IQBg> standPicture = Picture(500, 1000, 0xC08070, true);
    std::vector<ref_ptr<QLibSpriteBg>> stands;
    for (int i = 0; i < 3; ++i) {
        stands.push_back(CreateSpriteBg());
        stands.back()->SetBg(standPicture.Get());
        stands.back()->SetPosition(100 + i * 480, 150, 0);
        root->AddChild(stands.back().Get(), 10 + i);
    }
    RegisterPlainWindowFonts(kH);
    ref_ptr<QLibPlainTextWindow> window(new QLibPlainTextWindow(kW, kH));
    root->AddChild(window.Get(), 100);
    const char* text = "雨はまだ、やみそうになかった。傘の中で、二人の肩が触れる。昇降口の明かりが遠ざかっていく。";
    auto frame = [&] {
        Shared().clock->Advance(kFrameMs);
        Shared().counter->Tick();
        root->ProcessFrame();
    };
    window->SetupPage("栞", "shiori", nullptr, 0);
    window->SetText(text);
    frame();
    frame();

    ref_ptr<IQBg> full = Picture(kW, kH, 0x102030, false);
    ref_ptr<IQBg> copy = CreateBg(kW, kH, false, false);
    double seconds[2] = {0, 0};
    int first = 0;
    size_t revealed = 0, restarts = 0;
    for (auto _ : state) {
        // The text starts again once it is all out, so every frame reveals.
        if (window->GetBody()->IsAllShown()) {
            window->SetText(text);
            ++restarts;
        }
        first ^= 1;
        for (int step = 0; step < 2; ++step) {
            const int k = step ^ first;
            const double t0 = benchutil::Now();
            if (k == 0)
                copy->CopyFrom(full.Get());
            else
                frame();
            benchmark::ClobberMemory();
            seconds[k] += benchutil::Now() - t0;
        }
        for (const TextCharEntry& e : window->GetBody()->GetEntries()) revealed += e.IsBody() && e.complete;
    }
    const double n = double(state.iterations());
    state.counters["copy_ms"] = seconds[0] * 1000.0 / n;
    state.counters["frame_ms"] = seconds[1] * 1000.0 / n;
    state.counters["ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0.0;
    IQBg* shown = root->GetDrawTarget() ? root->GetDrawTarget()->GetBg() : nullptr;
    if (!shown || (shown->GetRows()[5][5] & 0xFFFFE0) != (0x304060 & 0xFFFFE0))
        state.SkipWithError("the frame does not show the background");
    else if (revealed == 0 || (n > 200 && restarts == 0))
        state.SkipWithError("the text is not being revealed");
    window->Close();
    root->CloseAll();
    root->ProcessFrame();
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
