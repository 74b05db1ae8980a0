// Text sprite costs on a queue of 2,000 characters (glyph metrics from a font maker
// with fixed advances, so only the text sprite's own work is timed):
//   layout  wrapping 2,000 characters into a 600-pixel-wide window with ruby groups
//           every 20 characters and a "。" / "「" pair in each run;
//   reveal  the per-frame reveal step over the 2,000 laid-out entries mid-reveal
//           (the frame clock advances 1 ms per frame, so the state changes).
// Each run checks the state it ends in.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/clock.h"
#include "sprite/text_sprite.h"
#include "tests/sprite/text_fake_font.h"

namespace {

struct Setup : FakeTextEnvironment {
    platform::ManualClock clock{1000};
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// 2,000 body characters: runs of 20 with one ruby group of two and kinsoku pairs.
ref_ptr<QLibTextSprite> MakeText(int32_t speed) {
    TheSetup();
    ref_ptr<QLibTextSprite> text(new QLibTextSprite);
    text->SetSize(600, 100000);
    text->SetTextSpeed(speed);
    for (int run = 0; run < 100; ++run) {
        text->AddText("あいう「えお」かきく", nullptr);
        text->AddText("漢字", "かんじ");
        text->AddText("けこさ、しす。", nullptr);
        text->AddText("た", nullptr);
    }
    return text;
}

void BM_Layout2000(benchmark::State& state) {
    ref_ptr<QLibTextSprite> text = MakeText(0);
    for (auto _ : state) {
        text->Layout();
        benchmark::DoNotOptimize(text->GetCursor()->y);
    }
    if (text->GetAllChars() != 2000 || text->GetLines().size() < 60) state.SkipWithError("unexpected layout");
    state.counters["lines"] = double(text->GetLines().size());
}
BENCHMARK(BM_Layout2000)->Unit(benchmark::kMicrosecond);

void BM_RevealFrame2000(benchmark::State& state) {
    Setup& setup = TheSetup();
    ref_ptr<QLibTextSprite> text = MakeText(1000000);  // stays mid-reveal throughout
    setup.counter->Tick();
    text->Update();  // lays out, starts the reveal
    for (auto _ : state) {
        setup.clock.Advance(1);
        setup.counter->Tick();
        text->Update();
    }
    if (text->IsAllShown() || text->IsLayoutRequested()) state.SkipWithError("unexpected reveal state");
    state.counters["entries"] = double(text->GetEntries().size());
}
BENCHMARK(BM_RevealFrame2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
