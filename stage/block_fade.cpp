#include "stage/block_fade.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include "core/string_util.h"

namespace {

int32_t DirectionCode(const char* dir) {
    if (!dir) return 0;
    if (QLibEqualsNoCase(dir, "up")) return 1;
    if (QLibEqualsNoCase(dir, "down")) return 2;
    if (QLibEqualsNoCase(dir, "left")) return 3;
    if (QLibEqualsNoCase(dir, "right")) return 4;
    return 0;
}

// The turned blocks' bands are taller than the other fades': a block that crosses
// from one band into the next is scanned once for each, and the blocks are small.
constexpr int32_t kBlockBandRows = 128;

// Quadratic ease-out of t over d (t within 0 .. d, d > 0).
float EaseOut(float t, float d) { return 1.0f - (1.0f / (d * d)) * (t - d) * (t - d); }

// The quad blit reads source row j + 1 for destination row j: a block's source
// corners go up one row so that an unturned block lands where it was.
std::array<POINT, 4> SourceCorners(const SfBlockFade::Block& b) {
    std::array<POINT, 4> src;
    for (int c = 0; c < 4; ++c) src[size_t(c)] = {b.source[c].x, b.source[c].y - 1};
    return src;
}

// True when the quad blit of a block that has not started (opaque, where it was)
// copies its source pixels in place, between two pictures without alpha: each row
// reads its own source row, and pixel i of a row (of s pixels, stepping s / (s - 1)
// pixels, rounded down in 19 fraction bits) reads column x0 + i while
// (s - 1) (step - 1) stays below one pixel. A row cut on the left would start at a
// fraction of a pixel, and one reading outside the old scene would be cut: those
// take the quad blit.
bool CopiesInPlace(const SfBlockFade::Block& b, const RECT& area, int32_t width, int32_t height) {
    if (b.opacity != 255) return false;
    for (int c = 0; c < 4; ++c)
        if (b.corners[c].x != b.source[c].x || b.corners[c].y != b.source[c].y) return false;
    const int64_t x0 = b.source[0].x, x1 = b.source[3].x, y0 = b.source[0].y, y1 = b.source[3].y;
    if (x0 < 0 || y0 < 0 || x1 > width || y1 > height || x1 <= x0 || y1 <= y0 || x0 < area.left) return false;
    constexpr int64_t kOne = int64_t(1) << 19;
    const int64_t s = x1 - x0;
    return s == 1 || (s - 1) * ((s * kOne) / (s - 1) - kOne) < kOne;
}

}  // namespace

SfBlockFade::SfBlockFade(int32_t size, int32_t move, int32_t drift, float timeRatio, bool rotate, const char* dir,
                         uint32_t seed)
    : m_size(size),
      m_move(move),
      m_float(drift),
      m_timeRatio(timeRatio < 0.0f ? 0.0f : (timeRatio > 1.0f ? 1.0f : (timeRatio == timeRatio ? timeRatio : 0.0f))),
      m_rotate(rotate),
      m_direction(DirectionCode(dir)),
      m_seed(seed) {}

int32_t SfBlockFade::Random() {
    m_seed = m_seed * 214013u + 2531011u;
    return static_cast<int32_t>((m_seed >> 16) & 0x7fff);
}

