/*
 * Draws the pictures of the save and load screen and of the quick-save picker in code and hands
 * them to Save one by one. Most are PartsPicture sheets: a colour function gives each pixel, named
 * layers mark the areas of the looks and contents, and Build makes the bitmap, onto which any
 * label is then drawn. The background, headings and folder previews are plotted straight onto a
 * bitmap instead. Layout fixes where the parts stand, so its rectangles and the sizes used by the
 * other functions have to agree. A drawing function that fails returns an empty reference.
 */
#include "tools/demo_builder/demo_save.h"

#include <algorithm>
#include <string>

#include "tools/demo_builder/demo_draw.h"
#include "tools/parts_picture_builder.h"

namespace demo_builder {

namespace {

using partspic::PartsPicture;

constexpr int32_t kScreenW = 800, kScreenH = 600;
// SavePicture puts this in front of each name, so it has to keep its trailing slash.
constexpr const char* kFolder = "parts/save2/";

// Colours of a look: rim, top and bottom of the face.
struct Look {
    // ARGB values, alpha in the top byte. The shared looks below have opaque rims and slightly
    // translucent faces, which is why QuickSlot passes them through Opaque first.
    uint32_t rim, top, bottom;
};
constexpr Look kOff{0xFFB8C8E0, 0xE0304C80, 0xE8142040};
constexpr Look kOn{0xFFFFF0C8, 0xF8E8A850, 0xF8B06820};
constexpr Look kFocus{0xFFE8F0FF, 0xF0486CA8, 0xF0203870};

// The panel of one look at (x, y) of a w x h frame.
uint32_t LookPixel(const Look& look, int32_t x, int32_t y, int32_t w, int32_t h, int32_t radius = 10) {
    return PanelPixel(x, y, w, h, radius, 2, look.rim, look.top, look.bottom);
}

// A button of three looks side by side (off, on, off focus), each w x h, with a label
// centred on every look (none for an empty label); layers may be added by the caller.
PartsPicture ButtonSheet(int32_t w, int32_t h, int32_t radius = 10) {
    // The returned sheet is still unbuilt, so a caller can add layers before Build. The colour
    // function captures w, h and radius by value and so doesn't depend on this call's variables
    // after it returns.
    PartsPicture sheet(3 * w, h);
    // The looks' order here has to match the frame numbers tested in the colour function: 0 off, 1
    // on, 2 off focus.
    sheet.Strip(w, h, 3)
        .Layer("off", RECT{0, 0, w, h})
        .Layer("on", RECT{0, 0, w, h})
        .Layer("off focus", RECT{0, 0, w, h})
        .Colour([w, h, radius](int32_t x, int32_t y) {
            // x runs over the whole strip: the quotient picks the look and the remainder is the
            // place within it. With w = 88, x = 100 is frame 1 (on) at local x 12.
            const int32_t frame = x / w;
            return LookPixel(frame == 1 ? kOn : frame == 2 ? kFocus : kOff, x % w, y, w, h, radius);
        });
    return sheet;
}

// Builds the sheet and draws the same label once per frame, as text can't come from the per-pixel
// colour function. A negative cx means the middle of the frame. One label that fails drops the
// whole picture, so no half-labelled sheet is returned.
ref_ptr<IQBg> Labelled(const PartsPicture& sheet, int32_t w, int32_t h, int32_t frames, const char* label,
                       const GUID& font, int32_t cx = -1) {
    ref_ptr<IQBg> bg = sheet.Build();
    if (!bg || !label || !*label) return bg;
    // For the 88 x 32 buttons the centres fall at x = 44, 132 and 220, all at y = 16.
    for (int32_t f = 0; f < frames; ++f)
        if (!TextCentred(bg.Get(), label, font, f * w + (cx < 0 ? w / 2 : cx), h / 2)) return ref_ptr<IQBg>();
    return bg;
}

ref_ptr<IQBg> Button(int32_t w, int32_t h, const char* label) {
    return Labelled(ButtonSheet(w, h), w, h, 3, label, kDemoLabelFont);
}

// The background: a deep blue gradient with the panels of the list and of the
// information panel.
ref_ptr<IQBg> Background() {
    ref_ptr<IQBg> bg = CreateBg(kScreenW, kScreenH, false, false);
    if (!bg) return bg;
    VerticalGradient(bg.Get(), RECT{0, 0, kScreenW, kScreenH}, 0xFF24385C, 0xFF0C1428);
    // Right and bottom are exclusive, so the loops cover exactly w x h pixels. The coverage rounds
    // the corners, and pixels it leaves at 0 keep the gradient.
    const auto panel = [&](RECT r) {
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t c = RoundedCoverage(x, y, w, h, 12);
                if (c > 0) Plot(bg.Get(), r.left + x, r.top + y, 0x50000814, c);
            }
    };
    // These numbers are written out, not derived from the list's constants. The panel leaves 8
    // pixels around the list and its scroll controls, which span 20 to 530 across and 96 to 550
    // down. If the geometry in the header changes, this has to follow.
    panel(RECT{12, 88, 538, 558});
    panel(RECT{538, 88, 792, 558});
    // A thin rule under the heading.
    for (int32_t x = 16; x < kScreenW - 16; ++x) Plot(bg.Get(), x, 52, 0x80C8D8F0);
    return bg;
}

// The layout picture: transparent, its layers place the screen's parts.
ref_ptr<IQBg> Layout() {
    // Two columns and the one gap between them: 20 + 2 * 236 + 6 = 498. The scroll controls start
    // at 506, so a wider entry soon runs into them.
    const int32_t listRight = kSaveListX + 2 * kSaveEntryW + kSaveGap;
    // Five rows with four gaps: 96 + 5 * 86 + 4 * 6 = 550.
    const int32_t listBottom = kSaveListY + 5 * kSaveEntryH + 4 * kSaveGap;
    // The rectangles repeat the sizes of the pictures drawn elsewhere here: "%title" is a Heading
    // (200 x 44), "%foldername" a NamePlate (280 x 34), "%btn_sort" one sort part (88 x 28) and
    // "%inf_thumb" a PreviewFrame (240 x 180). Resize both sides together.
    PartsPicture layout(kScreenW, kScreenH);
    layout.Colour([](int32_t, int32_t) { return 0u; })
        .Layer("%title", RECT{20, 6, 220, 50})
        .Layer("%bt_up", RECT{600, 12, 688, 44})
        .Layer("%bt_close", RECT{696, 12, 784, 44})
        .Layer("%foldername", RECT{240, 14, 520, 48})
        .Layer("%btn_sort", RECT{20, 58, 108, 86})
        .Layer("%btn_sort", RECT{112, 58, 200, 86})
        .Layer("%btn_sort", RECT{204, 58, 292, 86})
        .Layer("%margin", RECT{0, 0, kSaveGap, kSaveGap})
        .Layer("%list", RECT{kSaveListX, kSaveListY, listRight, listBottom})
        .Layer("%scrollarea", RECT{kSaveListX, kSaveListY, listRight, listBottom})
        .Layer("%btn_up", RECT{506, kSaveListY, 530, kSaveListY + 24})
        .Layer("%btn_down", RECT{506, listBottom - 24, 530, listBottom})
        .Layer("%scr_base", RECT{506, kSaveListY + 26, 530, listBottom - 26})
        .Layer("%scr_area", RECT{506, kSaveListY + 26, 530, listBottom - 26})
        .Layer("%inf_thumb", RECT{544, kSaveListY, 784, kSaveListY + 180})
        .Layer("%inf_text", RECT{548, 286, 784, 312})
        .Layer("%inf_text", RECT{548, 316, 784, 340})
        .Layer("%inf_text", RECT{548, 344, 784, 440})
        .Layer("%inf_btn_ren", RECT{544, 456, 660, 488})
        .Layer("%inf_btn_del", RECT{668, 456, 784, 488})
        .Layer("%inf_btn_open", RECT{544, 500, 784, 544});
    return layout.Build();
}

// A heading picture: the word in the title font's smaller cousin, on nothing.
ref_ptr<IQBg> Heading(const char* word) {
    ref_ptr<IQBg> bg = CreateBg(200, 44, true, false);
    if (!bg) return bg;
    // Cleared first, because the glyphs cover only part of the picture and the rest has to be
    // transparent.
    bg->Fill(0, nullptr);
    return TextCentred(bg.Get(), word, kDemoCaptionFont, 100, 22) ? bg : ref_ptr<IQBg>();
}

// An entry of the lists: three looks of kSaveEntryW x kSaveEntryH.
PartsPicture EntrySheet(const Look& off, const Look& on, const Look& focus) {
    // The size comes from the header's constants that Layout also uses for the list, so entries
    // and list area change together.
    const int32_t w = kSaveEntryW, h = kSaveEntryH;
    // The colour function below captures with [=], which copies the three looks behind the
    // references. The sheet can therefore outlive the caller's temporaries, such as those NewEntry
    // passes.
    PartsPicture sheet(3 * w, h);
    sheet.Strip(w, h, 3)
        .Layer("off", RECT{0, 0, w, h})
        .Layer("on", RECT{0, 0, w, h})
        .Layer("off focus", RECT{0, 0, w, h})
        .Colour([=](int32_t x, int32_t y) {
            const int32_t frame = x / w;
            return LookPixel(frame == 1 ? on : frame == 2 ? focus : off, x % w, y, w, h, 8);
        });
    return sheet;
}

ref_ptr<IQBg> SaveEntry() {
    PartsPicture sheet = EntrySheet(kOff, kOn, kFocus);
    // The first "%inf" stands beside the thumbnail and the second runs under it. "%thumbframe" is
    // "%thumb" grown by 2 pixels on each side, 68 x 52 around 64 x 48, which is the size and rim
    // width ThumbFrame draws.
    sheet.Layer("%inf", RECT{80, 8, 230, 54})
        .Layer("%inf", RECT{10, 60, 230, 82})
        .Layer("%thumb", RECT{8, 8, 72, 56})
        .Layer("%thumbframe", RECT{6, 6, 74, 58});
    return sheet.Build();
}

ref_ptr<IQBg> NewEntry() {
    // Only the off and focus looks are green; the on look is the shared gold one. The caption is
    // part of the picture, so this sheet has no "%inf" layers.
    return Labelled(EntrySheet(Look{0xFFB8E0C8, 0xE0285C48, 0xE8103024}, kOn, Look{0xFFE8FFF0, 0xF0387C60, 0xF0184838}),
                    kSaveEntryW, kSaveEntryH, 3, "新しくセーブ", kDemoLabelFont);
}

ref_ptr<IQBg> FolderEntry(bool system) {
    // Only the resting look tells a system folder from a plain one; on and focus are the same for
    // both.
    const Look off = system ? Look{0xFFE0C8B8, 0xE0603C30, 0xE8301810} : kOff;
    PartsPicture sheet = EntrySheet(off, kOn, kFocus);
    sheet.Layer("%inf", RECT{14, 10, 226, 44}).Layer("%inf", RECT{14, 50, 226, 78});
    return sheet.Build();
}

// The rim around an entry's thumbnail: four looks (off, on, off focus, on focus).
ref_ptr<IQBg> ThumbFrame() {
    constexpr int32_t w = 68, h = 52;
    // Indexed by frame number, so the order is that of the four looks. The colour function refers
    // to this array, so the sheet has to be built before the function returns, as it is here.
    const uint32_t rims[4] = {0xFF8098C0, 0xFFFFE090, 0xFFE0ECFF, 0xFFFFF4C8};
    PartsPicture sheet(4 * w, h);
    sheet.Strip(w, h, 4).Colour([&rims](int32_t x, int32_t y) {
        const int32_t xx = x % w;
        // Two pixels on every side belong to the rim; the 64 x 48 inside stays transparent for the
        // thumbnail.
        const bool rim = xx < 2 || xx >= w - 2 || y < 2 || y >= h - 2;
        return rim ? rims[x / w] : 0u;
    });
    return sheet.Build();
}

// The panel's frame around the preview of a save.
ref_ptr<IQBg> PreviewFrame() {
    constexpr int32_t w = 240, h = 180;
    PartsPicture frame(w, h);
    frame.Layer("%thumb", RECT{6, 6, w - 6, h - 6}).Colour([](int32_t x, int32_t y) {
        // The same 6-pixel inset as the "%thumb" layer, giving a clear window of 228 x 168. Change
        // both together, or the frame and the preview no longer meet.
        const bool inside = x >= 6 && x < w - 6 && y >= 6 && y < h - 6;
        return inside ? 0u : PanelPixel(x, y, w, h, 8, 2, 0xFFE0E8F8, 0xFF40608C, 0xFF203050);
    });
    return frame.Build();
}

// The panel's picture of a folder: a folder drawn on a panel.
ref_ptr<IQBg> FolderPreview(bool system) {
    constexpr int32_t w = 240, h = 180;
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    if (!bg) return bg;
    bg->Fill(0, nullptr);
    const Look look = system ? Look{0xFFE0C8B8, 0xFF785040, 0xFF3C2018} : Look{0xFFE0E8F8, 0xFF40608C, 0xFF203050};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) Plot(bg.Get(), x, y, LookPixel(look, x, y, w, h, 12));
    // The folder: a tab and a body.
    const uint32_t paper = system ? 0xFFF0D8A8 : 0xFFF0E0A0;
    // The tab has one constant shade, while the body's share of black grows from 0 at y = 52 to 43
    // at y = 139, so it darkens downwards.
    for (int32_t y = 40; y < 52; ++y)
        for (int32_t x = 60; x < 110; ++x) Plot(bg.Get(), x, y, Mix(paper, 0xFF000000, 40));
    for (int32_t y = 52; y < 140; ++y)
        for (int32_t x = 60; x < 180; ++x) Plot(bg.Get(), x, y, Mix(paper, 0xFF000000, (y - 52) / 2));
    return bg;
}

