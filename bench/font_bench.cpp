// Decorated glyphs from the font maker: 1,000 Japanese characters of an edged and
// shadowed setting made cold (rendered from the outline font and decorated), then
// the same 1,000 served from the glyph cache. Both passes run in every iteration; the
// counters give the time of each pass and their ratio (cold / cached).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"

namespace {

constexpr GUID kSetting = MakeGUID("{5e77196a-0000-4000-8000-000000000001}");
constexpr size_t kGlyphs = 1000;

void BM_DecoratedGlyphsColdThenCached(benchmark::State& state) {
    QLibFontMaker maker;
    ref_ptr<QLibFont> font = MakeRef<QLibFont>();
    if (QLibFailed(font->Create(24, "ＭＳ Ｐゴシック", 4))) {
        state.SkipWithError("no Japanese font");
        return;
    }
    FontSetting setting;
    setting.flags = FontLayer::Text | FontLayer::Shadow | FontLayer::Edge;
    setting.textColor = setting.textColor2 = FontColor{255, 255, 255, 255};
    setting.edgeSize = 2;
    setting.edgeColor = setting.edgeColor2 = FontColor{0, 0, 0, 255};
    setting.shadowX = setting.shadowY = 2;
    setting.shadowColor = setting.shadowColor2 = FontColor{0, 0, 0, 128};
    maker.RegisterSetting(kSetting, font.Get(), setting);
    // The first 1,000 double-byte codes from the hiragana on that the font can draw.
    std::vector<uint16_t> codes;
    for (uint32_t c = 0x829F; c < 0xEAA5 && codes.size() < kGlyphs; ++c) {
        GlyphMetrics m;
        if ((c & 0xFF) >= 0x40 && QLibSucceeded(font->GetChar(uint16_t(c), nullptr, &m))) codes.push_back(uint16_t(c));
    }
    if (codes.size() != kGlyphs) {
        state.SkipWithError("too few glyphs");
        return;
    }
    std::vector<IQBg*> cold(kGlyphs);
    double coldSeconds = 0, cachedSeconds = 0;
    for (auto _ : state) {
        maker.ClearCache();
        double t0 = benchutil::Now();
        for (size_t i = 0; i < kGlyphs; ++i) {
            IQBg* raw = nullptr;
            maker.GetFont(codes[i], kSetting, &raw, nullptr, nullptr);
            cold[i] = raw;
            AdoptRef(raw);  // the cache keeps the glyph
        }
        double t1 = benchutil::Now();
        size_t hits = 0;
        for (size_t i = 0; i < kGlyphs; ++i) {
            IQBg* raw = nullptr;
            maker.GetFont(codes[i], kSetting, &raw, nullptr, nullptr);
            hits += raw != nullptr && raw == cold[i];
            AdoptRef(raw);
        }
        double t2 = benchutil::Now();
        if (hits != kGlyphs) {
            state.SkipWithError(
                ("the cached pass served " + std::to_string(hits) + " of the cold pass's glyphs").c_str());
            return;
        }
        coldSeconds += t1 - t0;
        cachedSeconds += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["cold_ms"] = coldSeconds / n * 1e3;
    state.counters["cached_ms"] = cachedSeconds / n * 1e3;
    state.counters["ratio"] = cachedSeconds > 0 ? coldSeconds / cachedSeconds : 0;
}
BENCHMARK(BM_DecoratedGlyphsColdThenCached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
