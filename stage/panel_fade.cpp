/*
 * Fades from the old scene by giving each square panel its own start time and moving it on its own
 * clock. SetOldScene copies the scene into a grid of whole panels and derives the start times from
 * the order table. Update turns the elapsed time into corners and an opacity for each panel, and
 * Draw only reads that state to paint the panels over the new scene. SetOldScene therefore has to
 * come first, and Update before each Draw that should show progress.
 */
#include "stage/panel_fade.h"

#include <algorithm>
#include <cmath>

namespace {

// Start ranks of the panels, 6 rows of 8 columns per order.
const uint8_t kPanelOrder[8][6][8] = {
    {{1, 2, 3, 4, 5, 6, 7, 8},
     {9, 10, 11, 12, 13, 14, 15, 16},
     {17, 18, 19, 20, 21, 22, 23, 24},
     {25, 26, 27, 28, 29, 30, 31, 32},
     {33, 34, 35, 36, 37, 38, 39, 40},
     {41, 42, 43, 44, 45, 46, 47, 48}},
    {{7, 1, 7, 13, 18, 22, 25, 27},
     {13, 8, 2, 8, 14, 19, 23, 26},
     {18, 14, 9, 3, 9, 15, 20, 24},
     {22, 19, 15, 10, 4, 10, 16, 21},
     {25, 23, 20, 16, 11, 5, 11, 17},
     {27, 26, 24, 21, 17, 12, 6, 12}},
    {{47, 46, 45, 44, 43, 42, 41, 40},
     {24, 23, 22, 21, 20, 19, 18, 39},
     {25, 8, 7, 6, 5, 4, 17, 38},
     {26, 9, 0, 1, 2, 3, 16, 37},
     {27, 10, 11, 12, 13, 14, 15, 36},
     {28, 29, 30, 31, 32, 33, 34, 35}},
    {{0, 1, 2, 3, 4, 5, 6, 7},
     {23, 24, 25, 26, 27, 28, 29, 8},
     {22, 39, 40, 41, 42, 43, 30, 9},
     {21, 38, 47, 46, 45, 44, 31, 10},
     {20, 37, 36, 35, 34, 33, 32, 11},
     {19, 18, 17, 16, 15, 14, 13, 12}},
    {{1, 7, 13, 19, 25, 31, 37, 43},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {6, 12, 18, 24, 30, 36, 42, 48}},
    {{6, 12, 18, 24, 30, 36, 42, 48},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {1, 7, 13, 19, 25, 31, 37, 43}},
    {{48, 47, 46, 45, 44, 43, 42, 41},
     {40, 39, 38, 37, 36, 35, 34, 33},
     {32, 31, 30, 29, 28, 27, 26, 25},
     {24, 23, 22, 21, 20, 19, 18, 17},
     {16, 15, 14, 13, 12, 11, 10, 9},
     {8, 7, 6, 5, 4, 3, 2, 1}},
    {{16, 22, 16, 11, 7, 4, 2, 1},
     {11, 17, 23, 17, 12, 8, 5, 3},
     {7, 12, 18, 24, 18, 13, 9, 6},
     {4, 8, 13, 19, 25, 19, 14, 10},
     {2, 5, 9, 14, 20, 26, 20, 15},
     {1, 3, 6, 10, 15, 21, 27, 21}},
};

}  // namespace

// An unknown type falls back to order 0. Row and column are used as given and must lie in 0 to 5
// and 0 to 7.
uint8_t SfPanelFade::Rank(int32_t type, int32_t row, int32_t column) {
    if (type < 0 || type > 7) type = 0;
    return kPanelOrder[type][row][column];
}