void SfBlockFade::SetNewScene(uint32_t total, IQBg* oldScene, IQBg*) {
    m_blocks.clear();
    m_settled.clear();
    m_sourceCorners.clear();
    m_spread = static_cast<int32_t>(static_cast<float>(total) * m_timeRatio);
    int32_t w = 0, h = 0;
    if (oldScene) oldScene->GetSize(&w, &h);
    if (m_size <= 0) {
        ReportMisuse("block size is not positive");
        m_columns = m_rows = 0;
        return;
    }
    m_columns = static_cast<int32_t>(std::ceil(static_cast<double>(w) / m_size));
    m_rows = static_cast<int32_t>(std::ceil(static_cast<double>(h) / m_size));
    const uint32_t q = total - static_cast<uint32_t>(m_spread);
    const int32_t jitter = m_spread / 20;  // 0: no jitter
    m_blocks.reserve(static_cast<size_t>(m_columns) * m_rows);
    for (int32_t r = 0; r < m_rows; ++r)
        for (int32_t c = 0; c < m_columns; ++c) {
            Block b;
            const int32_t x0 = c * m_size, y0 = r * m_size, x1 = x0 + m_size, y1 = y0 + m_size;
            b.source[0] = {x0, y0};
            b.source[1] = {x1, y0};
            b.source[2] = {x0, y1};
            b.source[3] = {x1, y1};
            uint32_t base = 0;
            const uint32_t rows = static_cast<uint32_t>(m_rows), cols = static_cast<uint32_t>(m_columns);
            switch (m_direction) {
                case 1: base = (q / rows) * (rows - 1 - r); break;
                case 2: base = (q / rows) * r; break;
                case 3: base = (q / cols) * (cols - 1 - c); break;
                case 4: base = (q / cols) * c; break;
                default: break;
            }
            const int32_t r1 = Random();
            b.start = static_cast<int32_t>(base) - (jitter > 0 ? r1 % jitter : 0);
            b.duration = (m_spread * 100) / (100 + Random() % 20);
            const float driftAngle = static_cast<float>(Random() % 1000) / 1000.0f * 6.283184f;
            b.driftSin = std::sin(driftAngle);
            b.driftCos = std::cos(driftAngle);
            b.driftDistance = (m_float * 100) / (100 + Random() % 20);
            b.spinAngle = static_cast<float>(Random() % 100) / 100.0f * 3.141592f * 2.0f;
            b.corners[0] = b.source[0];
            m_blocks.push_back(b);
        }
}

void SfBlockFade::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    const int32_t hw = m_size / 2, hh = m_size / 2;
    int32_t dx = 0, dy = 0;
    switch (m_direction) {
        case 1: dy = -m_move; break;
        case 2: dy = m_move; break;
        case 3: dx = -m_move; break;
        case 4: dx = m_move; break;
        default: break;
    }
    const int32_t e = static_cast<int32_t>(m_elapsed);
    m_settled.resize(m_blocks.size(), 0);
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Block& b = m_blocks[i];
        const int32_t t = e - b.start, d = b.duration;
        const bool done = t >= d, before = t < 0;
        // A block that has not started, or is over, stands still: once placed so, it
        // keeps its corners and opacity until it moves again.
        const uint8_t settled = done ? 2 : (before ? 1 : 0);
        if (settled != 0 && m_settled[i] == settled) continue;
        m_settled[i] = settled;
        const float E = (done || before) ? 0.0f : EaseOut(static_cast<float>(t), static_cast<float>(d));
        const float p = (done || before) ? 0.0f : static_cast<float>(t) / static_cast<float>(d);
        float f = 0.0f;
        if (b.driftDistance != 0)
            f = done ? static_cast<float>(b.driftDistance) : (before ? 0.0f : b.driftDistance * E);
        int32_t ox = static_cast<int32_t>(b.driftSin * f);
        int32_t oy = static_cast<int32_t>(b.driftCos * f);
        if (dx) ox += done ? dx : (before ? 0 : static_cast<int32_t>(dx * E));
        if (dy) oy += done ? dy : (before ? 0 : static_cast<int32_t>(dy * E));
        const int32_t x0 = b.source[0].x, y0 = b.source[0].y;
        if (m_rotate) {
            float spin = 0.0f;
            if (b.spinAngle != 0.0f) spin = done ? b.spinAngle : (before ? 0.0f : b.spinAngle * p);
            const float cx = static_cast<float>(hw + x0), cy = static_cast<float>(hh + y0);
            const float c = std::cos(spin), s = std::sin(spin);
            static const int32_t kx[4] = {-1, 1, -1, 1}, ky[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                const float ox2 = static_cast<float>(kx[k] * hw), oy2 = static_cast<float>(ky[k] * hh);
                b.corners[k].x = static_cast<int32_t>(ox2 * c - s * oy2 + cx + static_cast<float>(ox));
                b.corners[k].y = static_cast<int32_t>(s * ox2 + c * oy2 + cy + static_cast<float>(oy));
            }
        } else {
            b.corners[0] = {x0 + ox, y0 + oy};
        }
        if (done)
            b.opacity = 0;
        else if (before)
            b.opacity = 255;
        else
            b.opacity = static_cast<uint8_t>(255.0f * std::cos(p * 3.141592f * 0.5f));
    }
}

