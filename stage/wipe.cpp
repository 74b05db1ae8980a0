/*
 * Reveals the new scene over the old one in one-pixel rows or columns that fade in one after
 * another. SetNewScene sizes everything from the old scene and gives each strip a place and a time
 * span, Update turns the elapsed time into strip opacities, and Draw lays the strips over the old
 * picture. They have to run in that order, since Draw uses what the other two left in the strips.
 * FindLines checks whether Draw may join neighbouring strips into one blit.
 */
#include "stage/wipe.h"

#include <algorithm>

#include "core/string_util.h"

namespace {

// The code is the place in the table plus one, so the order of the names is tied to the case
// numbers in SetNewScene. Null or an unknown name gives 0.
int32_t WipeCode(const char* dir) {
    static const char* const names[] = {"up", "left", "right", "down", "both_h", "both_v", "both_h2", "both_v2"};
    if (dir)
        for (int32_t i = 0; i < 8; ++i)
            if (QLibEqualsNoCase(dir, names[i])) return i + 1;
    return 0;
}

}  // namespace

SfWipe::SfWipe(int32_t width, const char* dir, int32_t sudare)
    : m_width(width < 1 ? 1 : width), m_band(sudare), m_direction(WipeCode(dir)) {
    if (width < 1) ReportMisuse("ワイプの境目の幅が1未満です");
}

int32_t SfWipe::MapLine(int32_t x, int32_t n) const {
    if (m_band <= 0) return x;
    const int32_t base = (x / m_band) * m_band;
    const int32_t top = base + m_band < n ? base + m_band : n;
    const int32_t span = top - base;
    if (span <= 0) return x;
    return base + span - 1 - (x % span);
}

void SfWipe::SetNewScene(uint32_t total, IQBg* oldScene, IQBg*) {
    m_strips.clear();
    int32_t w = 0, h = 0;
    if (oldScene) oldScene->GetSize(&w, &h);
    // The constructor keeps m_width at 1 or more, so the divisions below never meet zero, even
    // when there is no old scene and w and h stay 0.
    const float W = static_cast<float>(m_width);
    const float A = static_cast<float>(static_cast<uint32_t>(m_width) * total);
    auto add = [&](int32_t i, float D, bool row, int32_t line) {
        Strip s;
        s.start = static_cast<int32_t>(static_cast<float>(i) * D / W);
        s.end = static_cast<int32_t>(static_cast<float>(s.start) + D);
        // Mapped only after the times are set: i decides when a strip appears, line decides where.
        line = MapLine(line, row ? h : w);
        if (row) {
            s.source = {0, line, w, line + 1};
            s.x = 0, s.y = line;
        } else {
            s.source = {line, 0, line + 1, h};
            s.x = line, s.y = 0;
        }
        s.curX = s.x, s.curY = s.y;
        m_strips.push_back(s);
    };
    switch (m_direction) {
        case 1:
        case 4: {
            // D is the fade time of one line, chosen so that the last one ends by total. With
            // width 10, h = 90 and total = 1000, D is 100 and line i starts at 10 * i, so the last
            // runs from 890 to 990.
            const float D = A / (W + static_cast<float>(h));
            for (int32_t i = 0; i < h; ++i) add(i, D, true, m_direction == 4 ? i : h - 1 - i);
            break;
        }
        case 5:
        case 7: {
            const int32_t half = w / 2;
            const float D = A / (static_cast<float>(half) + W);
            for (int32_t i = 0; i < half; ++i) {
                add(i, D, false, m_direction == 5 ? i : half - 1 - i);
                add(i, D, false, m_direction == 5 ? w - 1 - i : half + i);
            }
            // An odd width leaves one column over (the middle, or the last): it gets the
            // step after the others, ending with the fade.
            if (w % 2) add(half, D, false, m_direction == 5 ? half : w - 1);
            break;
        }
        case 6:
        case 8: {
            // Rows go in pairs: with h = 5, direction 6 takes 0 and 4, then 1 and 3, then 2;
            // direction 8 takes 1 and 2, then 0 and 3, then 4.
            const int32_t half = h / 2;
            const float D = A / (static_cast<float>(half) + W);
            for (int32_t i = 0; i < half; ++i) {
                add(i, D, true, m_direction == 6 ? i : half - 1 - i);
                add(i, D, true, m_direction == 6 ? h - 1 - i : half + i);
            }
            if (h % 2) add(half, D, true, m_direction == 6 ? half : h - 1);
            break;
        }
        default: {
            // Direction 0 gets a whole-picture strip that switches on at total, ahead of the same
            // columns as direction 3.
            if (m_direction == 0) {
                Strip s;
                s.start = s.end = static_cast<int32_t>(total);
                s.source = {0, 0, w, h};
                m_strips.push_back(s);
            }
            const float D = A / (W + static_cast<float>(w));
            for (int32_t i = 0; i < w; ++i) add(i, D, false, m_direction == 2 ? w - 1 - i : i);
            break;
        }
    }
    FindLines(w, h);
}

