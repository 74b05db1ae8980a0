/*
 * Draws glyphs with shadows, edge, colours and blur as a registered FontSetting asks, and caches
 * the finished pictures. GetFont finds the setting by its id and looks in the cache under a key
 * made of the setting's number and the character code. On a miss MakeGlyph fetches the plain glyph
 * from the font, DecorateGlyph paints the layers into a larger picture, and the result is cached
 * before it is handed out. GetDecorationMargins decides how much larger that picture is, so its
 * sums and the drawing positions in DecorateGlyph must change together. The setting numbers tie
 * m_settings to the cache: a changed setting takes a new number.
 */
#include "sprite/font_maker.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/gradient.h"
#include "platform/glyphs.h"

namespace {

// Extents a decoration may ask for. Markup comes from data files: larger values are
// cut here so that a picture and its mask stay of a sane size.
constexpr int32_t kMaxEdge = 64;
constexpr int32_t kMaxOffset = 256;
constexpr int32_t kMaxBlur = 64;
// Height at which the installed faces are measured for the font list.
constexpr int32_t kListHeight = 16;

// Without the Edge flag the extent is 0, whatever edgeSize says, so a shadow then has the plain
// shape of the glyph.
int32_t EdgeOf(const FontSetting& s) { return (s.flags & FontLayer::Edge) ? std::clamp(s.edgeSize, 0, kMaxEdge) : 0; }
int32_t Offset(int32_t v) { return std::clamp(v, -kMaxOffset, kMaxOffset); }
int32_t BlurExtent(int32_t v) { return std::clamp(v, 0, kMaxBlur); }

// Colours of a layer: the second end is the first unless its gradient bit is set.
void LayerColours(const FontSetting& s, uint32_t gradientBit, const FontColor& c1, const FontColor& c2, uint32_t* a,
                  uint32_t* b) {
    *a = c1.Pixel();
    *b = (s.flags & gradientBit) ? c2.Pixel() : *a;
}

// G's alpha spread over a (2s + 1) square, placed at (s, s) in a buffer of
// (w + 2s) x (h + 2s).
std::vector<uint8_t> BuildMask(IQBg* glyph, int32_t w, int32_t h, int32_t s) {
    // The mask is larger than the glyph by s on each side, because a glyph pixel at the border
    // spreads that far out.
    const int32_t mw = w + 2 * s, mh = h + 2 * s;
    std::vector<uint8_t> mask(size_t(mw) * size_t(mh), 0);
    uint32_t** rows = glyph->GetRows();
    if (!rows) return mask;
    const bool hasAlpha = glyph->HasAlpha();
    auto alphaAt = [&](int32_t x, int32_t y) -> int32_t { return hasAlpha ? int32_t(rows[y][x] >> 24) : 255; };
    // A shortcut: with s = 0 the loops below would visit just one glyph pixel for each mask pixel
    // and give the same bytes.
    if (s == 0) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) mask[size_t(y) * size_t(mw) + size_t(x)] = uint8_t(alphaAt(x, y));
        return mask;
    }
    for (int32_t y = 0; y < mh; ++y) {
        for (int32_t x = 0; x < mw; ++x) {
            int32_t m = 0;
            // Glyph pixel gx covers mask columns gx to gx + 2s, so mask column x gathers the glyph
            // columns x - 2s to x, cut to the glyph. The cost grows with the square of the edge:
            // at the limit of 64 up to 129 x 129 = 16,641 pixels are read for one mask byte.
            for (int32_t gy = std::max(y - 2 * s, 0); gy <= std::min(y, h - 1); ++gy)
                for (int32_t gx = std::max(x - 2 * s, 0); gx <= std::min(x, w - 1); ++gx) {
                    const int32_t a = alphaAt(gx, gy);
                    // Lays the alphas over one another instead of adding them, so the sum stays
                    // within 255: two pixels of 128 give 128 + (127 * 128 >> 8) = 191.
                    m = a + (((255 - a) * m) >> 8);
                }
            mask[size_t(y) * size_t(mw) + size_t(x)] = uint8_t(std::min(m, 255));
        }
    }
    return mask;
}