void SfPanelFade::SetOldScene(uint32_t total, IQBg* oldScene) {
    // Half the time is one panel's own movement, and the rest is the span over which the starts
    // are spread. An odd total gives the extra unit to the spread: 1001 becomes 500 and 501.
    m_duration = static_cast<int32_t>(static_cast<double>(total) * 0.5);
    m_spread = static_cast<int32_t>(total) - m_duration;
    ref_ptr<IQBg> keep(oldScene);
    m_old = keep;
    // Cleared before the size check, so an empty scene leaves no panels and no grid, and Draw then
    // shows just the current scene.
    m_panels.clear();
    m_grid.Release();
    m_side = 0;
    int32_t w = 0, h = 0;
    if (oldScene) oldScene->GetSize(&w, &h);
    if (w <= 0 || h <= 0) {
        ReportMisuse("前の場面が空で、パネルを作れません");
        return;
    }
    // Taking the larger of the two rounded-up quotients keeps the grid within 8 columns and 6
    // rows, the size of the order tables. A 1280 x 720 scene gives max(120, 160) = 160, thus 8
    // columns and 5 rows.
    m_side = std::max((h + 5) / 6, (w + 7) / 8);
    const int32_t columns = (w - 1 + m_side) / m_side, rows = (h - 1 + m_side) / m_side;
    const int32_t gw = columns * m_side, gh = rows * m_side;
    // Centres the scene in the grid, which can be larger: 5 rows of 160 make 800, so a 720 high
    // scene sits 40 below the grid's top.
    m_offsetX = (gw - w) / 2;
    m_offsetY = (gh - h) / 2;
    m_grid = CreateBg(gw, gh, false, false);
    if (!m_grid) return;
    m_grid->Blt(oldScene, m_offsetX, m_offsetY, 255, nullptr, nullptr, nullptr, 0);
    int32_t largest = 0;
    for (int32_t i = 0; i < rows * columns && i < 48; ++i)
        largest = std::max<int32_t>(largest, kPanelOrder[m_type][i / 8][i % 8]);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            Panel p;
            // Example for order 0 with 8 columns and 5 rows: the largest rank is 40, so with a
            // spread of 500 rank 1 starts at 12 and rank 40 at 487.
            p.start = kPanelOrder[m_type][r][c] * m_spread / (largest + 1);
            // Centres are in scene coordinates, hence the offset is taken off; the source corners
            // below stay in grid coordinates.
            p.centreX = m_side * c + m_side / 2 - m_offsetX;
            p.centreY = m_side * r - m_offsetY + m_side / 2;
            // The corner order is top left, top right, bottom left, bottom right. The tables kx
            // and ky in Update follow the same order, and BltQuad receives both sets as pairs.
            p.source[0] = {c * m_side, r * m_side};
            p.source[1] = {(c + 1) * m_side, r * m_side};
            p.source[2] = {c * m_side, (r + 1) * m_side};
            p.source[3] = {(c + 1) * m_side, (r + 1) * m_side};
            m_panels.push_back(p);
        }
    // Later starters come first and are painted first, so panels already moving lie on top of
    // those still at rest. The stable sort keeps grid order among equal starts, which occur
    // because some orders repeat ranks.
    std::stable_sort(m_panels.begin(), m_panels.end(),
                     [](const Panel& a, const Panel& b) { return a.start > b.start; });
}

void SfPanelFade::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    const int32_t hs = m_side / 2;
    const int32_t kx[4] = {-hs, hs, 1 - hs, hs}, ky[4] = {-hs, -hs, hs, hs + 1};
    const int32_t d = m_duration;
    for (Panel& p : m_panels) {
        int32_t u = static_cast<int32_t>(m_elapsed) - p.start;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        u = std::clamp(u, 0, std::max(d, 0));
        float angle = 0.5235987f, scale = 1.2f;
        // This case also catches a duration of 0, where u is 0 as well, and so keeps the division
        // by df * df below from dividing by zero.
        if (u == d) {
            p.opacity = 0;
        } else {
            const float df = static_cast<float>(d), uf = static_cast<float>(u);
            // E eases out quadratically and drives tilt and opacity, while the scale follows a
            // quarter sine. Halfway, E is 0.75: the tilt is 22.5 degrees, the opacity 63 and the
            // scale about 1.14.
            const float E = 1.0f - (1.0f / (df * df)) * (uf - df) * (uf - df);
            const float s = std::sin(uf / df * 3.141592f * 0.5f);
            angle = E * 0.5235987f;
            scale = (1.0f - s) + s * 1.2f;
            p.opacity = static_cast<uint8_t>((1.0f - E) * 255.0f);
        }
        p.started = u > 0 || u == d;
        const float c = std::cos(angle), sn = std::sin(angle);
        for (int k = 0; k < 4; ++k) {
            const float fx = static_cast<float>(kx[k]), fy = static_cast<float>(ky[k]);
            // Rotates the corner about the panel's centre, scales it, then moves it to its place
            // in the scene.
            p.corners[k].x = static_cast<int32_t>((fx * c - fy * sn) * scale + static_cast<float>(p.centreX));
            p.corners[k].y = static_cast<int32_t>((sn * fx + fy * c) * scale + static_cast<float>(p.centreY));
        }
    }
}

void SfPanelFade::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (DrawEnds(dest, clip, current)) return;
    if (!m_grid) {
        dest->Blt(current, 0, 0, 255, nullptr, nullptr, clip, 0);
        return;
    }
    // Each band is painted completely, background first and then the panels in sorted order, with
    // every blit clipped to the band.
    fade::ForEachBand(fade::DrawArea(dest, clip), [&](const RECT& band) {
        dest->Blt(current, 0, 0, 255, nullptr, nullptr, &band, 0);
        for (const Panel& p : m_panels) {
            if (p.opacity == 0) continue;
            if (!p.started) {
                // A panel that has not moved yet covers its square exactly: the old
                // scene stays whole around the panels in motion.
                const RECT src{p.source[0].x, p.source[0].y, p.source[3].x, p.source[3].y};
                // Subtracting the offsets puts the square back where it was in the old scene. In a
                // centred grid the outer squares may begin at negative coordinates, and the clip
                // cuts them.
                dest->Blt(m_grid.Get(), p.source[0].x - m_offsetX, p.source[0].y - m_offsetY, 255, &src, nullptr, &band,
                          0);
                continue;
            }
            dest->BltQuad(m_grid.Get(), p.source, p.corners, p.opacity, &band, false, 0);
        }
    });
}