void SfBlockFade::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (DrawEnds(dest, clip, current)) return;
    IQBg* old = m_old.Get();
    const RECT* bounds = old->GetRect();
    if (!m_rotate) {
        // Flat blocks are plain rectangle blits, cheap enough whole.
        dest->Blt(current, 0, 0, 255, nullptr, nullptr, clip, 0);
        for (const Block& b : m_blocks) {
            if (b.opacity == 0) continue;
            RECT s{b.source[0].x, b.source[0].y, b.source[3].x, b.source[3].y};
            if (s.left < bounds->left) s.left = bounds->left;
            if (s.top < bounds->top) s.top = bounds->top;
            if (s.right > bounds->right) s.right = bounds->right;
            if (s.bottom > bounds->bottom) s.bottom = bounds->bottom;
            if (s.right <= s.left || s.bottom <= s.top) continue;
            dest->Blt(old, b.corners[0].x, b.corners[0].y, b.opacity, &s, nullptr, clip, 0);
        }
        return;
    }
    // Turned blocks are drawn band by band (fade::ForEachBand).
    const RECT area = fade::DrawArea(dest, clip);
    if (area.right <= area.left) return;
    const bool batched = m_batch.Reset(dest, old, false);
    uint32_t** destRows = dest->GetRows();
    uint32_t** oldRows = old->GetRows();
    int32_t oldWidth = 0, oldHeight = 0;
    old->GetSize(&oldWidth, &oldHeight);
    if (m_sourceCorners.size() != m_blocks.size()) {
        m_sourceCorners.resize(m_blocks.size());
        for (size_t i = 0; i < m_blocks.size(); ++i) m_sourceCorners[i] = SourceCorners(m_blocks[i]);
        m_insideSize = SIZE{-1, -1};
    }
    // The batch takes the quads whose source corners lie inside the old scene
    // (QuadMixBatch::Takes), here known once for the scene's size.
    if (m_insideSize.cx != oldWidth || m_insideSize.cy != oldHeight) {
        m_insideSize = SIZE{oldWidth, oldHeight};
        m_sourceInside.resize(m_blocks.size());
        for (size_t i = 0; i < m_blocks.size(); ++i)
            m_sourceInside[i] = QuadMixBatch::CornersInside(m_sourceCorners[i].data(), oldWidth, oldHeight);
    }
    // The blocks each band may touch (a block's rows lie within its corners' rows),
    // in drawing order, and how each is drawn: the blocks copied in place (what the
    // new scene puts under them is never seen), the ones the batch takes, the others.
    static_assert((kBlockBandRows & (kBlockBandRows - 1)) == 0, "a band's rows are a power of two");
    constexpr int32_t kBandShift = __builtin_ctz(kBlockBandRows);
    const int32_t bands = (area.bottom - area.top + kBlockBandRows - 1) / kBlockBandRows;
    m_bandBlocks.resize(size_t(bands));
    for (std::vector<uint32_t>& list : m_bandBlocks) list.clear();
    m_drawnBy.resize(m_blocks.size());
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const Block& b = m_blocks[i];
        if (b.opacity == 0) continue;
        const int32_t top = std::min({b.corners[0].y, b.corners[1].y, b.corners[2].y, b.corners[3].y});
        const int32_t bottom = std::max({b.corners[0].y, b.corners[1].y, b.corners[2].y, b.corners[3].y}) + 1;
        if (bottom <= area.top || top >= area.bottom) continue;
        if (batched && CopiesInPlace(b, area, oldWidth, oldHeight))
            m_drawnBy[i] = kInPlace;
        else
            m_drawnBy[i] = batched && b.opacity != 255 && m_sourceInside[i] ? kBatched : kQuadBlit;
        // The rows' bands, the ones above and below the area taken as the first and
        // the last (the shift rounds down, as the clamp needs).
        const int32_t first = std::clamp((top - area.top) >> kBandShift, 0, bands - 1);
        const int32_t last = std::clamp((bottom - 1 - area.top) >> kBandShift, 0, bands - 1);
        for (int32_t k = first; k <= last; ++k) m_bandBlocks[size_t(k)].push_back(uint32_t(i));
    }
    int32_t k = 0;
    fade::ForEachBand(
        area,
        [&](const RECT& band) {
            const std::vector<uint32_t>& list = m_bandBlocks[size_t(k)];
            CopyNewSceneAround(dest, current, area, band, list.data(), list.data() + list.size());
            // Blocks that copy in place, one after another on one row of blocks, are
            // copied a row of pixels at a time: columns strip.left .. strip.right - 1.
            RECT strip{0, 0, 0, 0};
            auto copyStrip = [&] {
                const int32_t right = std::min(strip.right, area.right);
                if (right > strip.left)
                    for (int32_t y = std::max(strip.top, band.top); y < std::min(strip.bottom, band.bottom); ++y)
                        std::memcpy(destRows[y] + strip.left, oldRows[y] + strip.left,
                                    size_t(right - strip.left) * sizeof(uint32_t));
                strip = RECT{0, 0, 0, 0};
            };
            // The other blocks go to the batch where it takes them, else to BltQuad once
            // the batch has drawn the blocks before them: all in drawing order.
            for (const uint32_t i : list) {
                const Block& b = m_blocks[i];
                const uint8_t by = m_drawnBy[i];
                if (by == kInPlace) {
                    m_batch.Flush();
                    if (strip.right != b.source[0].x || strip.top != b.source[0].y || strip.bottom != b.source[3].y) {
                        copyStrip();
                        strip = RECT{b.source[0].x, b.source[0].y, b.source[0].x, b.source[3].y};
                    }
                    strip.right = b.source[3].x;
                    continue;
                }
                copyStrip();
                if (by == kBatched) {
                    m_batch.Add(m_sourceCorners[i].data(), b.corners, b.opacity, band);
                    continue;
                }
                if (batched) m_batch.Flush();
                dest->BltQuad(old, m_sourceCorners[i].data(), b.corners, b.opacity, &band, false, 0);
            }
            copyStrip();
            if (batched) m_batch.Flush();
            ++k;
        },
        kBlockBandRows);
}

