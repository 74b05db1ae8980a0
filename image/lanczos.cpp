/*
 * Resizes a picture by summing weighted source pixels around the centre of each destination pixel.
 * LanczosResizeBg checks both pictures, copies when the sizes match, and otherwise picks the
 * enlarging or reducing class by width. Prepare then records pointers and sizes and builds the
 * weight table, which has to be done before ParallelBands starts the bands. Each band goes through
 * ResampleBand to ResampleRange, which reads the shared members and writes only its own
 * destination rows.
 */
#include "image/lanczos.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>

#include <emmintrin.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "platform/processors.h"

namespace {

// Largest weight table a call builds (bytes): far above any real picture pair, low
// enough that a hostile size pair fails instead of exhausting memory.
constexpr uint64_t kMaxTableBytes = uint64_t(512) << 20;

// Runs body(0 .. count - 1) on the parallel loop; the calling thread takes part.
template <class Body>
void ParallelBands(int32_t count, const Body& body) {
    if (count <= 1) {
        if (count == 1) body(0);
        return;
    }
#ifdef _OPENMP
#pragma omp parallel for schedule(static) num_threads(count)
    for (int32_t i = 0; i < count; ++i) body(i);
#else
    std::vector<std::thread> workers;
    workers.reserve(size_t(count - 1));
    for (int32_t i = 1; i < count; ++i) workers.emplace_back([&body, i] { body(i); });
    body(0);
    // The workers hold a reference to body, so they must end before this function returns.
    for (auto& t : workers) t.join();
#endif
}

bool HasStorage(IQBg* bg) {
    if (!bg || !bg->GetPixels()) return false;
    const SIZE* s = bg->GetSizePtr();
    return s && s->cx > 0 && s->cy > 0 && bg->GetPitch() >= s->cx * 4;
}

}  // namespace

double LanczosWeight(double d) {
    if (d == 0.0) return 1.0;
    if (d < 3.0) {
        const double a = M_PI * d;
        return (std::sin(a / 3.0) / (a / 3.0)) * (std::sin(a) / a);
    }
    return 0.0;
}

QLibLanczosBlt::QLibLanczosBlt() {
    // Every x86-64 processor has SSE2; the count of processors this process may use
    // stands for the cores (one band each).
    m_logicalCount = platform::ProcessorCount();
    m_coreCount = m_logicalCount;
    m_threadCount = m_coreCount;
}

// Binds the object to one picture pair: after a success, later calls return at once and ignore
// their arguments. It writes members, so it must not overlap running bands. m_prepared is set
// last, so ResampleBand refuses to work after a failed setup.
HRESULT QLibLanczos3Blt_el::Prepare(IQBg* source, IQBg* destination) {
    if (m_prepared) return QLIB_S_OK;
    if (!HasStorage(source) || !HasStorage(destination)) return QLIB_E_FAIL;
    m_src = source->GetPixels();
    m_srcPitch = source->GetPitch() / 4;
    m_srcWidth = source->GetSizePtr()->cx;
    m_srcHeight = source->GetSizePtr()->cy;
    m_dst = destination->GetPixels();
    m_dstPitch = destination->GetPitch() / 4;
    m_dstWidth = destination->GetSizePtr()->cx;
    m_dstHeight = destination->GetSizePtr()->cy;
    m_scale = float(m_srcWidth) / float(m_dstWidth);
    try {
        if (!BuildTable()) return QLIB_E_FAIL;
    } catch (const std::bad_alloc&) {
        m_table.clear();
        return QLIB_E_FAIL;
    }
    m_prepared = true;
    return QLIB_S_OK;
}

bool QLibLanczos3Blt_el::BuildTable() {
    m_t0 = -2;
    m_t1 = 2;
    m_stride = 8;
    const double r = m_scale;
    const uint64_t rows = uint64_t(std::max(m_dstWidth, m_dstHeight));
    if (rows * uint64_t(m_stride) * sizeof(float) > kMaxTableBytes) return false;
    m_table.assign(size_t(rows) * size_t(m_stride), 0.0f);
    for (uint64_t i = 0; i < rows; ++i) {
        // Example with r = 0.5 and i = 3: c = 1.75 and b = 1, so taps -2..2 lie 2.25, 1.25, 0.25,
        // 0.75 and 1.75 source pixels from the centre. The last three floats of the row stay 0.
        const double c = (double(i) + 0.5) * r;
        const double b = std::floor(c);
        float* row = &m_table[size_t(i) * size_t(m_stride)];
        for (int t = -2; t <= 2; ++t) row[t + 2] = float(LanczosWeight(std::fabs((b + t) + 0.5 - c)));
    }
    return true;
}

