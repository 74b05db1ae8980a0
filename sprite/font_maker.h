// IQFontMaker / QLibFontMaker: the registry of font settings and the factory of
// decorated glyphs.
//
// A font setting is a GUID naming a font (IQFont) with its decoration (FontSetting).
// Asked for a character under a setting, the maker takes the plain glyph from the
// font, paints the decoration layers (shadow, second shadow, edge, plain glyph, text)
// into a larger picture, blurs it when asked, and keeps the result in an LRU cache
// (1000 glyphs by default) keyed by the setting's number and the code. Every
// registration gives the setting a new number, so glyphs of a replaced setting are
// never served again; when the 16-bit numbers run out the cache is emptied and the
// live settings are numbered afresh.
//
// Rectangles handed out with a glyph give the place of the plain glyph inside the
// decorated picture: (L, T, L + w, T + h) with L and T the left and top margins.
// MakeGlyph and GetFont give the same rectangle whether or not a picture is asked for.
//
// The cache guards itself; everything else is used from one thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/guid.h"
#include "core/interface_guids.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/font.h"
#include "sprite/font_setting.h"
#include "storage/cdb_node.h"
#include "storage/object_cache.h"

// The second id under which the application registers its font maker: the one the
// text sprites look it up by.
constexpr GUID IID_IQFontMakerText = MakeGUID("{87CE150D-FBE8-49F6-B8FF-631B2A815D28}");

// Margins a decoration adds around a glyph.
struct FontMargins {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The margins of the edge and the shadows, plus the blur extents when withBlur.
FontMargins GetDecorationMargins(const FontSetting& setting, bool withBlur);

class IQFontMakerCashData : public IUnknown {
public:
    virtual HRESULT Set(IQBg* picture, const RECT& rect, const GlyphMetrics& metrics) = 0;
    virtual HRESULT Get(IQBg** picture, RECT* rect, GlyphMetrics* metrics) = 0;
};

class QLibFontMakerCashData : public QLibUnknown<IQFontMakerCashData> {
public:
    HRESULT Set(IQBg* picture, const RECT& rect, const GlyphMetrics& metrics) override;
    HRESULT Get(IQBg** picture, RECT* rect, GlyphMetrics* metrics) override;

private:
    ref_ptr<IQBg> m_picture;
    RECT m_rect{};
    GlyphMetrics m_metrics;
};

class IQFontMaker : public IUnknown {
public:
    static constexpr GUID IID = IID_IQFontMaker;

    // Creates or replaces the setting of id, under a new number. The font is held.
    virtual HRESULT RegisterSetting(const GUID& id, IQFont* font, const FontSetting& setting) = 0;
    virtual HRESULT RemoveSetting(const GUID& id) = 0;
    // E_FAIL when id is not registered. The font is handed out with a reference.
    virtual HRESULT GetSetting(const GUID& id, IQFont** font, FontSetting* setting) = 0;
    virtual void ClearCache() = 0;
    virtual void SetCacheLimit(uint32_t limit) = 0;
    virtual uint32_t GetCacheLimit() = 0;
    // The decorated glyph of the code in the font (not cached). Without a picture
    // output only the metrics and the rectangle are made. E_FAIL when the font has no
    // glyph for the code.
    virtual HRESULT MakeGlyph(uint16_t code, IQFont* font, const FontSetting& setting, IQBg** picture, RECT* rect,
                              GlyphMetrics* metrics) = 0;
    // The cached decorated glyph of the code under a registered setting. E_FAIL for a
    // setting that is not registered or has no font, or a code without glyph.
    virtual HRESULT GetFont(uint16_t code, const GUID& setting, IQBg** picture, RECT* rect, GlyphMetrics* metrics) = 0;
    // Paints the decoration around the glyph picture into a new picture.
    virtual HRESULT DecorateGlyph(IQBg* glyph, const FontSetting& setting, IQBg** picture, RECT* rect) = 0;
    // The node that holds "fontlist/<face>" with the integer items "isfixed",
    // "height", "width_ave" and "width_max" of every installed Japanese face (no
    // reference added).
    virtual IQCDBNode* GetConfigNode() = 0;
    // The rectangle a decorated glyph of size (width, height) would be handed out with.
    virtual HRESULT GetDecoratedRect(const SIZE& size, const FontSetting& setting, RECT* rect) = 0;
};

class QLibFontMaker : public QLibUnknown<IQFontMaker> {
public:
    static constexpr GUID CLSID = MakeGUID("{ac731f82-e109-4020-8abf-f843600011bf}");
    static constexpr uint32_t kDefaultCacheLimit = 1000;

    QLibFontMaker();
    ~QLibFontMaker() override;
    QLibFontMaker(const QLibFontMaker&) = delete;
    QLibFontMaker& operator=(const QLibFontMaker&) = delete;

    HRESULT RegisterSetting(const GUID& id, IQFont* font, const FontSetting& setting) override;
    HRESULT RemoveSetting(const GUID& id) override;
    HRESULT GetSetting(const GUID& id, IQFont** font, FontSetting* setting) override;
    void ClearCache() override;
    void SetCacheLimit(uint32_t limit) override;
    uint32_t GetCacheLimit() override;
    HRESULT MakeGlyph(uint16_t code, IQFont* font, const FontSetting& setting, IQBg** picture, RECT* rect,
                      GlyphMetrics* metrics) override;
    HRESULT GetFont(uint16_t code, const GUID& setting, IQBg** picture, RECT* rect, GlyphMetrics* metrics) override;
    HRESULT DecorateGlyph(IQBg* glyph, const FontSetting& setting, IQBg** picture, RECT* rect) override;
    IQCDBNode* GetConfigNode() override;
    HRESULT GetDecoratedRect(const SIZE& size, const FontSetting& setting, RECT* rect) override;

    // The number the setting of id has now, or -1 (for tests).
    int32_t GetSettingNumber(const GUID& id);
    // Sets the number the next registration takes (for tests of the wrap-around).
    void SetNextNumber(uint16_t number) { m_nextNumber = number; }

private:
    struct Entry {
        uint16_t number = 0;
        FontSetting setting;
        ref_ptr<IQFont> font;
    };
    uint16_t TakeNumber();
    void ListFonts();

    ref_ptr<IQIfCash2> m_cache;
    uint32_t m_nextNumber = 0;
    std::unordered_map<QLibGUID, Entry, QLibGUID::Hash> m_settings;
    ref_ptr<IQCDBNode> m_configNode;
    bool m_fontsListed = false;
};

// The process-wide font maker (registered under either id), or empty.
ref_ptr<IQFontMaker> GetFontMaker();
// Registers the maker under both ids with the interface manager (null removes both).
void RegisterFontMaker(IQFontMaker* maker);
