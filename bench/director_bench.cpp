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
//   BM_PageChangeFrames  a generated story on a 1600 x 1200 screen whose every other
//                  page brings a new 800 x 600 background (fitted to the screen by the
//                  Lanczos resample), every second one of them in zoom mode (blurred as
//                  well), played through the scenario player and the plain director with
//                  the advance button pressed in every frame. Two directors take turns,
//                  one iteration each: the director as it is (the pictures prepared on
//                  its worker while frames go on) and one that makes them in the plane
//                  change on the main thread, as before. Frames are paced at 16 ms; the
//                  time from one frame's start to the next, less the pacing sleep, is a
//                  frame. Counters per director: p99_ms, max_ms, max_cpu_ms (the main
//                  thread's processor time, which a busy machine does not stretch),
//                  over33 (frames over 33 ms per run), frames (per run). Checked: every
//                  page was played, and the last background is fitted to the screen.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/app_base.h"
#include "core/counter.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "core/string_util.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "platform/clock.h"
#include "scenario/sc_buttons.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "sprite/root_job.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_factories.h"
#include "sprite/text_fake_font.h"
#include "stage/plain_director.h"
#include "stage/plane_pictures.h"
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

// ---- Page changes with pictures to fit and blur ----

constexpr int32_t kChangeW = 1600, kChangeH = 1200;
constexpr int kChangePages = 12;  // a new background every other page

// Steps the root job on the manual clock and notes the wall time between frame starts.
class TimedFrameApp : public QLibAppBase {
public:
    explicit TimedFrameApp(QLibRootJob* root) : m_root(root) {}
    void DoFrame() override {
        const double now = benchutil::Now();
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        const double cpuNow = double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
        if (last > 0) {
            frames.push_back((now - last) * 1000.0);
            cpuFrames.push_back((cpuNow - lastCpu) * 1000.0);
            // Paced as the player paces its frames: the rest of the frame period is
            // slept, and not counted.
            const double rest = last + kFrameMs / 1000.0 - now;
            if (rest > 0) {
                const timespec sleep{0, long(rest * 1e9)};
                nanosleep(&sleep, nullptr);
            }
        }
        last = benchutil::Now();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        lastCpu = double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
        QLibAppBase::DoFrame();
        Shared().clock->Advance(kFrameMs);
        Shared().counter->Tick();
        m_root->ProcessFrame();
    }
    std::vector<double> frames;     // ms
    std::vector<double> cpuFrames;  // ms of the main thread's processor time
    double last = 0, lastCpu = 0;

private:
    QLibRootJob* m_root;
};

// The plain director on the large screen; pages whose background number is even are in
// zoom mode. With direct set, its background and event pictures are fitted and blurred
// in the plane change on the main thread, the way the director made them before it
// prepared them.
class ChangeDirector : public QLibPlainDirector {
public:
    explicit ChangeDirector(bool direct) : QLibPlainDirector(kChangeW, kChangeH), m_direct(direct) {}
    QLibSprite* CreateStandSprite(const char*, const char*, int32_t, int32_t, uint32_t) override {
        return new QLibSprite;
    }
    QLIB_SC_SEQ_RESULT PlayPage() override {
        ++pages;
        if (IQCDBNode* page = GetPlayer()->GetPageCDB()) {
            IQCDBDataLong* bg = GetCDBLong(page, "plane/bg/no");
            const int32_t number = bg ? bg->Get() : 0;
            page->CreateLong("plane/zoom/mode")->Set(number % 2 == 0 ? 1 : 0);
            // The picture manager's cache may have let the page's picture go: it comes
            // back as a file would.
            auto found = pictures.find(number);
            if (found != pictures.end())
                if (IQBgMng* mng = QLibIfSingleton<IQBgMng>::Get(IQBgMng::IID)) {
                    const std::string name = QLibFormatString("pic/change%d.png", number);
                    IQBg* raw = nullptr;
                    if (mng->Lookup(name.c_str(), &raw) == QLIB_S_OK && raw)
                        raw->Release();
                    else
                        mng->Register(name.c_str(), found->second.Get(), 5);
                }
        }
        return QLibPlainDirector::PlayPage();
    }
    QLibSprite* CreateBgSprite(int32_t number, int32_t blur) override {
        if (!m_direct) return QLibPlainDirector::CreateBgSprite(number, blur);
        auto* sprite = new QLibSpriteBg;
        ref_ptr<IQBg> picture = LoadBgPicture(number);
        if (!picture) return sprite;
        picture = FitPictureToScreen(picture.Get(), kChangeW, kChangeH);
        ref_ptr<IQBg> blurred = blur ? MakeFocusOutBg(picture.Get()) : ref_ptr<IQBg>();
        sprite->SetBg(blurred ? blurred.Get() : picture.Get());
        return sprite;
    }
    int64_t pages = 0;
    std::map<int32_t, ref_ptr<IQBg>> pictures;  // the backgrounds by number

private:
    bool m_direct;
};

