#include "tools/demo_builder/demo_backlog.h"

#include <string>
#include <vector>

#include "tools/demo_builder/demo_draw.h"
#include "tools/parts_picture_builder.h"

using partspic::PartsPicture;

namespace demo_builder {

namespace {

constexpr int32_t kScreenW = 800, kScreenH = 600;
constexpr const char* kFolder = "pic/parts/history/";

// The page card of the list and the places on it.
constexpr int32_t kCardW = 640, kCardH = 120;
constexpr RECT kThumb{10, 10, 138, 106};
constexpr RECT kCardText{152, 12, 560, 108};
constexpr int32_t kCardButtonW = 56, kCardButtonH = 26;
constexpr POINT kVoiceButton{572, 18}, kResumeButton{572, 70};

// The list's scroll controls, right of the page area.
constexpr int32_t kScrollX = 712, kScrollW = 40, kScrollButtonH = 28;
constexpr RECT kTrack{724, 92, 740, 556};

constexpr uint32_t kRim = 0xFFD8E4F0;

// The looks of a push button: off, on (pressed), off focus, off disable.
const char* const kLooks[] = {"off", "on", "off focus", "off disable"};
constexpr int32_t kLookCount = 4;

uint32_t LookTop(int32_t look) {
    return look == 1 ? 0xFFE0A050 : look == 2 ? 0xFF6A9FDF : look == 3 ? 0x80405060 : 0xE0405878;
}
uint32_t LookBottom(int32_t look) {
    return look == 1 ? 0xFFB06820 : look == 2 ? 0xFF3A6FAF : look == 3 ? 0x80202830 : 0xE0203048;
}

// A sheet of labelled buttons of w x h side by side (one part per label, named by
// parts[i]; a single unnamed button when parts is empty), in the four looks.
ref_ptr<IQBg> ButtonSheet(int32_t w, int32_t h, const std::vector<const char*>& parts,
                          const std::vector<const char*>& labels, bool* ok) {
    const int32_t count = int32_t(labels.size());
    const int32_t sheetW = w * count;
    PartsPicture sheet(sheetW * kLookCount, h);
    sheet.Strip(sheetW, h, kLookCount);
    for (const char* look : kLooks) sheet.Layer(look, RECT{0, 0, sheetW, h});
    for (size_t i = 0; i < parts.size(); ++i)
        sheet.Layer("%parts", RECT{int32_t(i) * w, 0, int32_t(i + 1) * w, h}, parts[i]);
    sheet.Colour([=](int32_t x, int32_t y) {
        const int32_t look = x / sheetW, px = x % sheetW % w;
        return PanelPixel(px, y, w, h, 7, 1, look == 3 ? 0x80A0A8B0 : 0xFFE8F0F8, LookTop(look), LookBottom(look));
    });
    ref_ptr<IQBg> picture = sheet.Build();
    if (!picture) {
        *ok = false;
        return picture;
    }
    for (int32_t look = 0; look < kLookCount; ++look)
        for (int32_t i = 0; i < count; ++i)
            *ok = TextCentred(picture.Get(), labels[size_t(i)], kDemoSmallFont, look * sheetW + i * w + w / 2, h / 2) &&
                  *ok;
    return picture;
}

// The background: a deep navy veil over the stage (the stage shows through a little at
// the top, hardly at all where the page list covers the one-page mode's text window),
// a title and a faint line under it.
ref_ptr<IQBg> Background(bool* ok) {
    PartsPicture layout(kScreenW, kScreenH);
    layout.Layer("%btn_win", kBacklogToolbar)
        .Layer("%modeswitch", kBacklogModeButton)
        .Layer("%close", kBacklogCloseButton)
        .Layer("%pagearea", kBacklogPageArea)
        .Layer("%btn_up",
               RECT{kScrollX, kBacklogPageArea.top, kScrollX + kScrollW, kBacklogPageArea.top + kScrollButtonH})
        .Layer("%btn_down",
               RECT{kScrollX, kBacklogPageArea.bottom - kScrollButtonH, kScrollX + kScrollW, kBacklogPageArea.bottom})
        .Layer("%scr_base", kTrack)
        .Layer("%scr_area", kTrack)
        .Colour([](int32_t x, int32_t y) {
            if (y == 52 && x >= 24 && x < kScreenW - 24) return 0xC0A0B8D8u;
            return Mix(0xD0142440, 0xF6080E1C, y * 256 / kScreenH);
        });
    ref_ptr<IQBg> picture = layout.Build();
    if (!picture) {
        *ok = false;
        return picture;
    }
    *ok = TextCentred(picture.Get(), "BACKLOG", kDemoCaptionFont, 120, 30) && *ok;
    return picture;
}

// The toolbar's window: a small panel with one "%btn" layer per button.
ref_ptr<IQBg> ToolbarWindow() {
    const int32_t w = kBacklogToolbar.right - kBacklogToolbar.left, h = kBacklogToolbar.bottom - kBacklogToolbar.top;
    PartsPicture window(w, h);
    const char* names[] = {"prev", "next", "play", "load"};
    for (int i = 0; i < 4; ++i) window.Layer("%btn", RECT{8 + 78 * i, 6, 8 + 78 * i + 72, 34}, names[i]);
    window.Colour([=](int32_t x, int32_t y) { return PanelPixel(x, y, w, h, 10, 1, kRim, 0xE0304C80, 0xE0182848); });
    return window.Build();
}

// The page card: two looks (off, on and focused alike), a frame around the picture and
// the text, "%zoom" stretching its middle as the text grows.
ref_ptr<IQBg> PageCard() {
    PartsPicture card(2 * kCardW, kCardH);
    card.Strip(kCardW, kCardH, 2)
        .Layer("off", RECT{0, 0, kCardW, kCardH})
        .Layer("off focus", RECT{0, 0, kCardW, kCardH})
        .Layer("%thumb", kThumb)
        .Layer("%text", kCardText)
        .Layer("%btn_voice",
               RECT{kVoiceButton.x, kVoiceButton.y, kVoiceButton.x + kCardButtonW, kVoiceButton.y + kCardButtonH})
        .Layer("%btn_load",
               RECT{kResumeButton.x, kResumeButton.y, kResumeButton.x + kCardButtonW, kResumeButton.y + kCardButtonH})
        .Layer("%zoom", RECT{20, 20, kCardW - 20, kCardH - 20}, "true,true")
        .Colour([](int32_t x, int32_t y) {
            const bool focus = x >= kCardW;
            const int32_t px = x % kCardW;
            // The picture's place: a dark well with a thin rim.
            if (px >= kThumb.left - 2 && px < kThumb.right + 2 && y >= kThumb.top - 2 && y < kThumb.bottom + 2)
                return (px < kThumb.left || px >= kThumb.right || y < kThumb.top || y >= kThumb.bottom) ? 0xFFA0B0C8u
                                                                                                        : 0xFF101820u;
            return PanelPixel(px, y, kCardW, kCardH, 12, 2, focus ? 0xFFFFE8B0 : kRim, focus ? 0xF0385C98 : 0xE8284478,
                              focus ? 0xF0203C70 : 0xE8182848);
        });
    return card.Build();
}

// A scroll arrow button: a triangle up or down in the four looks.
ref_ptr<IQBg> ArrowButton(bool up) {
    PartsPicture arrow(kScrollW * kLookCount, kScrollButtonH);
    arrow.Strip(kScrollW, kScrollButtonH, kLookCount);
    for (const char* look : kLooks) arrow.Layer(look, RECT{0, 0, kScrollW, kScrollButtonH});
    arrow.Colour([=](int32_t x, int32_t y) {
        const int32_t look = x / kScrollW, px = x % kScrollW;
        const int32_t ty = up ? y - 8 : kScrollButtonH - 1 - y - 8;
        const int32_t half = ty >= 0 && ty < 12 ? ty : -1;
        if (half >= 0 && px >= kScrollW / 2 - half && px <= kScrollW / 2 + half) return 0xFFF0F4FFu;
        return PanelPixel(px, y, kScrollW, kScrollButtonH, 7, 1, 0xFFE8F0F8, LookTop(look), LookBottom(look));
    });
    return arrow.Build();
}

ref_ptr<IQBg> Track() {
    const int32_t w = kTrack.right - kTrack.left, h = kTrack.bottom - kTrack.top;
    PartsPicture track(w, h);
    track.Colour(
        [=](int32_t x, int32_t y) { return PanelPixel(x, y, w, h, 6, 1, 0xC0708098, 0xC0101828, 0xC0182438); });
    return track.Build();
}

// The thumb: stretched by its "%zoom" middle to show how much of the list a page is.
ref_ptr<IQBg> Thumb() {
    const int32_t w = kTrack.right - kTrack.left, h = 40;
    PartsPicture thumb(w * 3, h);
    thumb.Strip(w, h, 3).Layer("%zoom", RECT{0, 8, w, h - 8});
    for (const char* look : {"off", "on", "off focus"}) thumb.Layer(look, RECT{0, 0, w, h});
    thumb.Colour([=](int32_t x, int32_t y) {
        const int32_t look = x / w;
        return PanelPixel(x % w, y, w, h, 6, 1, 0xFFE8F0F8,
                          LookTop(look == 1   ? 1
                                  : look == 2 ? 2
                                              : 0),
                          LookBottom(look == 1   ? 1
                                     : look == 2 ? 2
                                                 : 0));
    });
    return thumb.Build();
}

}  // namespace

bool BuildBacklogPictures(DemoBuild* build) {
    const std::string folder = kFolder;
    bool ok = true;
    ok = Save(build, folder + "history.png", Background(&ok)) && ok;
    ok = Save(build, folder + "log_win.png", ToolbarWindow()) && ok;
    ok = Save(build, folder + "log_btn.png",
              ButtonSheet(72, 28, {"prev", "next", "play", "load"}, {"前へ", "次へ", "音声", "ここから"}, &ok)) &&
         ok;
    ok = Save(build, folder + "btn_mode.png", ButtonSheet(88, 32, {}, {"一覧"}, &ok)) && ok;
    ok = Save(build, folder + "btn_close.png", ButtonSheet(88, 32, {}, {"閉じる"}, &ok)) && ok;
    ok = Save(build, folder + "page.png", PageCard()) && ok;
    ok = Save(build, folder + "btn_voice.png", ButtonSheet(kCardButtonW, kCardButtonH, {}, {"音声"}, &ok)) && ok;
    ok = Save(build, folder + "btn_load_p.png", ButtonSheet(kCardButtonW, kCardButtonH, {}, {"再開"}, &ok)) && ok;
    ok = Save(build, folder + "btn_up.png", ArrowButton(true)) && ok;
    ok = Save(build, folder + "btn_down.png", ArrowButton(false)) && ok;
    ok = Save(build, folder + "scr_base.png", Track()) && ok;
    ok = Save(build, folder + "scr_pick.png", Thumb()) && ok;
    return ok;
}

}  // namespace demo_builder