// The name plate of a folder, "%text" for the name.
ref_ptr<IQBg> NamePlate(bool system) {
    constexpr int32_t w = 280, h = 34;
    PartsPicture plate(w, h);
    // The name itself isn't drawn; the layer only reserves 252 x 22 pixels for it, inside the
    // rounded ends.
    plate.Layer("%text", RECT{14, 7, w - 14, h - 5}).Colour([system](int32_t x, int32_t y) {
        return system ? PanelPixel(x, y, w, h, 16, 2, 0xFFF0D8C8, 0xE0704030, 0xE8381808)
                      : PanelPixel(x, y, w, h, 16, 2, 0xFFD8E4F8, 0xE0385888, 0xE8182848);
    });
    return plate.Build();
}

// The sort buttons: six parts ("default", "default_r", "update", "update_r", "name",
// "name_r") side by side in each of the three looks.
ref_ptr<IQBg> SortButtons() {
    constexpr int32_t w = 88, h = 28, parts = 6;
    constexpr int32_t frameW = w * parts;
    // Runs parallel to labels: entry i of both describes part i, and each "_r" name goes with a
    // "▼" label. Reorder them together.
    const char* names[parts] = {"default", "default_r", "update", "update_r", "name", "name_r"};
    const char* labels[parts] = {"作成順▲", "作成順▼", "更新順▲", "更新順▼", "名前順▲", "名前順▼"};
    PartsPicture sheet(3 * frameW, h);
    sheet.Strip(frameW, h, 3)
        .Layer("off", RECT{0, 0, frameW, h})
        .Layer("on", RECT{0, 0, frameW, h})
        .Layer("off focus", RECT{0, 0, frameW, h});
    // Parts are placed within one frame of 6 * 88 = 528 pixels, each carrying its name as the
    // layer's extra text.
    for (int32_t i = 0; i < parts; ++i) sheet.Layer("%parts", RECT{i * w, 0, (i + 1) * w, h}, names[i]);
    sheet.Colour([](int32_t x, int32_t y) {
        const int32_t frame = x / frameW;
        // x % w gives the place within a part even across frames, because a frame is a whole
        // number of parts: x = 600 is frame 1, local x 72. The constexpr sizes need no capture as
        // long as they are passed by value.
        return LookPixel(frame == 1 ? kOn : frame == 2 ? kFocus : kOff, x % w, y, w, h, 8);
    });
    ref_ptr<IQBg> bg = sheet.Build();
    if (!bg) return bg;
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t i = 0; i < parts; ++i)
            if (!TextCentred(bg.Get(), labels[i], kDemoSmallFont, f * frameW + i * w + w / 2, h / 2))
                return ref_ptr<IQBg>();
    return bg;
}