bool QLibLanczos3Blt_rd::BuildTable() {
    const float r = m_scale;
    m_t0 = int32_t(std::trunc(-2.0f * r));
    m_t1 = int32_t(std::trunc(2.0f * r));
    const int64_t taps = int64_t(m_t1) - m_t0 + 1;
    const int64_t s = int64_t(std::trunc(5.0 * double(r)));
    // For r = 2.5 the taps -5..5 number 11 and trunc(12.5) gives 12. Taking the larger value keeps
    // a row from running into the next.
    m_stride = int32_t(std::max(s, taps));
    // Rows: every source index, and every index a destination pixel centres on (a
    // destination taller than the scaled source reaches below the source).
    const double rd = r;
    // Example: a 100x100 source and a 50x80 destination have r = 2. The last destination row
    // centres on floor(79.5 * 2) = 159, so 160 table rows are needed.
    int64_t rows = std::max(m_srcWidth, m_srcHeight);
    rows = std::max<int64_t>(rows, int64_t(std::floor((double(m_dstWidth - 1) + 0.5) * rd)) + 1);
    rows = std::max<int64_t>(rows, int64_t(std::floor((double(m_dstHeight - 1) + 0.5) * rd)) + 1);
    if (uint64_t(rows) * uint64_t(m_stride) * sizeof(float) > kMaxTableBytes) return false;
    m_table.assign(size_t(rows) * size_t(m_stride), 0.0f);
    for (int64_t i = 0; i < rows; ++i) {
        // e is the centre of the destination pixel that source index i falls in. For r = 2 and i =
        // 5, 5.5 / 2 = 2.75 gives e = 2.5, so tap 0 is 0.25 away and tap -4 is 1.75 away.
        // ResampleRange uses this row for x = 2, since floor(2.5 * 2) = 5.
        const double e = std::floor((double(i) + 0.5) / rd) + 0.5;
        float* row = &m_table[size_t(i) * size_t(m_stride)];
        for (int32_t t = m_t0; t <= m_t1; ++t)
            row[t - m_t0] = float(LanczosWeight(std::fabs((double(i) + t + 0.5) / rd - e)));
    }
    return true;
}

HRESULT QLibLanczos3Blt_el::Resample(IQBg* source, IQBg* destination, int32_t bandCount, int32_t bandIndex) {
    if (!source || !destination) return QLIB_E_FAIL;
    HRESULT hr = Prepare(source, destination);
    if (QLibFailed(hr)) return hr;
    return ResampleBand(bandCount, bandIndex);
}

HRESULT QLibLanczos3Blt_el::ResampleBand(int32_t bandCount, int32_t bandIndex) const {
    if (!m_prepared || bandCount < 1 || bandIndex < 0 || bandIndex >= bandCount) return QLIB_E_FAIL;
    // Ten rows in 4 bands give q = 2: rows 0-1, 2-3, 4-5 and 6-9. With more bands than rows q is 0
    // and the last band computes everything.
    const int32_t q = m_dstHeight / bandCount;
    const int32_t y0 = bandIndex * q;
    const int32_t y1 = bandIndex == bandCount - 1 ? m_dstHeight : y0 + q;
    ResampleRange(0, m_dstWidth, y0, y1);
    return QLIB_S_OK;
}

