#include "image/lanczos_stretch.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "image/lanczos.h"

namespace {

// Largest buffer (bytes) of weights or of the pass between: far above any real
// picture pair, low enough that a hostile size pair fails instead of exhausting memory.
constexpr uint64_t kMaxBytes = uint64_t(512) << 20;

// The taps of one destination index along an axis: the first source index and the
// weights of the source indices from there, normalised to sum 1 (all 0 when they sum
// to 0).
struct Taps {
    int32_t first = 0;
    std::vector<float> weights;
};

// The weights of every destination index of an axis of srcLength -> dstLength.
std::vector<Taps> AxisTaps(int32_t srcLength, int32_t dstLength) {
    const float r = float(srcLength) / float(dstLength);
    const double rd = r;
    std::vector<Taps> out(static_cast<size_t>(dstLength));
    const bool enlarge = srcLength < dstLength;
    const int32_t t0 = enlarge ? -2 : int32_t(std::trunc(-2.0f * r));
    const int32_t t1 = enlarge ? 2 : int32_t(std::trunc(2.0f * r));
    for (int32_t i = 0; i < dstLength; ++i) {
        const double c = (double(i) + 0.5) * rd;
        const int32_t b = int32_t(std::floor(c));
        const int32_t lo = std::max(t0, -b), hi = std::min(t1, srcLength - 1 - b);
        Taps& taps = out[size_t(i)];
        taps.first = b + lo;
        double sum = 0;
        for (int32_t t = lo; t <= hi; ++t) {
            double d;
            if (enlarge) {
                d = std::fabs(double(b + t) + 0.5 - c);
            } else {
                // Distances in destination pixels from the centre of the pixel b lies in.
                const double e = std::floor((double(b) + 0.5) / rd) + 0.5;
                d = std::fabs((double(b) + t + 0.5) / rd - e);
            }
            const float w = float(LanczosWeight(d));
            taps.weights.push_back(w);
            sum += w;
        }
        for (float& w : taps.weights) w = sum != 0.0 ? float(w / sum) : 0.0f;
    }
    return out;
}

bool HasStorage(IQBg* bg) {
    if (!bg || !bg->GetPixels()) return false;
    const SIZE* s = bg->GetSizePtr();
    return s && s->cx > 0 && s->cy > 0 && bg->GetPitch() >= s->cx * 4;
}

}  // namespace

HRESULT LanczosStretchBg(IQBg* source, IQBg* destination, int32_t threads) {
    if (!HasStorage(source) || !HasStorage(destination)) return QLIB_E_FAIL;
    const SIZE ss = *source->GetSizePtr(), ds = *destination->GetSizePtr();
    if (float(ss.cx) / float(ds.cx) == float(ss.cy) / float(ds.cy))
        return LanczosResizeBg(source, destination, threads);
    const uint64_t between = uint64_t(ds.cx) * uint64_t(ss.cy) * 3 * sizeof(float);
    const uint64_t weights = (uint64_t(ds.cx) * (5 + 4 * uint64_t(ss.cx) / uint64_t(ds.cx)) +
                              uint64_t(ds.cy) * (5 + 4 * uint64_t(ss.cy) / uint64_t(ds.cy))) *
                             sizeof(float);
    if (between > kMaxBytes || weights > kMaxBytes) return QLIB_E_FAIL;
    try {
        const std::vector<Taps> across = AxisTaps(ss.cx, ds.cx), down = AxisTaps(ss.cy, ds.cy);
        // Across: every source row into destination columns, three channel sums each.
        std::vector<float> rows(size_t(ds.cx) * size_t(ss.cy) * 3);
        const uint32_t* src = source->GetPixels();
        const size_t srcPitch = size_t(source->GetPitch() / 4);
        for (int32_t y = 0; y < ss.cy; ++y) {
            const uint32_t* line = src + size_t(y) * srcPitch;
            float* out = &rows[size_t(y) * size_t(ds.cx) * 3];
            for (int32_t x = 0; x < ds.cx; ++x) {
                const Taps& t = across[size_t(x)];
                float b = 0, g = 0, r = 0;
                for (size_t k = 0; k < t.weights.size(); ++k) {
                    const uint32_t p = line[size_t(t.first) + k];
                    const float w = t.weights[k];
                    b += w * float(p & 0xFF);
                    g += w * float((p >> 8) & 0xFF);
                    r += w * float((p >> 16) & 0xFF);
                }
                out[3 * x] = b;
                out[3 * x + 1] = g;
                out[3 * x + 2] = r;
            }
        }
        // Down: the sums of the rows into the destination, clamped and truncated.
        uint32_t* dst = destination->GetPixels();
        const size_t dstPitch = size_t(destination->GetPitch() / 4);
        auto channel = [](float v) { return uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
        std::vector<float> sums(size_t(ds.cx) * 3);
        for (int32_t y = 0; y < ds.cy; ++y) {
            const Taps& t = down[size_t(y)];
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const float* row = &rows[(size_t(t.first) + k) * size_t(ds.cx) * 3];
                const float w = t.weights[k];
                for (size_t i = 0; i < sums.size(); ++i) sums[i] += w * row[i];
            }
            uint32_t* out = dst + size_t(y) * dstPitch;
            for (int32_t x = 0; x < ds.cx; ++x)
                out[x] = channel(sums[3 * x]) | channel(sums[3 * x + 1]) << 8 | channel(sums[3 * x + 2]) << 16;
        }
    } catch (const std::bad_alloc&) {
        return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}