// A scroll button with an arrow (up or down), two looks.
ref_ptr<IQBg> Arrow(bool up) {
    constexpr int32_t w = 24, h = 24;
    PartsPicture sheet(2 * w, h);
    sheet.Strip(w, h, 2)
        .Layer("off", RECT{0, 0, w, h})
        .Layer("on", RECT{0, 0, w, h})
        .Colour([up](int32_t x, int32_t y) {
            const int32_t xx = x % w;
            // A triangle pointing up or down in the middle.
            const int32_t row = up ? y - 7 : 16 - y;
            if (row >= 0 && row <= 9 && std::abs(xx - 12) <= row) return 0xFFFFFFFFu;
            return LookPixel(x >= w ? kOn : kOff, xx, y, w, h, 6);
        });
    return sheet.Build();
}

ref_ptr<IQBg> ScrollBase() {
    constexpr int32_t w = 24;
    // The list's height less 26 pixels at each end, for a 24-pixel arrow button and a gap of 2:
    // 454 - 52 = 402. This equals the height of "%scr_base" in Layout, from 122 to 524.
    constexpr int32_t h = 5 * kSaveEntryH + 4 * kSaveGap - 52;
    PartsPicture base(w, h);
    base.Colour([](int32_t x, int32_t y) { return PanelPixel(x, y, w, h, 10, 1, 0xFF6078A0, 0x80101828, 0x80202C48); });
    return base.Build();
}