// No bounds check: x and y must lie inside the picture, which the margins ensure for the callers
// here.
uint32_t* PixelAt(IQBg* bg, int32_t x, int32_t y) { return bg->GetRows()[y] + x; }

}  // namespace

// Returns how far the decoration reaches beyond the glyph on each side. Each layer can only widen
// a margin; the blur is added at the end because it spreads all that was drawn before.
FontMargins GetDecorationMargins(const FontSetting& setting, bool withBlur) {
    const int32_t s = EdgeOf(setting);
    FontMargins m;
    if (setting.flags & FontLayer::Shadow) {
        // This shadow is drawn from the mask, so it reaches s further than its offset. With s = 2
        // and dx = 3 it needs max(2 - 3, 0) = 0 on the left and 5 on the right; the edge below
        // then raises the left margin to 2.
        const int32_t dx = Offset(setting.shadowX), dy = Offset(setting.shadowY);
        m.left = std::max(s - dx, 0);
        m.top = std::max(s - dy, 0);
        m.right = std::max(s + dx, 0);
        m.bottom = std::max(s + dy, 0);
    }
    if (setting.flags & FontLayer::Shadow2) {
        // The second shadow is drawn from the glyph itself, without the spread, so only its offset
        // counts.
        const int32_t dx = Offset(setting.shadow2X), dy = Offset(setting.shadow2Y);
        m.left = std::max(m.left, -dx);
        m.top = std::max(m.top, -dy);
        m.right = std::max(m.right, dx);
        m.bottom = std::max(m.bottom, dy);
    }
    m.left = std::max(m.left, s);
    m.top = std::max(m.top, s);
    m.right = std::max(m.right, s);
    m.bottom = std::max(m.bottom, s);
    if (withBlur && (setting.flags & FontLayer::Blur)) {
        const int32_t bx = BlurExtent(setting.blurX), by = BlurExtent(setting.blurY);
        m.left += bx;
        m.right += bx;
        m.top += by;
        m.bottom += by;
    }
    return m;
}

HRESULT QLibFontMakerCashData::Set(IQBg* picture, const RECT& rect, const GlyphMetrics& metrics) {
    m_picture.Reset(picture);
    m_rect = rect;
    m_metrics = metrics;
    return QLIB_S_OK;
}

HRESULT QLibFontMakerCashData::Get(IQBg** picture, RECT* rect, GlyphMetrics* metrics) {
    // Hands out the stored picture itself, not a copy: a caller that paints on it changes the
    // cached glyph for later callers.
    HandOutRef(m_picture, picture);
    if (rect) *rect = m_rect;
    if (metrics) *metrics = m_metrics;
    return QLIB_S_OK;
}

QLibFontMaker::QLibFontMaker() {
    if (QLibGetInterfaceMng()) CreateObject(QLibIfCash2::CLSID, m_cache);
    if (!m_cache) m_cache = MakeRef<QLibIfCash2>();
    if (!m_cache)
        QLibErrorChannel().Printf("QLibFontMaker::QLibFontMaker　インターフェイスキャッシュの構築失敗");
    else
        m_cache->SetLimit(kDefaultCacheLimit);
    m_configNode = MakeRef<QLibCDBNode>();
}

QLibFontMaker::~QLibFontMaker() = default;

// Numbers have 16 bits because they share a 32-bit cache key with the character code.
uint16_t QLibFontMaker::TakeNumber() {
    if (m_nextNumber > 0xFFFF) {
        // The numbers ran out: no cached glyph may meet a setting that takes an old
        // number, so the cache is emptied and the live settings are numbered afresh.
        ClearCache();
        m_nextNumber = 0;
        for (auto& [id, entry] : m_settings) entry.number = uint16_t(m_nextNumber++);
    }
    return uint16_t(m_nextNumber++);
}

HRESULT QLibFontMaker::RegisterSetting(const GUID& id, IQFont* font, const FontSetting& setting) {
    // An id that is registered again also takes a new number, so glyphs cached under its former
    // setting are no longer found.
    const uint16_t number = TakeNumber();
    Entry& entry = m_settings[QLibGUID(id)];
    entry.number = number;
    entry.setting = setting;
    entry.font.Reset(font);
    return QLIB_S_OK;
}