namespace {

// Whether strip s is line `line` of the picture w x h, drawn where it is taken from:
// a whole column (rows false) or a whole row.
bool IsLine(const SfWipe::Strip& s, bool rows, int32_t w, int32_t h, int32_t* line) {
    const RECT& r = s.source;
    // Draw blits a joined run to the place it is taken from, so a shifted strip cannot take part.
    if (s.x != r.left || s.y != r.top) return false;
    if (rows ? (r.left != 0 || r.right != w || r.bottom != r.top + 1)
             : (r.top != 0 || r.bottom != h || r.right != r.left + 1))
        return false;
    *line = rows ? r.top : r.left;
    return *line >= 0 && *line < (rows ? h : w);
}

}  // namespace

void SfWipe::FindLines(int32_t w, int32_t h) {
    m_lines = false;
    m_firstLine = 0;
    while (m_firstLine < m_strips.size()) {
        const RECT& r = m_strips[m_firstLine].source;
        // In a picture one pixel wide or high the whole-picture strip passes as a line too; the
        // checks below then fail and Draw goes strip by strip.
        if (r.right - r.left == 1 || r.bottom - r.top == 1) break;
        ++m_firstLine;
    }
    if (m_firstLine == m_strips.size()) return;
    for (const bool rows : {false, true}) {
        const int32_t n = rows ? h : w;
        std::vector<bool> seen(static_cast<size_t>(n > 0 ? n : 0), false);
        bool ok = n > 0;
        for (size_t i = m_firstLine; ok && i < m_strips.size(); ++i) {
            int32_t line = 0;
            ok = IsLine(m_strips[i], rows, w, h, &line) && !seen[static_cast<size_t>(line)];
            if (ok) seen[static_cast<size_t>(line)] = true;
        }
        if (ok) {
            m_lines = true;
            m_lineRows = rows;
            m_lineCount = n;
            m_lineOpacity.assign(static_cast<size_t>(n), 0);
            return;
        }
    }
}

void SfWipe::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    const int32_t e = static_cast<int32_t>(m_elapsed);
    for (Strip& s : m_strips) {
        // Testing t >= d first keeps a span of zero length away from the division. For a span of
        // 20 to 120 at 70, p is 0.5 and the opacity 127.
        const int32_t t = e - s.start, d = s.end - s.start;
        if (t >= d)
            s.opacity = s.endOpacity;
        else if (t < 0)
            s.opacity = s.startOpacity;
        else {
            const float p = static_cast<float>(t) / static_cast<float>(d);
            s.opacity = static_cast<uint8_t>((1.0f - p) * s.startOpacity + p * s.endOpacity);
        }
        s.curX = s.x, s.curY = s.y;
    }
}

void SfWipe::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (DrawEnds(dest, clip, current)) return;
    dest->Blt(m_old.Get(), 0, 0, 255, nullptr, nullptr, clip, 0);
    // Strips before m_firstLine are drawn singly; without m_lines that is all of them.
    const size_t single = m_lines ? m_firstLine : m_strips.size();
    for (size_t i = 0; i < single; ++i) {
        const Strip& s = m_strips[i];
        if (s.opacity) dest->Blt(current, s.curX, s.curY, s.opacity, &s.source, nullptr, clip, 0);
    }
    if (!m_lines) return;
    // The lines cover each line once, so their order does not matter: a run of
    // neighbouring lines of one opacity is one blit of the same pixels.
    std::fill(m_lineOpacity.begin(), m_lineOpacity.end(), uint8_t(0));
    for (size_t i = m_firstLine; i < m_strips.size(); ++i) {
        const Strip& s = m_strips[i];
        // Strips are stored in order of time, this table by position in the picture, which is what
        // makes neighbours visible.
        m_lineOpacity[static_cast<size_t>(m_lineRows ? s.source.top : s.source.left)] = s.opacity;
    }
    const RECT whole = m_strips[m_firstLine].source;
    for (int32_t i = 0; i < m_lineCount;) {
        const uint8_t o = m_lineOpacity[static_cast<size_t>(i)];
        int32_t j = i + 1;
        while (j < m_lineCount && m_lineOpacity[static_cast<size_t>(j)] == o) ++j;
        if (o) {
            const RECT r = m_lineRows ? RECT{whole.left, i, whole.right, j} : RECT{i, whole.top, j, whole.bottom};
            dest->Blt(current, r.left, r.top, o, &r, nullptr, clip, 0);
        }
        i = j;
    }
}