// The resting look is kFocus, not kOff, so the thumb is brighter than the arrow buttons at rest.
ref_ptr<IQBg> ScrollThumb() {
    constexpr int32_t w = 24, h = 40;
    PartsPicture sheet(2 * w, h);
    sheet.Strip(w, h, 2).Layer("off", RECT{0, 0, w, h}).Layer("on", RECT{0, 0, w, h}).Colour([](int32_t x, int32_t y) {
        return LookPixel(x >= w ? kOn : kFocus, x % w, y, w, h, 8);
    });
    return sheet.Build();
}

// A look whose face hides what lies under it.
constexpr Look Opaque(Look look) { return Look{look.rim, look.top | 0xFF000000u, look.bottom | 0xFF000000u}; }

// The quick-save slot picker's entry: "%num", "%title" and "%date". The slots stand over
// the story's page: their faces are opaque, so that nothing of the page shows through.
ref_ptr<IQBg> QuickSlot() {
    constexpr int32_t w = 300, h = 48;
    // Four looks here, one more than the list entries have: frame 3 is the grey "off disable".
    PartsPicture sheet(4 * w, h);
    sheet.Strip(w, h, 4)
        .Layer("off", RECT{0, 0, w, h})
        .Layer("on", RECT{0, 0, w, h})
        .Layer("off focus", RECT{0, 0, w, h})
        .Layer("off disable", RECT{0, 0, w, h})
        .Layer("%num", RECT{8, 8, 48, 40})
        .Layer("%title", RECT{56, 4, w - 8, 26})
        .Layer("%date", RECT{56, 26, w - 8, 46})
        .Colour([](int32_t x, int32_t y) {
            const int32_t frame = x / w;
            const Look grey{0xFF808890, 0xC0383C44, 0xC0202428};
            const Look look = frame == 1 ? kOn : frame == 2 ? kFocus : frame == 3 ? grey : kOff;
            // Opaque is applied after the look is chosen, so it covers the grey look too, whose
            // face has an alpha of only 0xC0.
            return LookPixel(Opaque(look), x % w, y, w, h, 8);
        });
    return sheet.Build();
}