HRESULT QLibFontMaker::RemoveSetting(const GUID& id) {
    // Cached glyphs of the setting may stay in the cache, but its number is not given out again
    // before TakeNumber has emptied the cache.
    m_settings.erase(QLibGUID(id));
    return QLIB_S_OK;
}

HRESULT QLibFontMaker::GetSetting(const GUID& id, IQFont** font, FontSetting* setting) {
    auto it = m_settings.find(QLibGUID(id));
    if (it == m_settings.end()) return QLIB_E_FAIL;
    if (setting) *setting = it->second.setting;
    HandOutRef(it->second.font, font);
    return QLIB_S_OK;
}

// Returns -1 for an unknown id. The number is no lasting handle: it changes when the id is
// registered again and when TakeNumber renumbers the settings.
int32_t QLibFontMaker::GetSettingNumber(const GUID& id) {
    auto it = m_settings.find(QLibGUID(id));
    return it == m_settings.end() ? -1 : it->second.number;
}

void QLibFontMaker::ClearCache() {
    if (!m_cache) return;
    // Emptying the cache also zeroes its limit: the maker's limit stays.
    const uint32_t limit = m_cache->GetLimit();
    m_cache->Flush();
    m_cache->SetLimit(limit);
}

void QLibFontMaker::SetCacheLimit(uint32_t limit) {
    if (m_cache) m_cache->SetLimit(limit);
}

uint32_t QLibFontMaker::GetCacheLimit() { return m_cache ? m_cache->GetLimit() : 0; }

// The rect is the place of the undecorated glyph inside the decorated picture, not the picture's
// extent: margins of 2 around a 24 x 24 glyph give (2, 2, 26, 26).
HRESULT QLibFontMaker::GetDecoratedRect(const SIZE& size, const FontSetting& setting, RECT* rect) {
    if (!rect) return QLIB_S_OK;
    const FontMargins m = GetDecorationMargins(setting, true);
    *rect = RECT{m.left, m.top, m.left + size.cx, m.top + size.cy};
    return QLIB_S_OK;
}

HRESULT QLibFontMaker::MakeGlyph(uint16_t code, IQFont* font, const FontSetting& setting, IQBg** picture, RECT* rect,
                                 GlyphMetrics* metrics) {
    if (!font) return QLIB_E_FAIL;
    GlyphMetrics m;
    // Without a picture to fill, the glyph is only measured and nothing is drawn. The rect then
    // comes from advance x cellHeight, while DecorateGlyph goes by the size of the glyph picture.
    if (!picture) {
        if (QLibFailed(font->GetChar(code, nullptr, &m))) return QLIB_E_FAIL;
        GetDecoratedRect(SIZE{m.advance, m.cellHeight}, setting, rect);
        if (metrics) *metrics = m;
        return QLIB_S_OK;
    }
    IQBg* raw = nullptr;
    if (QLibFailed(font->GetChar(code, &raw, &m))) return QLIB_E_FAIL;
    ref_ptr<IQBg> glyph = AdoptRef(raw);
    if (!glyph) return QLIB_E_FAIL;
    HRESULT r = DecorateGlyph(glyph.Get(), setting, picture, rect);
    if (QLibFailed(r)) return r;
    if (metrics) *metrics = m;
    return QLIB_S_OK;
}

