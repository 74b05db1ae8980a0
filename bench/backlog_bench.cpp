// The backlog of 1,000 pages, headless on an 800 x 600 target: the backlog screen opened
// in its list mode (every page a card with its stored JPEG picture, decoded on the
// list's worker as the card comes into view), then scrolled from the newest page to the
// oldest one two wheel notches a frame. Reported:
//   first_frame_ms   from making the screen to the end of its first frame (goal < 100)
//   slowest_frame_ms the longest frame while scrolling through (goal < 30)
//   mean_frame_ms    the mean frame while scrolling
// and the same as the main thread's processor time (*_cpu_ms), which a busy machine
// inflates less; make_list_cpu_ms is the part of the first frame that makes the list.
// The run checks that it ends on the oldest page with the cards on the screen realized.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/fake_bg_mng.h"
#include "core/buffer.h"
#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "game/backlog_screen.h"
#include "game/game_env.h"
#include "game/history_page_view.h"
#include "image/image_factories.h"
#include "image/jpeg_saver.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "sprite/sprite_factories.h"
#include "sprite/text_fake_font.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "tools/parts_picture_builder.h"

namespace {

using partspic::PartsPicture;

constexpr int32_t kPages = 1000;
constexpr int32_t kW = 800, kH = 600;

double ClockMs(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) * 1e-6;
}
// Wall time, and the main thread's own processor time (what the frame costs without the
// waits a loaded machine adds).
double NowMs() { return ClockMs(CLOCK_MONOTONIC); }
double CpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }

struct Setup {
    Setup() {
        QLibAddSpriteFactoryRows();
        QLibAddImageFactoryRows();
        mng = new QLibInterfaceMng();
    }
    QLibInterfaceMng* mng;
};

ref_ptr<IQBg> Buttons(int32_t w, int32_t h) {
    return PartsPicture(w * 3, h)
        .Strip(w, h, 3)
        .Layer("off", RECT{0, 0, w, h})
        .Layer("on", RECT{0, 0, w, h})
        .Layer("off focus", RECT{0, 0, w, h})
        .Colour([](int32_t x, int32_t) { return 0xFF304060u + uint32_t(x % 7); })
        .Build();
}

// The backlog's pictures, as the demo game lays them out.
void AddPictures(qlibtest::FakeBgMng* bgs) {
    const std::string folder = "pic/parts/history/";
    bgs->pictures[folder + "history.png"] =
        PartsPicture(kW, kH)
            .Layer("%btn_win", RECT{456, 372, 776, 412})
            .Layer("%modeswitch", RECT{600, 16, 688, 48})
            .Layer("%close", RECT{696, 16, 784, 48})
            .Layer("%pagearea", RECT{56, 60, 696, 588})
            .Layer("%btn_up", RECT{712, 60, 752, 88})
            .Layer("%btn_down", RECT{712, 560, 752, 588})
            .Layer("%scr_base", RECT{724, 92, 740, 556})
            .Layer("%scr_area", RECT{724, 92, 740, 556})
            .Colour([](int32_t, int32_t y) { return 0xE0101828u + uint32_t(y / 64); })
            .Build();
    bgs->pictures[folder + "page.png"] = PartsPicture(1280, 120)
                                             .Strip(640, 120, 2)
                                             .Layer("off", RECT{0, 0, 640, 120})
                                             .Layer("off focus", RECT{0, 0, 640, 120})
                                             .Layer("%thumb", RECT{10, 10, 138, 106})
                                             .Layer("%text", RECT{152, 12, 560, 108})
                                             .Layer("%btn_voice", RECT{572, 18, 628, 44})
                                             .Layer("%btn_load", RECT{572, 70, 628, 96})
                                             .Layer("%zoom", RECT{20, 20, 620, 100}, "true,true")
                                             .Colour([](int32_t x, int32_t) { return 0xE8284478u + uint32_t(x / 640); })
                                             .Build();
    for (const char* name : {"btn_voice.png", "btn_load_p.png", "btn_mode.png", "btn_close.png"})
        bgs->pictures[folder + name] = Buttons(56, 26);
    bgs->pictures[folder + "btn_up.png"] = Buttons(40, 28);
    bgs->pictures[folder + "btn_down.png"] = Buttons(40, 28);
    bgs->pictures[folder + "scr_base.png"] =
        PartsPicture(16, 464).Colour([](int32_t, int32_t) { return 0xC0101828u; }).Build();
    bgs->pictures[folder + "scr_pick.png"] = Buttons(16, 40);
    bgs->pictures[folder + "log_win.png"] = PartsPicture(320, 40)
                                                .Layer("%btn", RECT{8, 6, 80, 34}, "prev")
                                                .Layer("%btn", RECT{86, 6, 158, 34}, "next")
                                                .Layer("%btn", RECT{164, 6, 236, 34}, "play")
                                                .Layer("%btn", RECT{242, 6, 314, 34}, "load")
                                                .Build();
    bgs->pictures[folder + "log_btn.png"] = Buttons(72, 28);
}