// An empty picture is passed on like any other; the result is whatever Save returns.
bool SavePicture(DemoBuild* build, const char* name, const ref_ptr<IQBg>& picture) {
    return Save(build, std::string(kFolder) + name, picture);
}

}  // namespace

// Returns true only if every save succeeded. The pictures don't depend on one another, so their
// order is free, but the names have to stay as they are loaded.
bool BuildSavePictures(DemoBuild* build) {
    bool ok = SavePicture(build, "savewin.jpg", Background());
    // The call stands to the left of && so that it runs even after an earlier failure; with ok
    // first, the remaining pictures would be skipped.
    ok = SavePicture(build, "save.png", Layout()) && ok;
    ok = SavePicture(build, "title_save.png", Heading("セーブ")) && ok;
    ok = SavePicture(build, "title_load.png", Heading("ロード")) && ok;
    // 88 x 32 is the size of "%bt_close" and "%bt_up" in Layout.
    ok = SavePicture(build, "btn_close.png", Button(88, 32, "閉じる")) && ok;
    ok = SavePicture(build, "btn_uplevel.png", Button(88, 32, "戻る")) && ok;
    ok = SavePicture(build, "btn_data.png", SaveEntry()) && ok;
    ok = SavePicture(build, "btn_newdata.png", NewEntry()) && ok;
    ok = SavePicture(build, "btn_folder.png", FolderEntry(false)) && ok;
    ok = SavePicture(build, "btn_sysfolder.png", FolderEntry(true)) && ok;
    ok = SavePicture(build, "btn_thumbframe.png", ThumbFrame()) && ok;
    ok = SavePicture(build, "btn_inf_thumb.png", PreviewFrame()) && ok;
    ok = SavePicture(build, "thumb_folder.png", FolderPreview(false)) && ok;
    ok = SavePicture(build, "thumb_sysfolder.png", FolderPreview(true)) && ok;
    ok = SavePicture(build, "foldername.png", NamePlate(false)) && ok;
    ok = SavePicture(build, "foldername_sys.png", NamePlate(true)) && ok;
    ok = SavePicture(build, "btn_sort.png", SortButtons()) && ok;
    ok = SavePicture(build, "btn_up.png", Arrow(true)) && ok;
    ok = SavePicture(build, "btn_down.png", Arrow(false)) && ok;
    ok = SavePicture(build, "scr_base.png", ScrollBase()) && ok;
    ok = SavePicture(build, "scr_pick.png", ScrollThumb()) && ok;
    // Rename and delete share a row, two buttons of 116 with a gap of 8 making up the panel's 240
    // pixels.
    ok = SavePicture(build, "btn_inf_ren.png", Button(116, 32, "名前変更")) && ok;
    ok = SavePicture(build, "btn_inf_del.png", Button(116, 32, "削除")) && ok;
    // Open, save and load have one size, that of the layout's single "%inf_btn_open" area.
    ok = SavePicture(build, "btn_inf_open.png", Button(240, 44, "フォルダを開く")) && ok;
    ok = SavePicture(build, "btn_inf_save.png", Button(240, 44, "ここにセーブ")) && ok;
    ok = SavePicture(build, "btn_inf_load.png", Button(240, 44, "ロードする")) && ok;
    ok = SavePicture(build, "qsavesel.png", QuickSlot()) && ok;
    return ok;
}

}  // namespace demo_builder