void QLibLanczos3Blt_el::ResampleRange(int32_t x0, int32_t x1, int32_t y0, int32_t y1) const {
    const double r = m_scale;
    const bool enlarge = m_enlarge;
    const int32_t t0 = m_t0, t1 = m_t1;
    const float* table = m_table.data();
    const size_t stride = size_t(m_stride);

    // Per column: the centre tap, the taps inside the source and the weight row.
    struct Column {
        int32_t bx, kLo, kHi;
        const float* w;
    };
    std::vector<Column> cols;
    cols.reserve(size_t(std::max(0, x1 - x0)));
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t bx = int32_t(std::floor((double(x) + 0.5) * r));
        Column c;
        c.bx = bx;
        // Taps outside the source are left out, not replaced: at bx = 0, taps -2..2 shrink to 0..2
        // in a wide enough source. finish divides by the weights that took part, so edges keep
        // their brightness.
        c.kLo = std::max(t0, -bx);
        c.kHi = std::min(t1, m_srcWidth - 1 - bx);
        // Subtracting the negative t0 moves the pointer forward, so w[t0] is the row's first
        // entry. Enlarging tables are indexed by destination position, reducing tables by source
        // position.
        c.w = table + size_t(enlarge ? x : bx) * stride - t0;  // indexed by k
        cols.push_back(c);
    }

    for (int32_t y = y0; y < y1; ++y) {
        const int32_t by = int32_t(std::floor((double(y) + 0.5) * r));
        // When by lies far enough below the source, jHi drops under jLo, no tap runs and the pixel
        // becomes 0.
        const int32_t jLo = std::max(t0, -by), jHi = std::min(t1, m_srcHeight - 1 - by);
        const float* wy = table + size_t(enlarge ? y : by) * stride - t0;  // indexed by j
        uint32_t* out = m_dst + size_t(y) * size_t(m_dstPitch);
        const __m128i zero = _mm_setzero_si128();
        // Pixel as floats {B, G, R, 1}.
        auto load = [zero](uint32_t p) {
            p = (p & 0x00FFFFFFu) | 0x01000000u;
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero));
        };
        // Lane i accumulates w * channel i exactly as a scalar sum would (same
        // products, same order); lane 3 adds w * 1.0 = w, the weight sum.
        auto finish = [zero](__m128 acc) {
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, acc);
            if (lanes[3] != 0.0f) acc = _mm_div_ps(acc, _mm_set1_ps(lanes[3]));
            // Clamp to 0..255 and truncate (a sum of 0 gives 0 in every channel).
            acc = _mm_min_ps(_mm_max_ps(acc, _mm_setzero_ps()), _mm_set1_ps(255.0f));
            const __m128i v = _mm_cvttps_epi32(acc);
            // After the division lane 3 holds about 1, not an alpha value; the mask clears it.
            return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero))) & 0x00FFFFFFu;
        };
        int32_t x = x0;
        while (x < x1) {
            const Column* c = &cols[size_t(x - x0)];
            // Four neighbours whose taps all lie inside the source run side by side:
            // four independent sums, each in its own order.
            if (x + 4 <= x1 && c[0].kLo == t0 && c[3].kHi == t1 && c[3].kLo == t0 && c[0].kHi == t1) {
                // bx does not decrease as x grows, so testing the first and last of the four
                // columns also covers the two between them.
                __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
                for (int32_t j = jLo; j <= jHi; ++j) {
                    const uint32_t* srow = m_src + size_t(by + j) * size_t(m_srcPitch);
                    const float wj = wy[j];
                    const uint32_t *s0 = srow + c[0].bx, *s1 = srow + c[1].bx, *s2 = srow + c[2].bx,
                                   *s3 = srow + c[3].bx;
                    for (int32_t k = t0; k <= t1; ++k) {
                        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(c[0].w[k] * wj), load(s0[k])));
                        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_set1_ps(c[1].w[k] * wj), load(s1[k])));
                        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_set1_ps(c[2].w[k] * wj), load(s2[k])));
                        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_set1_ps(c[3].w[k] * wj), load(s3[k])));
                    }
                }
                out[x] = finish(a0);
                out[x + 1] = finish(a1);
                out[x + 2] = finish(a2);
                out[x + 3] = finish(a3);
                x += 4;
                continue;
            }
            __m128 acc = _mm_setzero_ps();
            for (int32_t j = jLo; j <= jHi; ++j) {
                const uint32_t* srow = m_src + size_t(by + j) * size_t(m_srcPitch) + c->bx;
                const float wj = wy[j];
                for (int32_t k = c->kLo; k <= c->kHi; ++k)
                    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(c->w[k] * wj), load(srow[k])));
            }
            out[x] = finish(acc);
            ++x;
        }
    }
}

HRESULT LanczosResizeBg(IQBg* source, IQBg* destination, int32_t threads) {
    if (!HasStorage(source) || !HasStorage(destination)) return QLIB_E_FAIL;
    QLibLanczosBlt probe;
    const int32_t threadCount = threads > 0 ? threads : probe.GetThreadCount();
    const SIZE ss = *source->GetSizePtr(), ds = *destination->GetSizePtr();
    if (ss == ds) return destination->CopyFrom(source);

    // Equal widths with other heights resample too (r = 1 on the reducing path).
    const bool enlarging = ss.cx < ds.cx;
    QLibLanczos3Blt_el enlarger;
    QLibLanczos3Blt_rd reducer;
    // Prepare calls the virtual BuildTable, so this reference decides which table layout is built;
    // m_enlarge makes ResampleRange index it to match.
    QLibLanczos3Blt_el& blt = enlarging ? enlarger : static_cast<QLibLanczos3Blt_el&>(reducer);
    if (QLibFailed(blt.Prepare(source, destination))) return QLIB_E_FAIL;

    int32_t bands = threadCount;
    const int32_t cap = enlarging ? ss.cy : ds.cy;
    if (bands > cap) bands = cap;
    if (bands < 1) bands = 1;
    // Atomic because several bands may set it at once; it is read after all bands have ended.
    std::atomic<bool> failed{false};
    ParallelBands(bands, [&](int32_t band) {
        if (QLibFailed(blt.ResampleBand(bands, band))) failed.store(true);
    });
    return failed.load() ? QLIB_E_FAIL : QLIB_S_OK;
}