// A 200 x 150 picture of a page as the game stores it (JPEG).
ref_ptr<IQBuffer> PageJpeg() {
    ref_ptr<IQBg> picture = CreateBg(200, 150, false, false);
    for (int32_t y = 0; y < 150; ++y)
        for (int32_t x = 0; x < 200; ++x)
            picture->GetPixels()[y * (picture->GetPitch() / 4) + x] = 0xFF000000u | uint32_t(x * 1000 + y * 37);
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    QLibJPEGSaver saver;
    saver.Save(stream.Get(), picture.Get(), "<jpeg quality=75>");
    ref_ptr<IQBuffer> buffer = MakeRef<QLibBuffer>();
    buffer->Allocate(stream->GetSize());
    stream->Seek(0);
    stream->Read(buffer->GetData(), stream->GetSize());
    return buffer;
}

// kPages pages with names, two-line texts, voices and stored pictures.
ref_ptr<IQCDBNode> History() {
    ref_ptr<IQBuffer> jpeg = PageJpeg();
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    tree->CreateLong("info/max")->Set(kPages);
    tree->CreateLong("info/num")->Set(kPages);
    for (int32_t i = 0; i < kPages; ++i) {
        const std::string n = std::to_string(i);
        IQCDBNode* page = tree->GetNode(("history/" + n).c_str());
        page->CreateString("text/name")->Set(i % 3 ? "Shiori" : "");
        page->CreateString("text/text")
            ->Set(("Page " + n +
                   ": the rain went on and on, and the two of them stood "
                   "under the eaves, watching the street.")
                      .c_str());
        page->CreateString("text/voice")->Set(i % 3 ? "shiori_001" : "");
        page->CreateString("exec_ptr/label")->Set("story");
        page->CreateLong("exec_ptr/lineno")->Set(i);
        IQCDBNode* save = tree->GetNode(("save/" + n).c_str());
        save->GetNode("page")->CreateLong("x")->Set(1);
        save->CreateBinary("thumbnail")->SetBuffer(jpeg.Get());
    }
    return tree;
}

class BacklogBench {
public:
    BacklogBench() {
        counter = new QLibCounter;
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, counter);
        counter->Tick();
        root.Reset(new QLibRootJob);
        const SIZE size{kW, kH};
        root->Initialize(&size);
        const RECT screen{0, 0, kW, kH};
        root->SetScreenRects(&screen, &screen);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, root.Get());
        bgs.Reset(new qlibtest::FakeBgMng);
        AddPictures(bgs.Get());
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, bgs.Get());
        fonts.Reset(new FakeTextFontMaker);
        RegisterFontMaker(fonts.Get());
    }
    ~BacklogBench() {
        root->CloseAll();
        root->ProcessFrame();
        RegisterFontMaker(nullptr);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
        QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, nullptr);
        root.Release();
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, nullptr);
    }
    void Frame() {
        counter->Tick();
        root->ProcessFrame();
    }

    QLibCounter* counter = nullptr;
    ref_ptr<QLibRootJob> root;
    ref_ptr<qlibtest::FakeBgMng> bgs;
    ref_ptr<FakeTextFontMaker> fonts;
};

