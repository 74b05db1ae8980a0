#include "stage/wipe.h"

#include "core/string_util.h"

namespace {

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
    if (width < 1) ReportMisuse("wipe edge width below 1");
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
    const float W = static_cast<float>(m_width);
    const float A = static_cast<float>(static_cast<uint32_t>(m_width) * total);
    auto add = [&](int32_t i, float D, bool row, int32_t line) {
        Strip s;
        s.start = static_cast<int32_t>(static_cast<float>(i) * D / W);
        s.end = static_cast<int32_t>(static_cast<float>(s.start) + D);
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
}

void SfWipe::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    const int32_t e = static_cast<int32_t>(m_elapsed);
    for (Strip& s : m_strips) {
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
    for (const Strip& s : m_strips)
        if (s.opacity) dest->Blt(current, s.curX, s.curY, s.opacity, &s.source, nullptr, clip, 0);
}
