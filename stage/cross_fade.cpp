/*
 * Blends the kept old scene into the current one, either at one level for the whole picture or
 * with a weight per pixel looked up through a rule map. SetOldScene comes first: it keeps the old
 * scene and brings the rule to that scene's size. Update then turns the elapsed time into a level
 * running from 255 down to 0 and rebuilds the weight table when that level changes. Draw picks the
 * rule path or the plain one. Weights give the old scene's share, and 0x7f80 (255 * 128) is the
 * full share.
 */
#include "stage/cross_fade.h"

#include <algorithm>
#include <cstring>

#include "core/interface_mng.h"
#include "stage/fade_mix.h"

namespace {

ref_ptr<IQAlphaMap> NewAlphaMap() {
    ref_ptr<IQAlphaMap> out;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<IUnknown> made;
        mng->CreateInstance(QLibAlphaMap::CLSID, made.OutPtr());
        if (auto* map = dynamic_cast<IQAlphaMap*>(made.Get())) out.Reset(map);
    }
    return out;
}

// clip cut to the picture; false when nothing remains.
bool ClipTo(IQBg* dest, const RECT* clip, RECT* out) {
    const SIZE* s = dest->GetSizePtr();
    // A null clip leaves the whole picture. The clip can only move edges inwards: on a 640 wide
    // picture, -10 to 700 becomes 0 to 640.
    RECT r{0, 0, s->cx, s->cy};
    if (clip) {
        r.left = std::max(r.left, clip->left);
        r.top = std::max(r.top, clip->top);
        r.right = std::min(r.right, clip->right);
        r.bottom = std::min(r.bottom, clip->bottom);
    }
    *out = r;
    return r.right > r.left && r.bottom > r.top;
}

}  // namespace

SfCrossFade::SfCrossFade(int32_t curve) : m_curve(curve) {}

SfCrossFade::SfCrossFade(IQAlphaMap* rule, uint8_t softness, bool invert, int32_t curve)
    : m_curve(curve), m_sourceRule(rule), m_softness(softness ? softness : 1), m_invert(invert) {}

SfCrossFade::SfCrossFade(IQBg* picture, uint8_t softness, bool invert, int32_t curve)
    : m_curve(curve), m_softness(softness ? softness : 1), m_invert(invert) {
    // Without a map m_sourceRule stays empty, SetOldScene prepares no rule and the fade runs
    // plain.
    m_sourceRule = NewAlphaMap();
    if (m_sourceRule && picture) m_sourceRule->BuildFromBg(picture);
}

void SfCrossFade::SetOldScene(uint32_t, IQBg* oldScene) {
    ref_ptr<IQBg> keep(oldScene);
    m_old = keep;
    if (!m_sourceRule) return;
    const SIZE* rs = m_sourceRule->GetSize();
    int32_t w = 0, h = 0;
    if (oldScene) oldScene->GetSize(&w, &h);
    if (!m_sourceRule->GetBits() || rs->cx <= 0 || rs->cy <= 0) {
        // An empty rule cannot be tiled: the fade runs as a plain cross fade.
        ReportMisuse("ルール画像が空です");
        m_rule.Release();
    } else if (rs->cx == w && rs->cy == h) {
        m_rule = m_sourceRule;
    } else if (w > 0 && h > 0) {
        m_rule = NewAlphaMap();
        if (m_rule && QLibSucceeded(m_rule->Create(w, h)) && m_rule->GetBits()) {
            const uint8_t* src = m_sourceRule->GetBits();
            const int32_t sp = m_sourceRule->GetPitch(), dp = m_rule->GetPitch();
            uint8_t* dst = m_rule->GetBits();
            // The rule repeats from the top left corner: with a rule 256 wide, column 300 reads
            // column 44.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) dst[y * dp + x] = src[(y % rs->cy) * sp + x % rs->cx];
        } else {
            m_rule.Release();
        }
    }
    // The rule is prepared once: a later call finds no source, returns early and keeps the m_rule
    // made here.
    m_sourceRule.Release();
    if (m_invert && m_rule && m_rule->GetBits()) {
        const SIZE* s = m_rule->GetSize();
        uint8_t* bits = m_rule->GetBits();
        const int32_t pitch = m_rule->GetPitch();
        for (int32_t y = 0; y < s->cy; ++y)
            for (int32_t x = 0; x < s->cx; ++x) bits[y * pitch + x] = static_cast<uint8_t>(255 - bits[y * pitch + x]);
    }
}

