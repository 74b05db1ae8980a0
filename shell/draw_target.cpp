/*
 * Collects the changed areas of a frame and clears the picture they belong to. Each added shape is
 * reduced to a box, clipped to the area and split along the grid, so marking touches only the
 * cells under it; the getters build the list of runs when it is out of date. Cells hold
 * coordinates relative to the area's corner, while callers pass and receive absolute ones. The
 * grid has to be set up before adding, which the draw target does when it creates its picture.
 */
#include "shell/draw_target.h"

#include <algorithm>
#include <cmath>

#include "core/interface_mng.h"

namespace {

// GetRects returns this when nothing is dirty, so a caller gets a readable rectangle even with a
// count of 0.
const RECT kEmptyRect{};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Bounding box of four points of three floats: truncation, + 1 on the right and bottom.
RECT QuadBox(const float* p) {
    float minX = p[0], maxX = p[0], minY = p[1], maxY = p[1];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, p[i * 3]);
        maxX = std::max(maxX, p[i * 3]);
        minY = std::min(minY, p[i * 3 + 1]);
        maxY = std::max(maxY, p[i * 3 + 1]);
    }
    // Coordinates beyond the int range are clamped before the conversion.
    auto trunc = [](float v) -> int32_t {
        // Written as negations so that a NaN fails the first test and takes the low limit too. The
        // limits stay 128 away from the ends of the range, so the + 1 below cannot overflow.
        if (!(v > -2147483520.0f)) return INT32_MIN + 128;
        if (!(v < 2147483520.0f)) return INT32_MAX - 128;
        return int32_t(v);
    };
    return RECT{trunc(minX), trunc(minY), trunc(maxX) + 1, trunc(maxY) + 1};
}

}  // namespace

QLibMultiRects::QLibMultiRects() { m_merged.reserve(10000); }

void QLibMultiRects::Init(const RECT* area, const SIZE* cell) {
    // A null pointer or a cell size of 0 or less leaves the former grid in place and keeps the
    // divisions below from dividing by zero.
    if (!area || !cell || cell->cx <= 0 || cell->cy <= 0) return;
    m_area = *area;
    m_cellWidth = cell->cx;
    m_cellHeight = cell->cy;
    const int64_t w = std::max<int64_t>(0, int64_t(area->right) - area->left);
    const int64_t h = std::max<int64_t>(0, int64_t(area->bottom) - area->top);
    // Sizes round up to whole cells: a width of 100 with cells of 16 gives (100 + 15) / 16 = 7
    // columns, the last one 4 wide.
    m_columns = int32_t((w + m_cellWidth - 1) / m_cellWidth);
    m_rows = int32_t((h + m_cellHeight - 1) / m_cellHeight);
    m_cells.assign(size_t(m_columns) * size_t(m_rows), DirtyCell{});
    m_markedCells = 0;
    for (int32_t r = 0; r < m_rows; ++r) {
        for (int32_t c = 0; c < m_columns; ++c) {
            DirtyCell& cell = m_cells[size_t(r) * m_columns + c];
            RECT rc{c * m_cellWidth, r * m_cellHeight, int32_t(std::min<int64_t>((c + 1) * int64_t(m_cellWidth), w)),
                    int32_t(std::min<int64_t>((r + 1) * int64_t(m_cellHeight), h))};
            if (rc.left < rc.right && rc.top < rc.bottom) cell.cell = rc;
        }
    }
}

void QLibMultiRects::Clear() {
    // Most frames mark no cell: the grid is swept only when one was.
    if (m_markedCells) {
        for (DirtyCell& c : m_cells) {
            c.state = 0;
            c.dirty = RECT{};
        }
        m_markedCells = 0;
    }
    m_outOfDate = true;
    m_allDirty = false;
}

