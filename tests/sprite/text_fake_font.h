// A font maker with fixed glyph metrics for the text sprite tests: body glyphs are
// 10 pixels wide for single bytes and 20 for double bytes (20 high, ascent 16), ruby
// glyphs half of that (10 high, ascent 8). Codes listed as missing have no glyph.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "core/object.h"
#include "platform/message_box.h"
#include "sprite/font_maker.h"
#include "sprite/text_attrib.h"

class FakeTextFontMaker : public QLibUnknown<IQFontMaker> {
public:
    HRESULT RegisterSetting(const GUID& id, IQFont*, const FontSetting& s) override {
        registered.push_back(id);
        lastSetting = s;
        return QLIB_S_OK;
    }
    HRESULT RemoveSetting(const GUID&) override { return QLIB_S_OK; }
    HRESULT GetSetting(const GUID& id, IQFont** font, FontSetting* setting) override {
        for (const GUID& g : registered)
            if (g == id) {
                if (font) *font = nullptr;
                if (setting) *setting = lastSetting;
                return QLIB_S_OK;
            }
        return QLIB_E_FAIL;
    }
    void ClearCache() override {}
    void SetCacheLimit(uint32_t) override {}
    uint32_t GetCacheLimit() override { return 0; }
    HRESULT MakeGlyph(uint16_t code, IQFont*, const FontSetting& setting, IQBg** picture, RECT* rect,
                      GlyphMetrics* metrics) override {
        ++madeGlyphs;
        lastMade = setting;
        return Glyph(code, false, picture, rect, metrics);
    }
    HRESULT GetFont(uint16_t code, const GUID& setting, IQBg** picture, RECT* rect, GlyphMetrics* metrics) override {
        return Glyph(code, setting == FontDesc{}.rubySetting, picture, rect, metrics);
    }
    HRESULT DecorateGlyph(IQBg*, const FontSetting&, IQBg**, RECT*) override { return QLIB_E_FAIL; }
    IQCDBNode* GetConfigNode() override { return nullptr; }
    HRESULT GetDecoratedRect(const SIZE&, const FontSetting&, RECT*) override { return QLIB_E_FAIL; }

    HRESULT Glyph(uint16_t code, bool ruby, IQBg** picture, RECT* rect, GlyphMetrics* metrics) {
        if (missing.count(code)) return QLIB_E_FAIL;
        const int16_t scale = ruby ? 2 : 1;
        int16_t advance = int16_t((code >= 0x100 ? 20 : 10) / scale);
        if (auto it = advances.find(code); it != advances.end()) advance = it->second;
        const int16_t height = int16_t(20 / scale);
        if (metrics) *metrics = GlyphMetrics{advance, height, int16_t(16 / scale), 0, advance, 0};
        if (rect) *rect = RECT{0, 0, advance, height};
        if (picture) {
            ref_ptr<IQBg> bg = CreateBg(std::max<int16_t>(advance, 1), height, true, false);
            bg->Fill(0xFFFFFFFF, nullptr);
            *picture = bg.Get();
            bg->AddRef();
        }
        return QLIB_S_OK;
    }

    std::set<uint16_t> missing;
    std::map<uint16_t, int16_t> advances;
    std::vector<GUID> registered;
    FontSetting lastSetting, lastMade;
    int madeGlyphs = 0;
};

// Collects the message boxes shown while it lives.
class MessageBoxLog {
public:
    MessageBoxLog() {
        m_old = platform::SetMessageBoxSink([this](const char*, const char* text, void*) { texts.push_back(text); });
    }
    ~MessageBoxLog() { platform::SetMessageBoxSink(m_old); }
    std::vector<std::string> texts;

private:
    platform::MessageBoxSink m_old;
};

// What a text sprite needs outside a test fixture (benchmarks, fuzz targets): an
// interface manager, a frame clock and the fake font maker, kept for the whole run.
struct FakeTextEnvironment {
    FakeTextEnvironment() {
        mng = new QLibInterfaceMng();
        counter = new QLibCounter;
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, counter);
        maker = new FakeTextFontMaker;
        maker->AddRef();
        RegisterFontMaker(maker);
    }
    QLibInterfaceMng* mng;
    QLibCounter* counter;
    FakeTextFontMaker* maker;
};