// Rule values below start keep the old scene, values from end up show the new one, and the r
// values between ramp down. Level 127 with softness 64 gives start (128 * 319 >> 8) - 64 = 95 and
// end 159. As the level falls, high rule values switch first.
void SfCrossFade::BuildTable(uint16_t table[256], uint8_t level, uint8_t softness) {
    const int32_t r = softness ? softness : 1;
    const int32_t L = level;
    const int32_t step = 0xff00 / r;
    int32_t start = (((L + 1) * (r + 255)) >> 8) - r;
    const int32_t end = std::min(start + r, 256);
    int32_t value = 0xff00;
    // Where the ramp begins below index 0, its unseen steps are taken off beforehand. Level 0 with
    // softness 64 starts at -63, so value begins at 1020 and entry 0 already drops to 0.
    if (start < 0) {
        value = 0xff00 + step * start;
        start = 0;
    }
    int32_t i = 0;
    for (; i < start && i < 256; ++i) table[i] = 0x7f80;
    for (; i < end; ++i) {
        value -= step;
        table[i] = static_cast<uint16_t>((value >> 8) << 7);
    }
    for (; i < 256; ++i) table[i] = 0;
}

void SfCrossFade::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    const int32_t level = Ease(m_curve, static_cast<int32_t>(total), static_cast<int32_t>(m_elapsed), 255, 0);
    // A first level of 0 also returns here, which holds because the zeroed table is what
    // BuildTable gives for level 0.
    if (level == m_level) return;
    m_level = static_cast<uint8_t>(level);
    if (!m_rule) return;
    BuildTable(m_table, m_level, m_softness);
}

void SfCrossFade::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (DrawEnds(dest, clip, current)) return;
    // DrawRule indexes the rule with the target's coordinates, so a rule of another size must not
    // reach it.
    if (m_rule && m_rule->GetSize()->cx == dest->GetSizePtr()->cx && m_rule->GetSize()->cy == dest->GetSizePtr()->cy)
        DrawRule(dest, clip, current);
    else
        DrawPlain(dest, clip, current);
}

void SfCrossFade::DrawPlain(IQBg* dest, const RECT* clip, IQBg* current) {
    RECT r;
    if (!fade::SameSize(dest, m_old.Get(), current) || !ClipTo(dest, clip, &r)) return;
    const int32_t w = m_level * 128;
    const int32_t dp = dest->GetPitch() / 4, op = m_old->GetPitch() / 4, cp = current->GetPitch() / 4;
    uint32_t* d = dest->GetPixels();
    const uint32_t* o = m_old->GetPixels();
    const uint32_t* c = current->GetPixels();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* dr = d + static_cast<size_t>(y) * dp;
        const uint32_t* orow = o + static_cast<size_t>(y) * op;
        const uint32_t* crow = c + static_cast<size_t>(y) * cp;
        if (w >= 0x7f80)
            std::memcpy(dr + r.left, orow + r.left, static_cast<size_t>(r.right - r.left) * 4);
        else
            fade::MixRow(dr + r.left, orow + r.left, crow + r.left, r.right - r.left, [w](int32_t) { return w; });
    }
}

void SfCrossFade::DrawRule(IQBg* dest, const RECT* clip, IQBg* current) {
    RECT r;
    if (!fade::SameSize(dest, m_old.Get(), current) || !m_rule || !ClipTo(dest, clip, &r)) return;
    const int32_t dp = dest->GetPitch() / 4, op = m_old->GetPitch() / 4, cp = current->GetPitch() / 4;
    const int32_t rp = m_rule->GetPitch();
    uint32_t* d = dest->GetPixels();
    const uint32_t* o = m_old->GetPixels();
    const uint32_t* c = current->GetPixels();
    const uint8_t* rule = m_rule->GetBits();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* dr = d + static_cast<size_t>(y) * dp;
        const uint32_t* orow = o + static_cast<size_t>(y) * op;
        const uint32_t* crow = c + static_cast<size_t>(y) * cp;
        const uint8_t* rrow = rule + static_cast<size_t>(y) * rp;
        // Moved to the clip's left edge like the three pixel rows, so one x addresses the same
        // column in all of them.
        const uint8_t* rr = rrow + r.left;
        const uint16_t* table = m_table;
        fade::MixRow(dr + r.left, orow + r.left, crow + r.left, r.right - r.left,
                     [rr, table](int32_t x) { return static_cast<int32_t>(table[rr[x]]); });
    }
}