HRESULT QLibFontMaker::GetFont(uint16_t code, const GUID& id, IQBg** picture, RECT* rect, GlyphMetrics* metrics) {
    auto it = m_settings.find(QLibGUID(id));
    if (it == m_settings.end() || !it->second.font) return QLIB_E_FAIL;
    const Entry& entry = it->second;
    // The number fills the low half and the code the high half: number 5 and code 0x82A0 give
    // 0x82A00005.
    const uint32_t key = uint32_t(entry.number) | uint32_t(code) << 16;
    if (m_cache) {
        IUnknown* found = nullptr;
        if (QLibSucceeded(m_cache->Lookup(key, &found)) && found) {
            // The cast is unchecked, so nothing but IQFontMakerCashData objects may be registered
            // in m_cache.
            ref_ptr<IQFontMakerCashData> data = AdoptRef(static_cast<IQFontMakerCashData*>(found));
            return data->Get(picture, rect, metrics);
        }
    }
    // A request for measures alone is answered from the cache when possible, but on a miss it adds
    // nothing to it.
    if (!picture) return MakeGlyph(code, entry.font.Get(), entry.setting, nullptr, rect, metrics);
    IQBg* raw = nullptr;
    RECT r{};
    GlyphMetrics m;
    HRESULT result = MakeGlyph(code, entry.font.Get(), entry.setting, &raw, &r, &m);
    ref_ptr<IQBg> made = AdoptRef(raw);
    if (QLibFailed(result)) return result;
    auto data = MakeRef<QLibFontMakerCashData>();
    data->Set(made.Get(), r, m);
    // The out parameters are filled only after the glyph has been registered; when that fails, the
    // caller gets E_FAIL and no picture.
    if (!m_cache || QLibFailed(m_cache->Register(key, data.Get(), 1, 5))) {
        QLibErrorChannel().Printf("QLibFontMaker::GetFont キャッシュ登録エラー");
        return QLIB_E_FAIL;
    }
    HandOutRef(made, picture);
    if (rect) *rect = r;
    if (metrics) *metrics = m;
    return QLIB_S_OK;
}

HRESULT QLibFontMaker::DecorateGlyph(IQBg* glyph, const FontSetting& setting, IQBg** picture, RECT* rect) {
    if (!glyph || !picture) return QLIB_E_FAIL;
    int32_t w = 0, h = 0;
    glyph->GetSize(&w, &h);
    // A glyph without pixel storage counts as 0 x 0. With an edge of 2 it still gives a blank 4 x
    // 4 picture made of margins alone.
    if (!glyph->GetRows()) w = h = 0;
    const int32_t s = EdgeOf(setting);
    const FontMargins m = GetDecorationMargins(setting, true);
    const int32_t pw = m.left + w + m.right, ph = m.top + h + m.bottom;
    ref_ptr<IQBg> out;
    if (pw > 0 && ph > 0)
        out = CreateBg(pw, ph, true, false);
    else
        out = MakeRef<QLibBg>();  // an empty glyph makes an empty picture
    if (!out) return QLIB_E_FAIL;
    if (pw > 0 && ph > 0 && w > 0 && h > 0) {
        const int32_t pitch = out->GetPitch();
        // Shadow and edge share one mask, so it is built once, and only when one of them is set.
        const bool needMask = setting.flags & (FontLayer::Shadow | FontLayer::Edge);
        std::vector<uint8_t> mask;
        if (needMask) mask = BuildMask(glyph, w, h, s);
        const int32_t mw = w + 2 * s, mh = h + 2 * s;
        uint32_t a = 0, b = 0;
        // Reads a and b by reference, so LayerColours must have set them for the layer before each
        // call. A glyph without alpha is painted as a full w x h box.
        auto throughGlyph = [&](int32_t x, int32_t y) {
            if (glyph->HasAlpha())
                GradientOverMask32Pitch(PixelAt(out.Get(), x, y), pitch, glyph->GetRows()[0], glyph->GetPitch(), w, h,
                                        a, b);
            else
                GradientOver(PixelAt(out.Get(), x, y), pitch, w, h, a, b);
        };
        // The layers are painted from back to front: shadow, second shadow, edge, plain glyph,
        // text. Another order would let a shadow cover the text.
        if (setting.flags & FontLayer::Shadow) {
            LayerColours(setting, FontLayer::ShadowGradient, setting.shadowColor, setting.shadowColor2, &a, &b);
            // The mask already holds a border of s, hence the - s: its corner then lands at or
            // right of column 0, as the left margin is at least s - dx.
            GradientOverMask8(
                PixelAt(out.Get(), m.left - s + Offset(setting.shadowX), m.top - s + Offset(setting.shadowY)), pitch,
                mask.data(), mw, mh, a, b);
        }
        if (setting.flags & FontLayer::Shadow2) {
            LayerColours(setting, FontLayer::Shadow2Gradient, setting.shadow2Color, setting.shadow2Color2, &a, &b);
            throughGlyph(m.left + Offset(setting.shadow2X), m.top + Offset(setting.shadow2Y));
        }
        if (setting.flags & FontLayer::Edge) {
            LayerColours(setting, FontLayer::EdgeGradient, setting.edgeColor, setting.edgeColor2, &a, &b);
            GradientOverMask8(PixelAt(out.Get(), m.left - s, m.top - s), pitch, mask.data(), mw, mh, a, b);
        }
        // Copies the glyph with its own colours, whereas the text layer below paints the setting's
        // colours through its alpha. Both flags may be set together.
        if (setting.flags & FontLayer::PlainGlyph) out->Blt(glyph, m.left, m.top, 255, nullptr, nullptr, nullptr, 0);
        if (setting.flags & FontLayer::Text) {
            LayerColours(setting, FontLayer::TextGradient, setting.textColor, setting.textColor2, &a, &b);
            throughGlyph(m.left, m.top);
        }
    }
    // Runs after all layers, so shadows, edge and text are blurred together as one picture.
    if ((setting.flags & FontLayer::Blur) && pw > 0 && ph > 0) {
        const int32_t bx = BlurExtent(setting.blurX), by = BlurExtent(setting.blurY);
        if (bx < 2 && by < 2) {
            out->Blur(bx, by, bx, by, nullptr);
        } else {
            // Two passes whose extents add up to the full one, which is what the margins reserved:
            // bx = 5 is done as 2 and then 3. Extents below 2 cannot be split and take the single
            // pass above.
            out->Blur(bx / 2, by / 2, bx / 2, by / 2, nullptr);
            out->Blur(bx - bx / 2, by - by / 2, bx - bx / 2, by - by / 2, nullptr);
        }
    }
    HandOutRef(out, picture);
    if (rect) *rect = RECT{m.left, m.top, m.left + w, m.top + h};
    return QLIB_S_OK;
}

