#include "image/defocus.h"

#include <vector>

namespace {

struct Offset {
    int32_t dx;
    int32_t dy;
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
    const int64_t r = radius;
    const int64_t r2 = r * r;
    auto inside = [r2](int64_t dx, int64_t dy) { return dx * dx + dy * dy < r2; };

    // Per disc row: the column just left of the disc (trailing) and its rightmost
    // column (leading); rows +-r hold no disc pixel.
    std::vector<Offset> trailing, leading;
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r - 1; dx <= r + 1; ++dx) {
            const bool in = inside(dx, dy), next = inside(dx + 1, dy);
            if (!in && next) trailing.push_back({int32_t(dx), int32_t(dy)});
            if (in && !next) leading.push_back({int32_t(dx), int32_t(dy)});
        }
    const auto tone = ToneTable();

    const int32_t srcPitch = src->GetPitch();
    const int32_t dstPitch = dst->GetPitch();
    const uint8_t* sp = reinterpret_cast<const uint8_t*>(src->GetPixels());
    uint8_t* dp = reinterpret_cast<uint8_t*>(dst->GetPixels());
    auto pixel = [&](int64_t x, int64_t y) { return sp + y * srcPitch + x * 4; };

    uint32_t sumB = 0, sumG = 0, sumR = 0, n = 0;
    auto add = [&](const uint8_t* p) {
        sumB += uint32_t(tone[p[0]]);
        sumG += uint32_t(tone[p[1]]);
        sumR += uint32_t(tone[p[2]]);
    };
    auto sub = [&](const uint8_t* p) {
        sumB -= uint32_t(tone[p[0]]);
        sumG -= uint32_t(tone[p[1]]);
        sumR -= uint32_t(tone[p[2]]);
    };
    auto full = [&](int64_t x, int64_t y) {
        sumB = sumG = sumR = n = 0;
        const int64_t y0 = y - r < 0 ? 0 : y - r, y1 = y + r >= h ? h - 1 : y + r;
        const int64_t x0 = x - r < 0 ? 0 : x - r, x1 = x + r >= w ? w - 1 : x + r;
        for (int64_t yy = y0; yy <= y1; ++yy)
            for (int64_t xx = x0; xx <= x1; ++xx)
                if (inside(xx - x, yy - y)) {
                    add(pixel(xx, yy));
                    ++n;
                }
    };
    auto store = [&](int64_t x, int64_t y) {
        uint8_t* q = dp + y * dstPitch + x * 4;
        const uint32_t b = sumB / n, g = sumG / n, rr = sumR / n;
        q[0] = uint8_t(b > 255 ? 255 : b);
        q[1] = uint8_t(g > 255 ? 255 : g);
        q[2] = uint8_t(rr > 255 ? 255 : rr);
        q[3] = 0;
    };

    // Interior columns slide the disc one pixel right at a time; the disc never
    // crosses the left or right edge there, so the count stays as at the row's start.
    const int64_t bandStart = r + 1, bandEnd = int64_t(w) - 1 - r;  // [bandStart, bandEnd)
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            if (x > bandStart && x < bandEnd) {
                for (size_t i = 0; i < trailing.size(); ++i) {
                    const int64_t yy = y + trailing[i].dy;
                    if (yy < 0 || yy >= h) continue;
                    sub(pixel(x + trailing[i].dx, yy));
                    add(pixel(x + leading[i].dx, yy));
                }
            } else {
                full(x, y);
            }
            store(x, y);
        }
    }
}