void QLibMultiRects::AddRect(const RECT* rect) {
    if (!rect) {
        m_allDirty = true;
        m_outOfDate = true;
        return;
    }
    RECT in;
    // Clipping keeps the cell indexes below inside the grid; a rectangle wholly outside marks
    // nothing and leaves the merged list valid.
    if (!IntersectRects(&in, rect, &m_area)) return;
    if (SameRect(in, m_area)) {
        m_allDirty = true;
        m_outOfDate = true;
        return;
    }
    m_outOfDate = true;
    if (m_cells.empty()) return;
    const int32_t w = m_area.right - m_area.left, h = m_area.bottom - m_area.top;
    const int32_t x0 = in.left - m_area.left, y0 = in.top - m_area.top;
    const int32_t x1 = in.right - m_area.left, y1 = in.bottom - m_area.top;
    // Right and bottom edges are exclusive, hence the - 1: with cells 16 wide, 10 to 32 covers
    // columns 0 and 1, as 31 / 16 = 1, while 32 / 16 would reach into column 2.
    const int32_t c0 = x0 / m_cellWidth, c1 = (x1 - 1) / m_cellWidth;
    const int32_t r0 = y0 / m_cellHeight, r1 = (y1 - 1) / m_cellHeight;
    for (int32_t r = r0; r <= r1; ++r) {
        const int32_t top = r == r0 ? y0 : r * m_cellHeight;
        const int32_t bottom = r == r1 ? y1 : std::min((r + 1) * m_cellHeight, h);
        for (int32_t c = c0; c <= c1; ++c) {
            const int32_t left = c == c0 ? x0 : c * m_cellWidth;
            const int32_t right = c == c1 ? x1 : std::min((c + 1) * m_cellWidth, w);
            DirtyCell& cell = m_cells[size_t(r) * m_columns + c];
            const RECT piece{left, top, right, bottom};
            if (cell.state == 0) {
                cell.state = 1;
                cell.dirty = piece;
                ++m_markedCells;
            } else {
                // The box may take in pixels that nothing touched: marks in two opposite corners
                // dirty the whole cell.
                cell.dirty = Union(cell.dirty, piece);
            }
        }
    }
}

void QLibMultiRects::AddRects(IQMultiRects* other) {
    if (!other) return;
    const int32_t n = other->GetCount();
    const RECT* rects = other->GetRects();
    for (int32_t i = 0; i < n; ++i) AddRect(&rects[i]);
}

void QLibMultiRects::AddQuad(const float* points) {
    if (!points) return;
    const RECT box = QuadBox(points);
    AddRect(&box);
}

void QLibMultiRects::AddSprite(const SpriteDrawState* s) {
    if (!s || !s->visible) return;
    RECT box;
    if (s->transform) {
        box = QuadBox(&s->corners[0][0]);
        // The quad and parallelogram blits place corners truncated to whole pixels (a
        // parallelogram's fourth corner from three truncated ones), up to two pixels
        // off the exact corners: the box takes them in.
        box = RECT{box.left > INT32_MIN + 2 ? box.left - 2 : box.left, box.top > INT32_MIN + 2 ? box.top - 2 : box.top,
                   box.right < INT32_MAX - 2 ? box.right + 2 : box.right,
                   box.bottom < INT32_MAX - 2 ? box.bottom + 2 : box.bottom};
    } else {
        const float px = std::trunc(s->x) - s->originX;
        const float py = std::trunc(s->y) - s->originY;
        box = RECT{int32_t(px), int32_t(py), int32_t(px + float(s->width)), int32_t(py + float(s->height))};
        // The sprites draw at truncate(position - origin); with a fractional origin that
        // can be a pixel off the box above, so the box also takes in the drawn area.
        const int64_t dx = int32_t(s->x - s->originX), dy = int32_t(s->y - s->originY);
        const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // With x 10.6, origin 0.5 and width 5 the first box runs from 9 to 14, but the sprite is
        // drawn at 10 to 15; together they give 9 to 15.
        box.left = std::min(box.left, clamp(dx));
        box.top = std::min(box.top, clamp(dy));
        box.right = std::max(box.right, clamp(dx + s->width));
        box.bottom = std::max(box.bottom, clamp(dy + s->height));
    }
    if (s->clip && !IntersectRects(&box, &box, &s->clipRect)) return;
    AddRect(&box);
}