// A story of kChangePages pages with text; background n + 1 comes on page 2n.
std::string ChangeStory(int first) {
    std::string t = "%line%,%seq%,%bg%,%name%,%text%\r\n";
    t += "1,@start,,,\r\n";
    for (int i = 0; i < kChangePages; ++i) {
        const std::string bg = i % 2 == 0 ? std::to_string(first + i / 2) : "";
        t += std::to_string(i + 2) + ",," + bg + ",栞,雨はまだ、やみそうになかった。" + std::to_string(i) + "\r\n";
    }
    return t;
}

struct ChangeRun {
    std::vector<double> frames, cpuFrames;
    std::string error;
};

// One run of the story through a new player and director; numbers start at first, so
// that no background or blurred background of an earlier run is in the cache.
ChangeRun RunChangeStory(QLibRootJob* root, bool direct, int first) {
    ChangeRun run;
    ref_ptr<TimedFrameApp> app(new TimedFrameApp(root));
    RegisterCurrentApp(app.Get());
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player(new QLibScenario);
    ref_ptr<ChangeDirector> director(new ChangeDirector(direct));
    const std::string csv = ChangeStory(first);
    ref_ptr<QLibMemStream> stream(new QLibMemStream);
    stream->Write(csv.data(), uint32_t(csv.size()));
    stream->Seek(0);
    if (QLibFailed(player->Open(system.Get(), false)) || QLibFailed(player->AppendFile(stream.Get(), "story"))) {
        run.error = "the story does not open";
    } else {
        player->SetReportStream(nullptr, false);
        player->GetConfigCDB()->CreateString("view/text_speed")->Set("high");
        for (int i = 0; i < kChangePages / 2; ++i) {
            player->GetTableCDB()
                ->CreateString(QLibFormatString("bg/%d/filename", first + i).c_str())
                ->Set(QLibFormatString("change%d.png", first + i).c_str());
            director->pictures[first + i] = Picture(800, 600, 0x203040u + uint32_t(i) * 0x0a0806u, false);
        }
        director->Open();
        if (QLibFailed(player->NewGame("start")) || QLibFailed(player->Run(director.Get())))
            run.error = "the story does not run";
        else if (director->pages != kChangePages)
            run.error = "not every page was played";
        IQScLayer* bgLayer = director->GetLayer("bg");
        auto* layer = dynamic_cast<QLibScLayer*>(bgLayer);
        auto* shown = layer ? dynamic_cast<QLibSpriteBg*>(layer->GetCurrent()) : nullptr;
        int32_t w = 0, h = 0;
        if (shown) shown->GetSize(&w, &h);
        if (run.error.empty() && (w != kChangeW || h != kChangeH))
            run.error = "the last background is not fitted to the screen: " + std::to_string(w) + "x" +
                        std::to_string(h) + (shown ? "" : " (no picture sprite)");
        director->Close();
        player->Close();
    }
    RegisterCurrentApp(nullptr);
    run.frames = std::move(app->frames);
    run.cpuFrames = std::move(app->cpuFrames);
    return run;
}

void BM_PageChangeFrames(benchmark::State& state) {
    Shared();
    ref_ptr<QLibRootJob> root = MakeRoot(kChangeW, kChangeH);
    ref_ptr<AdvancingInput> input(new AdvancingInput);
    QLibIfSingleton<IQInput>::Set(IID_IQInput, input.Get());
    root->SetInputDevices(nullptr, input.Get());
    ref_ptr<QLibBgMng> bgMng(new QLibBgMng);
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, bgMng.Get());
    RegisterPlainWindowFonts(kChangeH);
    std::vector<double> frames[2], cpuFrames[2];
    int over[2] = {0, 0};
    int runs[2] = {0, 0};
    int first = 1;
    int turn = 0;
    for (auto _ : state) {
        // Every run has pictures of its own numbers: the picture manager caches the
        // blurred ones.
        const bool direct = turn == 1;
        ChangeRun run = RunChangeStory(root.Get(), direct, first);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        for (double f : run.frames) over[turn] += f > 33.0;
        frames[turn].insert(frames[turn].end(), run.frames.begin(), run.frames.end());
        cpuFrames[turn].insert(cpuFrames[turn].end(), run.cpuFrames.begin(), run.cpuFrames.end());
        ++runs[turn];
        bgMng->ClearCache();
        first += kChangePages / 2;
        turn ^= 1;
    }
    const char* names[2] = {"prepared", "direct"};
    for (int k = 0; k < 2; ++k) {
        std::vector<double>& f = frames[k];
        std::sort(f.begin(), f.end());
        const std::string n = names[k];
        state.counters[n + "_p99_ms"] = f.empty() ? 0 : f[f.size() * 99 / 100];
        state.counters[n + "_max_ms"] = f.empty() ? 0 : f.back();
        state.counters[n + "_over33"] = runs[k] ? double(over[k]) / runs[k] : 0;
        state.counters[n + "_frames"] = runs[k] ? double(f.size()) / runs[k] : 0;
        std::vector<double>& c = cpuFrames[k];
        std::sort(c.begin(), c.end());
        state.counters[n + "_max_cpu_ms"] = c.empty() ? 0 : c.back();
    }
    root->CloseAll();
    root->ProcessFrame();
    QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
    QLibIfSingleton<IQInput>::Set(IID_IQInput, nullptr);
    QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
}
BENCHMARK(BM_PageChangeFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
