// The user-interface font atlas: what a keystroke in a dialog costs now (the atlas already
// holds every CP932 character) beside what it cost when each new character rebuilt the
// atlas, and what the atlas costs to build on its worker. Both contenders run once per
// iteration, interleaved, and are checked before they are timed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>
#include <vector>

#include "platform/imgui/ui_context.h"
#include "platform/imgui/ui_glyphs.h"

namespace {

struct Clock {
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
};

double Ms(double d) { return d; }

const std::vector<char>& Font() {
    static const std::vector<char> font = platform::LoadJapaneseUiFont();
    return font;
}

// What a keystroke used to cost: the atlas of the base characters and those typed so far,
// built again on the main thread.
std::unique_ptr<ImFontAtlas> RebuildLikeBefore(const std::vector<ImWchar>& typed) {
    std::vector<ImWchar> ranges = {0x0020, 0x00FF, 0x2010, 0x203F, 0x2190, 0x21FF,
                                   0x25A0, 0x25FF, 0x3000, 0x30FF, 0xFF00, 0xFFEF};
    for (ImWchar c : typed) ranges.insert(ranges.end(), {c, c});
    ranges.push_back(0);
    auto atlas = std::make_unique<ImFontAtlas>();
    atlas->TexDesiredWidth = 2048;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 1;
    config.PixelSnapH = true;
    atlas->AddFontFromMemoryTTF(const_cast<char*>(Font().data()), int(Font().size()), platform::kUiFontPixels, &config,
                                ranges.data());
    atlas->Build();
    return atlas;
}

// A family and given name typed through an input method, one kanji at a time.
const char32_t kTyped[] = U"鷹野澄香晴雨宿";

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
    }
    s += char(0x80 | (c & 0x3F));
    return s;
}

// Frames until the worker's build is in use.
std::shared_ptr<ImFontAtlas> Settle(platform::UiGlyphs& glyphs) {
    std::shared_ptr<ImFontAtlas> atlas = glyphs.ForFrame();
    while (glyphs.Building()) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        atlas = glyphs.ForFrame();
    }
    return atlas;
}

void BM_KeystrokeSideBySide(benchmark::State& state) {
    if (Font().empty()) {
        state.SkipWithError("the IPA Gothic font is not installed");
        return;
    }
    platform::UiGlyphs glyphs([] { return Font(); }, platform::kUiFontPixels);
    glyphs.Prepare();
    const std::shared_ptr<ImFontAtlas> atlas = Settle(glyphs);
    double nowMs = 0, beforeMs = 0;
    int64_t keys = 0;
    for (auto _ : state) {
        std::vector<ImWchar> typed;
        std::string text;
        for (const char32_t* p = kTyped; *p; ++p) {
            text += Utf8(*p);
            typed.push_back(ImWchar(*p));
            const auto t0 = Clock::now();
            glyphs.Need(text);
            const std::shared_ptr<ImFontAtlas> frame = glyphs.ForFrame();
            const auto t1 = Clock::now();
            std::unique_ptr<ImFontAtlas> old = RebuildLikeBefore(typed);
            const auto t2 = Clock::now();
            if (frame != atlas || !glyphs.Has(*p) || !old->Fonts[0]->FindGlyphNoFallback(ImWchar(*p))) {
                state.SkipWithError("a typed character is missing from an atlas, or the atlas was rebuilt");
                return;
            }
            nowMs += Ms(t1 - t0);
            beforeMs += Ms(t2 - t1);
            ++keys;
        }
    }
    state.counters["keystroke_us"] = nowMs * 1000 / double(keys);
    state.counters["rebuild_before_ms"] = beforeMs / double(keys);
    state.counters["builds"] = glyphs.BuildsStarted();
}
BENCHMARK(BM_KeystrokeSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first frame of a window with a menu bar (what it waits for), the whole atlas on the
// worker behind it, and beside them the smaller atlas the first frame used to build.
void BM_AtlasBuildSideBySide(benchmark::State& state) {
    if (Font().empty()) {
        state.SkipWithError("the IPA Gothic font is not installed");
        return;
    }
    double firstMs = 0, fullMs = 0, baseMs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        platform::UiGlyphs glyphs([] { return Font(); }, platform::kUiFontPixels);
        glyphs.Prepare();
        glyphs.Need("\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE8\xA8\xAD\xE5\xAE\x9A");  // ファイル設定
        const std::shared_ptr<ImFontAtlas> first = glyphs.ForFrame();
        const auto t1 = Clock::now();
        const std::shared_ptr<ImFontAtlas> atlas = Settle(glyphs);
        const auto t2 = Clock::now();
        std::unique_ptr<ImFontAtlas> old = RebuildLikeBefore({});
        const auto t3 = Clock::now();
        if (!first->IsBuilt() || !atlas->IsBuilt() || !glyphs.Has(U'鬱') || !old->IsBuilt()) {
            state.SkipWithError("an atlas was not built");
            return;
        }
        firstMs += Ms(t1 - t0);
        fullMs += Ms(t2 - t0);
        baseMs += Ms(t3 - t2);
        ++n;
    }
    state.counters["first_frame_ms"] = firstMs / double(n);
    state.counters["full_atlas_ms"] = fullMs / double(n);
    state.counters["base_atlas_before_ms"] = baseMs / double(n);
}
BENCHMARK(BM_AtlasBuildSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
