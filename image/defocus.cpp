#include "image/defocus.h"

#include <algorithm>
#include <vector>

namespace {

// The toned B, G, R (and an unused lane) summed over a run of pixels.
struct Sums {
    uint32_t c[4];
};

}  // namespace

BgFilter::BgFilter(IQBg* src) {
    if (src) source.Reset(src);
}

std::array<int32_t, 256> BgFocusOutFilter::ToneTable() {
    std::array<int32_t, 256> t{};
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t k = ((i * i * i / 120) / 120) / 120;
        double v;
        if (i < 80) {
            v = k + 1.05 * i - (((80 - i) * (80 - i) / 10) / 10);
            if (v < 0) v = 0;
        } else if (i < 160) {
            v = k + 1.05 * i;
        } else {
            v = k + 1.05 * i + (((i - 160) * (i - 160) / 10) / 10);
        }
        t[i] = static_cast<int32_t>(v);
    }
    return t;
}

void BgFocusOutFilter::Apply(IQBg* dst) {
    IQBg* src = source.Get();
    if (!dst || !src || !src->GetPixels()) return;
    const int32_t w = src->GetSizePtr()->cx;
    const int32_t h = src->GetSizePtr()->cy;
    if (QLibFailed(dst->Create(w, h, false, false))) return;
    if (radius == 0) {
        dst->Blt(src, 0, 0, 255, nullptr, nullptr, nullptr, BgBltMode::Alpha);
        return;
    }
    if (radius < 0) return;
    const int32_t r = radius;
    // Half-width of the disc on each of its rows dy = -r + 1 .. r - 1: the largest a
    // with a * a + dy * dy < r * r.
    std::vector<int32_t> half(size_t(2 * r - 1));
    for (int32_t dy = -r + 1; dy < r; ++dy) {
        int32_t a = 0;
        while (int64_t(a + 1) * (a + 1) + int64_t(dy) * dy < int64_t(r) * r) ++a;
        half[size_t(dy + r - 1)] = a;
    }
    const auto tone = ToneTable();

    // Running sums of the toned channels along each row (entry x: the sum of columns
    // 0 .. x - 1), so that any piece of a disc row is two lookups. Every sample of the
    // disc that lies inside the picture counts once, as in the rule; the sums are
    // exact integers, so the order they are added in does not matter.
    const size_t stride = size_t(w) + 1;
    std::vector<Sums> prefix(stride * size_t(h));
    const int32_t srcPitch = src->GetPitch();
    const uint8_t* sp = reinterpret_cast<const uint8_t*>(src->GetPixels());
    for (int32_t y = 0; y < h; ++y) {
        Sums* row = &prefix[size_t(y) * stride];
        const uint8_t* p = sp + int64_t(y) * srcPitch;
        Sums acc{};
        row[0] = acc;
        for (int32_t x = 0; x < w; ++x, p += 4) {
            acc.c[0] += uint32_t(tone[p[0]]);
            acc.c[1] += uint32_t(tone[p[1]]);
            acc.c[2] += uint32_t(tone[p[2]]);
            row[x + 1] = acc;
        }
    }

    const int32_t dstPitch = dst->GetPitch();
    uint8_t* dp = reinterpret_cast<uint8_t*>(dst->GetPixels());
    for (int32_t y = 0; y < h; ++y) {
        const int32_t dy0 = std::max(-r + 1, -y), dy1 = std::min(r - 1, h - 1 - y);
        uint8_t* q = dp + int64_t(y) * dstPitch;
        for (int32_t x = 0; x < w; ++x, q += 4) {
            Sums sum{};
            uint32_t n = 0;
            for (int32_t dy = dy0; dy <= dy1; ++dy) {
                const int32_t a = half[size_t(dy + r - 1)];
                const int32_t x0 = std::max(x - a, 0), x1 = std::min(x + a, w - 1);
                const Sums* row = &prefix[size_t(y + dy) * stride];
                for (int c = 0; c < 4; ++c) sum.c[c] += row[x1 + 1].c[c] - row[x0].c[c];
                n += uint32_t(x1 - x0 + 1);
            }
            // floor(sum / n) through the reciprocal: the sums stay far below 2^32, so
            // the small bias only lifts quotients that are whole numbers back onto them.
            const double inv = 1.0 / double(n);
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = uint32_t(double(sum.c[c]) * inv + 1e-7);
                q[c] = uint8_t(v > 255 ? 255 : v);
            }
            q[3] = 0;
        }
    }
}
