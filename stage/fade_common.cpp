#include "stage/fade_common.h"

#include <cmath>
#include <cstring>

#include "core/diagnostics.h"

namespace fade {

float EaseWeight(int32_t type, int32_t duration, int32_t time) {
    if (time >= duration) return 1.0f;
    if (time < 0) return 0.0f;
    const float t = static_cast<float>(time), d = static_cast<float>(duration);
    const float p = t / d;
    switch (type) {
        case 0: return p;
        case 1: return 1.0f - (1.0f / (d * d)) * (t - d) * (t - d);
        case 2: return static_cast<float>(std::sin(static_cast<double>(static_cast<float>(p * 3.141592 * 0.5))));
        case 3: return 1.0f - static_cast<float>(std::cos(static_cast<double>(static_cast<float>(p * 3.141592 * 0.5))));
        case 4: {
            const float a = static_cast<float>(3.141592 - p * 3.141592);
            return (static_cast<float>(std::cos(static_cast<double>(a))) + 1.0f) * 0.5f;
        }
        default: return 0.0f;
    }
}

int32_t Ease(int32_t type, int32_t duration, int32_t time, int32_t from, int32_t to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time < 0) return from;
    if (type < 0 || type > 4) return from;
    const float k = EaseWeight(type, duration, time);
    return static_cast<int32_t>((1.0f - k) * static_cast<float>(from) + k * static_cast<float>(to));
}

bool SameSize(IQBg* a, IQBg* b) {
    if (!a || !b || !a->GetPixels() || !b->GetPixels()) return false;
    const SIZE* sa = a->GetSizePtr();
    const SIZE* sb = b->GetSizePtr();
    return sa->cx == sb->cx && sa->cy == sb->cy;
}

bool SameSize(IQBg* a, IQBg* b, IQBg* c) { return SameSize(a, b) && SameSize(a, c); }

void CopyScene(IQBg* dest, IQBg* src, const RECT* clip) {
    if (!dest || !src || !dest->GetPixels() || !src->GetPixels()) return;
    const SIZE* ds = dest->GetSizePtr();
    const SIZE* ss = src->GetSizePtr();
    RECT r{0, 0, ds->cx < ss->cx ? ds->cx : ss->cx, ds->cy < ss->cy ? ds->cy : ss->cy};
    if (clip) {
        if (clip->left > r.left) r.left = clip->left;
        if (clip->top > r.top) r.top = clip->top;
        if (clip->right < r.right) r.right = clip->right;
        if (clip->bottom < r.bottom) r.bottom = clip->bottom;
    }
    if (r.right <= r.left || r.bottom <= r.top) return;
    const int32_t dp = dest->GetPitch() / 4, sp = src->GetPitch() / 4;
    uint32_t* d = dest->GetPixels();
    const uint32_t* s = src->GetPixels();
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(d + static_cast<size_t>(y) * dp + r.left, s + static_cast<size_t>(y) * sp + r.left,
                    static_cast<size_t>(r.right - r.left) * 4);
}

}  // namespace fade

bool FaderPluginBase::DrawEnds(IQBg* dest, const RECT* clip, IQBg* current) {
    const bool mixable = fade::SameSize(dest, m_old.Get(), current);
    if (AtEnd() || (!mixable && current && fade::SameSize(dest, current))) {
        if (!mixable && !AtEnd()) ReportMisuse("the old scene is missing or has another size");
        fade::CopyScene(dest, current, clip);
        return true;
    }
    if (!mixable) {
        ReportMisuse("the new scene is missing or has another size");
        fade::CopyScene(dest, m_old.Get(), clip);
        return true;
    }
    if (AtStart() || !m_updated) {
        fade::CopyScene(dest, m_old.Get(), clip);
        return true;
    }
    return false;
}

void FaderPluginBase::ReportMisuse(const char* what) {
    if (m_reported) return;
    m_reported = true;
    QLibSystemLog().Printf("scene fade: %s; the fade shows a whole scene", what);
}
