// The story windows' test frame: the widget harness with a scenario player, and the
// parts pictures the text window, name plate, wait cursor and choice window load,
// registered with the harness's image manager under the names the game uses.
//
// Layout picture (textframe.png): name text at (40, 250)-(240, 280), plate at
// (30, 240), page text at (40, 300)-(600, 420), band at (0, 230), buttons 0-6 at
// x = 300 + 40 i, y = 440. Band (textwin.png) 64 x 120 with a "%zoom" middle, plate
// (namewin.png) 240 x 50, buttons (frm_buttons.png) 30 x 20 parts of a 210 x 20
// two-frame sheet ("off", "on"), wait cursor (waitcur.png) three 16 x 24 frames of
// 100, 100 and 300 ms, choice row (menuwin.png) two 300 x 40 frames with "%text" at
// (10, 10)-(290, 30).
#pragma once
#include <string>

#include "common/stub_sc_player.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "sprite/font.h"
#include "widget_harness.h"

namespace gametest {

inline constexpr const char* kTextFramePicture = "pic/parts/frame/textframe.png";
inline constexpr const char* kTextWinPicture = "pic/parts/frame/textwin.png";
inline constexpr const char* kNameWinPicture = "pic/parts/frame/namewin.png";
inline constexpr const char* kButtonsPicture = "pic/parts/frame/frm_buttons.png";
inline constexpr const char* kWaitCursorPicture = "parts/frame/waitcur.png";
inline constexpr const char* kMenuWinPicture = "pic/parts/frame/menuwin.png";

// The layout picture; linePitch, when given, is the "%text" option.
inline ref_ptr<IQBg> TextFramePicture(const char* linePitch = nullptr) {
    PartsPicture p(640, 480);
    p.Layer("%name", RECT{40, 250, 240, 280})
        .Layer("%namewin", RECT{30, 240, 270, 290})
        .Layer("%text", RECT{40, 300, 600, 420}, linePitch)
        .Layer("%textwin", RECT{0, 230, 640, 480});
    for (int i = 0; i < 7; ++i) p.Layer("%menubtn", RECT{300 + 40 * i, 440, 330 + 40 * i, 460});
    return p.Build();
}

inline ref_ptr<IQBg> ButtonSheet() {
    PartsPicture p(420, 20);
    p.Strip(210, 20, 2).Layer("off", RECT{0, 0, 210, 20}).Layer("on", RECT{0, 0, 210, 20});
    const char* names[7] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};
    for (int i = 0; i < 7; ++i) p.Layer("%parts", RECT{30 * i, 0, 30 * i + 30, 20}, names[i]);
    return p.Build();
}

// Frames of the cursor strip: frame f has the colour 0x40 * (f + 1) in red.
inline ref_ptr<IQBg> WaitCursorPicture(std::initializer_list<const char*> times) {
    const int32_t n = static_cast<int32_t>(times.size());
    PartsPicture p(16 * (n > 0 ? n : 1), 24);
    if (n > 0) p.Strip(16, 24, n);
    for (const char* t : times) p.Layer("pat", RECT{0, 0, 16, 24}, t);
    p.Colour([](int32_t x, int32_t) { return 0xFF000000u | (uint32_t(0x40 * (x / 16 + 1)) << 16); });
    return p.Build();
}

inline ref_ptr<IQBg> MenuRowPicture() {
    PartsPicture p(600, 40);
    p.Strip(300, 40, 2)
        .Layer("off", RECT{0, 0, 300, 40})
        .Layer("on", RECT{0, 0, 300, 40})
        .Layer("%text", RECT{10, 10, 290, 30});
    return p.Build();
}

// A font whose only property is its cell size (the font maker's settings hand it out).
class CellFont : public QLibUnknown<IQFont> {
public:
    explicit CellFont(int32_t height) : m_cell{height, height} {}
    HRESULT Create(int32_t, const char*, int32_t) override { return QLIB_E_FAIL; }
    HRESULT CreateIndirect(int32_t, const FontLogFont*, int32_t) override { return QLIB_E_FAIL; }
    HRESULT Load(IQStream*) override { return QLIB_E_FAIL; }
    HRESULT LoadFile(const char*) override { return QLIB_E_FAIL; }
    HRESULT Reset() override { return QLIB_S_OK; }
    const SIZE* GetCellSize() override { return &m_cell; }
    bool CanDraw(uint16_t) override { return true; }
    bool IsGdiFont() override { return false; }
    const char* GetFaceName() override { return ""; }
    HRESULT AddGlyph(uint16_t, IQBg*, const GlyphMetrics*) override { return QLIB_E_FAIL; }
    HRESULT SaveFixFontFile(const char*, const std::vector<uint16_t>*) override { return QLIB_E_FAIL; }
    HRESULT GetChar(uint16_t, IQBg**, GlyphMetrics*) override { return QLIB_E_FAIL; }
    HRESULT GetCharCoverage(uint16_t, IQBuffer**, GlyphMetrics*) override { return QLIB_E_FAIL; }

private:
    SIZE m_cell;
};

// The harness's font maker, with settings that hand out fonts of given cell heights.
class CellFontMaker : public FakeTextFontMaker {
public:
    HRESULT GetSetting(const GUID& id, IQFont** font, FontSetting* setting) override {
        for (auto& [guid, f] : fonts)
            if (guid == id) {
                if (font) {
                    *font = f.Get();
                    f->AddRef();
                }
                if (setting) *setting = FontSetting{};
                return QLIB_S_OK;
            }
        return FakeTextFontMaker::GetSetting(id, font, setting);
    }
    std::vector<std::pair<GUID, ref_ptr<IQFont>>> fonts;
};

class StoryWindowTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        cellFonts.Reset(new CellFontMaker);
        RegisterFontMaker(cellFonts.Get());
        player.Reset(new qlibtest::StubScPlayer);
        SetScenarioPlayer(player.Get());
        AddPicture(kTextFramePicture, TextFramePicture());
        PartsPicture band(64, 120);
        band.Layer("%zoom", RECT{16, 16, 48, 104}).Colour([](int32_t, int32_t) { return 0xFF203040u; });
        AddPicture(kTextWinPicture, band.Build());
        PartsPicture plate(240, 50);
        plate.Colour([](int32_t, int32_t) { return 0xFF604020u; });
        AddPicture(kNameWinPicture, plate.Build());
        AddPicture(kButtonsPicture, ButtonSheet());
        AddPicture(kWaitCursorPicture, WaitCursorPicture({"100", "100", "300"}));
        AddPicture(kMenuWinPicture, MenuRowPicture());
    }
    void TearDown() override {
        root->CloseAll();
        root->ProcessFrame();
        SetScenarioPlayer(nullptr);
        RegisterFontMaker(fontMaker.Get());
        GameWidgetTest::TearDown();
    }

    int32_t Long(IQCDBNode* tree, const char* path) { return tree->CreateLong(path)->Get(); }
    void SetLong(IQCDBNode* tree, const char* path, int32_t value) { tree->CreateLong(path)->Set(value); }

    ref_ptr<CellFontMaker> cellFonts;
    ref_ptr<qlibtest::StubScPlayer> player;
};

}  // namespace gametest
