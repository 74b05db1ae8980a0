// Lanczos-3 resampling of one picture into another of a different size.
//
// One scale factor r = source width / destination width (single precision) serves
// both axes, so a destination of other proportions is not stretched to fit: callers
// that need the whole picture keep the proportions. The destination keeps its size;
// its pixels are overwritten with B | G << 8 | R << 16, so the ALPHA BYTE OF EVERY
// WRITTEN PIXEL IS 0: resample into pictures without alpha (an alpha destination
// comes out fully transparent). The source's alpha byte is not read.
//
// Work is split into bands of destination rows, one per processor core, that run on
// the OpenMP parallel loop (std::thread where the build has no OpenMP); the caller
// waits for every band. The weight table is built once per call and shared read-only
// by the bands; each band writes only its own rows.
#pragma once
#include <cstdint>
#include <vector>

#include "image/bg.h"

// Resamples source into destination. Equal sizes copy the source (destination
// CopyFrom: pixels and alpha flag). 0 on success; 0x80004005 when a picture is null
// or has no storage, when the weight table cannot be allocated, or when any band
// fails. threads > 0 fixes the number of bands (benchmarks, tests); 0 takes one per
// processor core.
HRESULT LanczosResizeBg(IQBg* source, IQBg* destination, int32_t threads = 0);

// The weight function: 1 at 0, sinc(d / 3) * sinc(d) below 3 (double precision), 0
// beyond.
double LanczosWeight(double d);

// Processor probe: how many bands a call uses.
class QLibLanczosBlt {
public:
    QLibLanczosBlt();
    virtual ~QLibLanczosBlt() = default;
    QLibLanczosBlt(const QLibLanczosBlt&) = delete;
    QLibLanczosBlt& operator=(const QLibLanczosBlt&) = delete;
    // The band count: the processors this process may run on.
    virtual int32_t GetThreadCount() const { return m_threadCount; }

protected:
    int32_t m_logicalCount = 1;
    int32_t m_coreCount = 1;
    int32_t m_threadCount = 1;
};

// Enlarging (destination wider than the source). The table has one row of 8 floats
// per destination index (rows = max(destination width, height)), entries 0-4 holding
// the weights of the taps -2..+2 around b = floor((i + 0.5) r): L(|b + t + 0.5 - c|)
// with c = (i + 0.5) r.
class QLibLanczos3Blt_el : public QLibLanczosBlt {
public:
    QLibLanczos3Blt_el() = default;
    // Computes the destination rows of one band: b * q .. b * q + q - 1 with
    // q = height / bandCount, the last band taking the rest. Builds the table when
    // Prepare has not. 0, or 0x80004005 (null or empty picture, bad band, no table).
    virtual HRESULT Resample(IQBg* source, IQBg* destination, int32_t bandCount, int32_t bandIndex);
    // Reads both pictures and builds the table (once). 0 or 0x80004005.
    HRESULT Prepare(IQBg* source, IQBg* destination);
    // One band after Prepare; may run on several threads at once.
    HRESULT ResampleBand(int32_t bandCount, int32_t bandIndex) const;

    // The writes of the pixels x0 <= x < x1, y0 <= y < y1. The channels of a pixel
    // sit in SSE2 lanes, each summed with the same products in the same order as a
    // scalar loop, so the results are those of the scalar formula bit for bit.
    void ResampleRange(int32_t x0, int32_t x1, int32_t y0, int32_t y1) const;

    float GetScale() const { return m_scale; }
    const std::vector<float>& GetTable() const { return m_table; }
    int32_t GetTableStride() const { return m_stride; }
    int32_t GetFirstTap() const { return m_t0; }
    int32_t GetLastTap() const { return m_t1; }

protected:
    virtual bool BuildTable();

    const uint32_t* m_src = nullptr;
    int32_t m_srcPitch = 0, m_srcWidth = 0, m_srcHeight = 0;
    uint32_t* m_dst = nullptr;
    int32_t m_dstPitch = 0, m_dstWidth = 0, m_dstHeight = 0;
    float m_scale = 1.0f;
    int32_t m_t0 = -2, m_t1 = 2;  // taps
    int32_t m_stride = 8;         // floats per table row
    bool m_enlarge = true;
    bool m_prepared = false;
    std::vector<float> m_table;
};

// Reducing (destination not wider). T0 = trunc(-2r), T1 = trunc(2r) (single
// precision); one row of trunc(5r) floats per source index i, entry t - T0 holding
// L(|(i + t + 0.5) / r - e|) with e = floor((i + 0.5) / r) + 0.5: distances in
// destination pixels. Rows cover every source index a destination pixel centres on.
class QLibLanczos3Blt_rd : public QLibLanczos3Blt_el {
public:
    QLibLanczos3Blt_rd() { m_enlarge = false; }

protected:
    bool BuildTable() override;
};
