/*
 * Gives scene fades their copying, clipping and end-frame decisions. A fade plug-in calls DrawEnds
 * first and mixes the pictures itself only when that returns false, at which point the destination
 * and both scenes are known to have storage of one size. Track must have stored the progress
 * before any mixing can start.
 */
#include "stage/fade_common.h"

#include <cmath>
#include <cstring>

#include "core/diagnostics.h"

namespace fade {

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
    // The area is cut to the smaller of both pictures and then to the clip. With dest 800x600, src
    // 640x480 and clip (600, 400, 800, 600), the result is (600, 400, 640, 480).
    RECT r{0, 0, ds->cx < ss->cx ? ds->cx : ss->cx, ds->cy < ss->cy ? ds->cy : ss->cy};
    if (clip) {
        if (clip->left > r.left) r.left = clip->left;
        if (clip->top > r.top) r.top = clip->top;
        if (clip->right < r.right) r.right = clip->right;
        if (clip->bottom < r.bottom) r.bottom = clip->bottom;
    }
    if (r.right <= r.left || r.bottom <= r.top) return;
    // The pitch is in bytes and is divided by 4 to count pixels. Rows are copied one by one
    // because the two pitches may differ.
    const int32_t dp = dest->GetPitch() / 4, sp = src->GetPitch() / 4;
    uint32_t* d = dest->GetPixels();
    const uint32_t* s = src->GetPixels();
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(d + static_cast<size_t>(y) * dp + r.left, s + static_cast<size_t>(y) * sp + r.left,
                    static_cast<size_t>(r.right - r.left) * 4);
}

RECT DrawArea(IQBg* dest, const RECT* clip) {
    RECT r{0, 0, 0, 0};
    if (!dest) return r;
    r.right = dest->GetSizePtr()->cx;
    r.bottom = dest->GetSizePtr()->cy;
    if (clip) {
        if (clip->left > r.left) r.left = clip->left;
        if (clip->top > r.top) r.top = clip->top;
        if (clip->right < r.right) r.right = clip->right;
        if (clip->bottom < r.bottom) r.bottom = clip->bottom;
    }
    // An area turned inside out becomes all zeros, so ForEachBand makes no call for it.
    if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
    return r;
}

}  // namespace fade

bool FaderPluginBase::DrawEnds(IQBg* dest, const RECT* clip, IQBg* current) {
    const bool mixable = fade::SameSize(dest, m_old.Get(), current);
    // The end is tested first because the last frame needs no old scene. A total of 0 counts as
    // the end at once.
    if (AtEnd() || (!mixable && current && fade::SameSize(dest, current))) {
        if (!mixable && !AtEnd()) ReportMisuse("前の場面がないか、大きさが違います");
        fade::CopyScene(dest, current, clip);
        return true;
    }
    if (!mixable) {
        ReportMisuse("新しい場面がないか、大きさが違います");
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
    // Drawing can meet the same problem on every frame, so the first message silences all later
    // ones, even those with other text.
    if (m_reported) return;
    m_reported = true;
    QLibSystemLog().Printf("場面の切り替え: %s。切り替えは場面全体で行います。", what);
}