void SfBlockFade::CopyNewSceneAround(IQBg* dest, IQBg* current, const RECT& area, const RECT& band,
                                     const uint32_t* first, const uint32_t* last) {
    auto copy = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        if (left >= right || top >= bottom) return;
        const RECT r{left, top, right, bottom};
        dest->Blt(current, 0, 0, 255, nullptr, nullptr, &r, 0);
    };
    // The blocks copied in place lie on the grid, in drawing order: a row of blocks
    // after another, left to right. Each row of blocks takes the columns between its
    // copied blocks; the rows between rows of blocks take the whole width.
    int32_t y = band.top;
    const uint32_t* j = first;
    auto nextInPlace = [&] {
        while (j < last && m_drawnBy[*j] != kInPlace) ++j;
    };
    nextInPlace();
    while (j < last) {
        const int32_t rowY = m_blocks[*j].source[0].y;
        const int32_t top = std::max(rowY, band.top);
        const int32_t bottom = std::min(m_blocks[*j].source[3].y, band.bottom);
        copy(area.left, y, area.right, top);
        int32_t x = area.left;
        for (; j < last && m_blocks[*j].source[0].y == rowY; ++j, nextInPlace()) {
            const Block& b = m_blocks[*j];
            copy(x, top, std::min(b.source[0].x, area.right), bottom);
            x = std::max(x, std::min(b.source[3].x, area.right));
        }
        copy(x, top, area.right, bottom);
        y = std::max(y, bottom);
    }
    copy(area.left, y, area.right, band.bottom);
}