IQCDBNode* QLibFontMaker::GetConfigNode() {
    // The flag is set before listing, so the fonts are enumerated once, at the first request;
    // faces installed later do not show up.
    if (!m_fontsListed) {
        m_fontsListed = true;
        ListFonts();
    }
    return m_configNode.Get();
}

void QLibFontMaker::ListFonts() {
    if (!m_configNode) return;
    for (const platform::GlyphFamily& family : platform::ListJapaneseFamilies(kListHeight)) {
        // The name becomes one level of the node path, so a name with a separator in it would
        // split into several levels.
        if (family.cp932Name.find_first_of("/\\") != std::string::npos) continue;
        const std::string base = "fontlist/" + family.cp932Name + "/";
        auto set = [&](const char* item, int32_t value) {
            if (IQCDBDataLong* d = m_configNode->CreateLong((base + item).c_str())) d->Set(value);
        };
        set("isfixed", family.fixedPitch ? 1 : 0);
        set("height", family.metrics.height);
        set("width_ave", family.metrics.aveCharWidth);
        set("width_max", family.metrics.maxCharWidth);
    }
}

ref_ptr<IQFontMaker> GetFontMaker() {
    ref_ptr<IQFontMaker> maker;
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return maker;
    // The general id is tried first, then the text id; the result is null when neither has a maker
    // or there is no interface manager.
    if (QLibSucceeded(mng->GetInstance(IID_IQFontMaker, maker.OutPtr())) && maker) return maker;
    if (QLibSucceeded(mng->GetInstance(IID_IQFontMakerText, maker.OutPtr())) && maker) return maker;
    return ref_ptr<IQFontMaker>();
}

void RegisterFontMaker(IQFontMaker* maker) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return;
    // The same object goes under both ids, so either lookup in GetFontMaker leads to the same
    // settings and cache.
    mng->RegisterInstance(IID_IQFontMaker, maker);
    mng->RegisterInstance(IID_IQFontMakerText, maker);
}