void QLibMultiRects::Append(const RECT& run) {
    const RECT r{run.left + m_area.left, run.top + m_area.top, run.right + m_area.left, run.bottom + m_area.top};
    // Merge empties the list first, so the first run starts the bounds afresh instead of growing
    // those of an earlier merge.
    m_bounds = m_merged.empty() ? r : Union(m_bounds, r);
    m_merged.push_back(r);
}

void QLibMultiRects::Merge() {
    if (!m_outOfDate || m_allDirty) return;
    m_merged.clear();
    for (int32_t r = 0; r < m_rows && m_markedCells; ++r) {
        bool open = false;
        RECT run{};
        for (int32_t c = 0; c < m_columns; ++c) {
            const DirtyCell& cell = m_cells[size_t(r) * m_columns + c];
            if (cell.state == 0) {
                if (open) Append(run);
                open = false;
            } else if (!open) {
                run = cell.dirty;
                open = true;
            } else if (run.right == cell.dirty.left && run.top == cell.dirty.top && run.bottom == cell.dirty.bottom) {
                // Cells join only when they touch and share top and bottom, so a run covers no
                // pixels beyond its cells' boxes: {0, 0, 16, 32} and {16, 0, 32, 32} become {0, 0,
                // 32, 32}, but a second box with its top at 4 opens a new run.
                run.right = cell.dirty.right;
            } else {
                Append(run);
                run = cell.dirty;
            }
        }
        if (open) Append(run);
    }
    m_outOfDate = false;
}

int32_t QLibMultiRects::GetCount() {
    if (m_allDirty) return 1;
    Merge();
    return int32_t(m_merged.size());
}

const RECT* QLibMultiRects::GetRects() {
    if (m_allDirty) return &m_area;
    Merge();
    return m_merged.empty() ? &kEmptyRect : m_merged.data();
}

// Unlike GetRects, this returns null when nothing is dirty, so callers must test the result.
const RECT* QLibMultiRects::GetBounds() {
    if (m_allDirty) return &m_area;
    Merge();
    return m_merged.empty() ? nullptr : &m_bounds;
}

QLibDrawTarget2D::QLibDrawTarget2D() {
    m_dirty.Reset(new QLibMultiRects);
    ResetDirtyGrid(16, 32);
}

QLibDrawTarget2D::~QLibDrawTarget2D() {
    m_bg.Release();
    m_dirty.Release();
}

HRESULT QLibDrawTarget2D::Create(const SIZE* size) {
    if (!size) return QLIB_E_FAIL;
    m_size = *size;
    m_bg = CreateBg(size->cx, size->cy, false, true);
    // The grid takes its area from the picture, so it is rebuilt after the picture is replaced.
    ResetDirtyGrid(16, 32);
    return QLIB_S_OK;
}

void QLibDrawTarget2D::ResetDirtyGrid(int32_t cellWidth, int32_t cellHeight) {
    if (!m_bg) return;
    const SIZE cell{cellWidth, cellHeight};
    m_dirty->Init(m_bg->GetRect(), &cell);
}

HRESULT QLibDrawTarget2D::Clear(const RECT* rect) {
    const uint32_t alpha = m_clearColor >> 24;
    // An alpha of 0 switches clearing off and still counts as success.
    if (alpha == 0 || !m_bg) return QLIB_S_OK;
    const uint32_t c = m_clearColor;
    // Swaps red and blue, from 0xAABBGGRR to 0xRRGGBB: a clear colour of 0xFF112233 gives the
    // pixel 0x332211.
    const uint32_t pixel = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    return m_bg->FillRect(pixel, uint8_t(alpha), rect, nullptr, 0);
}