void BM_Backlog1000Pages(benchmark::State& state) {
    static Setup setup;
    double first = 0, slowest = 0, total = 0, firstCpu = 0, slowestCpu = 0, totalCpu = 0, makeListCpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        BacklogBench bench;
        ref_ptr<IQCDBNode> history = History();
        ref_ptr<IQCDBNode> config = CreateCDBNode();
        (void)config;
        const double start = NowMs(), startCpu = CpuMs();
        // Multi mode without a player: the screen opens on the list.
        ref_ptr<HistoyScreenJob> screen;
        // Times the making of the page list within the first frame.
        struct ListScreen : HistoyScreenJob {
            using HistoyScreenJob::HistoyScreenJob;
            ref_ptr<AvgListControl> NewPageView() override {
                const double t0 = CpuMs();
                ref_ptr<AvgListControl> view = HistoyScreenJob::NewPageView();
                makeCpu = CpuMs() - t0;
                return view;
            }
            double makeCpu = 0;
        };
        auto* listScreen = new ListScreen(nullptr, history.Get(), nullptr);
        screen.Reset(listScreen);
        bench.root->AddChild(screen.Get(), 10001);
        screen->GetModeButton()->SetOn(true);  // to the list
        bench.Frame();
        bench.Frame();
        first = NowMs() - start;
        firstCpu = CpuMs() - startCpu;
        makeListCpu = listScreen->makeCpu;
        auto* view = dynamic_cast<AvgHistoryPageview*>(screen->GetPageView());
        if (!view) {
            state.SkipWithError("no page list");
            return;
        }
        // Newest at the bottom: scroll up towards the oldest page, two notches a frame.
        int32_t guard = 0, lastTarget = -1;
        while (view->GetScrollTarget() != lastTarget && guard++ < 20000) {
            lastTarget = view->GetScrollTarget();
            view->ScrollUp(2);
            const double t0 = NowMs(), c0 = CpuMs();
            bench.Frame();
            const double t = NowMs() - t0, c = CpuMs() - c0;
            slowest = std::max(slowest, t);
            total += t;
            slowestCpu = std::max(slowestCpu, c);
            totalCpu += c;
            ++frames;
        }
        // The last scroll settles and the cards on the screen realize.
        auto shownRealized = [view] {
            for (int32_t i = view->GetFirstVisible(); i <= view->GetLastVisible(); ++i)
                if (AvgListParts* page = view->GetItem(i))
                    if (page->GetRealizeState() != RealizeState::Joined) return false;
            return true;
        };
        for (int i = 0; i < 2000 && (view->GetScrollPhase() == 1 || !shownRealized()); ++i) bench.Frame();
        if (view->GetLastVisible() < kPages - 8 || !shownRealized()) {
            std::fprintf(stderr, "last visible %d, realized %d, target %d, content %d\n", view->GetLastVisible(),
                         int(view->IsAllRealized()), view->GetScrollTarget(), view->GetContentHeight());
            state.SkipWithError("did not reach the oldest page realized");
        }
        screen->Close();
        bench.Frame();
    }
    state.counters["first_frame_ms"] = first;
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["mean_frame_ms"] = frames ? total / double(frames) : 0;
    state.counters["first_frame_cpu_ms"] = firstCpu;
    state.counters["make_list_cpu_ms"] = makeListCpu;
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["mean_frame_cpu_ms"] = frames ? totalCpu / double(frames) : 0;
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_Backlog1000Pages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
