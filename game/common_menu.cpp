/*
 * Runs a popup command menu from two lists: AddItem and EnableItem work on a pending one, and
 * Layout copies it into the laid-out one that carries pictures and buttons. Added items therefore
 * show only after the next Layout, which joining the tree triggers. Each frame OnEffect advances
 * the fade, tests for a cancel, reads focus and choice from the buttons and then moves the cursor,
 * in that order, since the cursor depends on the focused id just found. The choice and the cancel
 * state are left for the owner to poll.
 */
#include "game/common_menu.h"

#include <algorithm>
#include <cstring>

#include "core/if_singleton.h"
#include "game/game_env.h"
#include "game/parts_picture.h"
#include "game/window_frame.h"
#include "image/bg_info.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sprite/pattern_sprite.h"
#include "sprite/root_job.h"
#include "sprite/text_sprite.h"

namespace {

const char kWindowPicture[] = "pic/parts/common/cmn_window.png";
const char kCursorPicture[] = "pic/parts/common/cmn_select.png";
constexpr uint8_t kDisabledAlpha = 127;

// The row's text rendered on one line, 5 pixels in from the sides and 3 from the top
// and bottom.
ref_ptr<IQBg> RenderRow(const std::string& text, const FontDesc& font) {
    ref_ptr<QLibTextSprite> sprite = MakeRef<QLibTextSprite>();
    sprite->SetFont(font);
    sprite->SetMargins(5, 3, 5, 3);
    sprite->SetSize(10, 6);
    sprite->SetLayoutMode(true, true);
    sprite->AddTaggedText(text.c_str());
    IQBg* raw = nullptr;
    // A failed render may still have handed out a picture, so it is released; on success the
    // reference is taken over as it is. Layout turns the null result into a row without text.
    if (QLibFailed(sprite->RenderToBg(&raw))) {
        if (raw) raw->Release();
        return ref_ptr<IQBg>();
    }
    return AdoptRef(raw);
}

}  // namespace

AvgCommonMenu::AvgCommonMenu() : m_textFont(kFontSetCommon20), m_secondFont(kFontSetCommonSecond) {
    SetFlags(GetFlags() | JobFlags::Modal | JobFlags::MouseBlock);
    m_windowPicture = LoadPartsPicture(kWindowPicture);
    m_cursorPicture = LoadPartsPicture(kCursorPicture);
}

AvgCommonMenu::~AvgCommonMenu() = default;

void AvgCommonMenu::SetFontIds(const GUID& text, const GUID& second) {
    m_textFont = text;
    m_secondFont = second;
}

void AvgCommonMenu::ClearItems() { m_pending.clear(); }

// Ids should be unique and not -1, which stands for no row: EnableItem changes the first match in
// each list, while the id map keeps the last.
void AvgCommonMenu::AddItem(int32_t id, const char* text) {
    CommonMenuItem item;
    item.id = id;
    item.text = text ? text : "";
    m_pending.push_back(item);
}

void AvgCommonMenu::EnableItem(int32_t id, bool enabled) {
    for (CommonMenuItem& item : m_pending)
        if (item.id == id) {
            item.enabled = enabled;
            break;
        }
    for (CommonMenuItem& item : m_laidOut)
        if (item.id == id) {
            item.enabled = enabled;
            if (item.button) {
                item.button->SetEnable(enabled);
                item.button->SetAlpha(enabled ? 255 : kDisabledAlpha);
            }
            break;
        }
}

void AvgCommonMenu::SetSelectedId(int32_t id) {
    if (m_focusedId != -1) {
        auto it = m_idMap.find(static_cast<uint32_t>(m_focusedId));
        if (it != m_idMap.end() && it->second->button) {
            // Releasing the pressed row matters when id is -1: a button left on would make the
            // next OnEffect choose it again.
            it->second->button->SetOn(false);
            if (id != -1) it->second->button->SetOn(true);
        }
    }
    m_selectedId = id;
}

void AvgCommonMenu::OnStart() {
    QLibScWindow::OnStart();
    m_idleFrames = 0;
    Layout();
}

void AvgCommonMenu::Layout() {
    for (CommonMenuItem& item : m_laidOut)
        if (item.button) {
            item.button->Close();
            item.button.Reset();
        }
    // The map points into m_laidOut, so it is emptied before the list is replaced. List nodes
    // don't move, so the new pointers hold until the next Layout.
    m_idMap.clear();
    m_laidOut = m_pending;

    FontDesc font;
    font.pitch = 0;
    font.lineSpacing = 10;
    font.textSetting = m_textFont;
    font.rubySetting = m_secondFont;
    int32_t maxW = 0, totalH = 0;
    for (CommonMenuItem& item : m_laidOut) {
        item.picture = RenderRow(item.text, font);
        const SIZE s = PictureSize(item.picture.Get());
        maxW = std::max(maxW, s.cx);
        totalH += s.cy + kRowGap;
        m_idMap[static_cast<uint32_t>(item.id)] = &item;
    }
    maxW = std::max(maxW, PictureSize(m_cursorPicture.Get()).cx);

    const WindowFrame f = WindowFrame::Read(m_windowPicture.Get());
    int32_t w = RectWidth(f.frame) - RectWidth(f.text) + maxW;
    int32_t h = RectHeight(f.frame) - RectHeight(f.text) + totalH;
    f.RoundUpToTiles(&w, &h);
    int32_t padX = 0, padY = 0;
    // The padding must be taken before the size is raised. A width of 150 against a minimum of 200
    // gives padX 50, and the rows move right by 25 to stay centred.
    if (w < f.MinWidth()) padX = f.MinWidth() - w, w = f.MinWidth();
    if (h < f.MinHeight()) padY = f.MinHeight() - h, h = f.MinHeight();

    if (m_window && m_window->GetParent() == this) m_window->Close();
    m_window = NewPictureSprite();
    if (ref_ptr<IQBg> bg = f.Compose(m_windowPicture.Get(), &f.frame, w, h)) m_window->SetBg(bg.Get());
    AddChild(m_window.Get(), 0);

    static const int32_t kFrames[PatternFrame::Count] = {0, -1, -1, -1, -1, -1};
    const FocusLinks links{};
    int32_t y = f.text.top;
    for (CommonMenuItem& item : m_laidOut) {
        const SIZE s = PictureSize(item.picture.Get());
        // Each row is copied into a picture of the common width, so short commands get a button as
        // wide as long ones.
        ref_ptr<IQBg> row = CreateBg(std::max(maxW, 1), std::max<int32_t>(s.cy, 1), true, false);
        if (row && item.picture) row->Blt(item.picture.Get(), 0, 0, 255, nullptr, nullptr, nullptr, BgBltMode::Alpha);
        if (row) item.picture = row;
        ref_ptr<QLibSpritePattern> pattern(new QLibSpritePattern(item.picture.Get(), 0, kFrames));
        item.button.Reset(new QLibBasicButton(pattern.Get(), ButtonType::Push, false));
        item.button->SetFocusLinks(&links);
        item.button->SetPosition(f.text.left + padX / 2, y + padY / 2, 0);
        if (!item.enabled) {
            item.button->SetEnable(false);
            item.button->SetAlpha(kDisabledAlpha);
        }
        AddChild(item.button.Get(), 2);
        y += s.cy + kRowGap;
    }
    SetSize(w, h);
}

void AvgCommonMenu::OnEffect(int32_t t) {
    const std::string& effect = GetEffectName();
    if (effect.empty()) {
        SetLock(false);
        if (m_idleFrames == 1 && m_initialFocus != -1) {
            auto it = m_idMap.find(static_cast<uint32_t>(m_initialFocus));
            if (it != m_idMap.end() && it->second->button) it->second->button->SetFocus();
            m_initialFocus = -1;
        }
        ++m_idleFrames;
    } else if (effect == "open") {
        SetLock(true);
        if (t >= kOpenMs) {
            SetAlpha(255);
            m_idleFrames = 0;
            ClearEffect();
        } else {
            // The factor is 1 / (100 * 100), so it has to change with kOpenMs. At t = 50, d is -50
            // and k is 0.75, giving alpha 191.
            const float d = static_cast<float>(t - kOpenMs);
            const float k = 1.0f - d * d * 0.0001f;
            SetAlpha(static_cast<uint8_t>(255.0f * k));
        }
    } else if (effect == "close") {
        SetLock(true);
        if (t >= kCloseMs) {
            SetAlpha(0);
            ClearEffect();
        } else if (t >= kCloseHoldMs) {
            // Here 50 is kCloseMs - kCloseHoldMs and 0.0004 is 1 / (50 * 50), so both depend on
            // those constants. At t = 125, k is 0.75 and alpha 63.
            const float d = static_cast<float>(t - kCloseHoldMs - 50);
            const float k = 1.0f - d * d * 0.0004f;
            SetAlpha(static_cast<uint8_t>(255.0f * (1.0f - k)));
        }
    } else {
        SetLock(true);
        ClearEffect();
    }

    // Holds for one frame only, and is worked out during effects too.
    m_cancelled = false;
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    if (EscapeOrRightClickPressed(input)) {
        m_cancelled = true;
    } else if (ButtonPressed(input, KeyButton::MouseLeft)) {
        IQMouse* raw = nullptr;
        if (QLibRootJob* root = QLibGetRootJob()) root->GetInputDevices(&raw, nullptr);
        ref_ptr<IQMouse> mouse = AdoptRef(raw);
        const POINT* pos = mouse ? mouse->GetPos() : nullptr;
        m_cancelled = !pos || !HitTest(pos);
    }

    m_focusedId = -1;
    for (CommonMenuItem& item : m_laidOut) {
        if (!item.button) continue;
        if (item.button->IsOn()) {
            m_selectedId = m_focusedId = item.id;
            // The button can stay on for many frames; restarting the clock on each would keep the
            // blink at its beginning.
            if (m_menuClock.GetPhase() != 1) m_menuClock.Start(0, 1);
            break;
        }
        if (item.button->IsFocused()) m_focusedId = item.id;
    }
    // Comes after the idle branch's unlock and overrides it, so a second choice can't follow the
    // first.
    if (m_selectedId != -1) SetLock(true);
    UpdateCursor();
}

void AvgCommonMenu::UpdateCursor() {
    auto it = m_focusedId == -1 ? m_idMap.end() : m_idMap.find(static_cast<uint32_t>(m_focusedId));
    if (it == m_idMap.end() || !it->second->button) {
        if (m_cursor) m_cursor->SetVisible(false);
    } else {
        if (!m_cursor) {
            m_cursor = NewPictureSprite();
            AddChild(m_cursor.Get(), 1);
        }
        QLibBasicButton* button = it->second->button.Get();
        const RECT text = LayerRectOrEmpty(m_cursorPicture.Get(), "%text");
        const RECT frame = PatternRect(m_cursorPicture.Get(), 0);
        const int32_t pictureW = PictureSize(m_cursorPicture.Get()).cx;
        int32_t bw = 0, bh = 0, bx = 0, by = 0;
        button->GetSize(&bw, &bh);
        button->GetPosition(&bx, &by);
        // The cursor reaches past the button by the picture's margins around its text area: a
        // button of 220, a picture of 240 and a text area of 200 give 260.
        const int32_t wantW = std::max(bw + pictureW - RectWidth(text), RectWidth(frame));
        const int32_t wantH = std::max(bh, RectHeight(frame));
        int32_t cw = 0, ch = 0;
        m_cursor->GetSize(&cw, &ch);
        if ((cw != wantW || ch != wantH) && m_cursorPicture) {
            if (ref_ptr<IQBg> bg = CreateZoomBg(m_cursorPicture.Get(), nullptr, wantW, wantH))
                m_cursor->SetBg(bg.Get());
        }
        m_cursor->SetVisible(true);
        const float x = static_cast<float>(bx - text.left) + 1.0f;
        // Centres the cursor's text area on the row: a row at 100, 30 high, with a text area 24
        // high starting at 4 gives 100 - 4 + 15 - 12 = 99.
        const float y = static_cast<float>(by - text.top + bh / 2 - RectHeight(text) / 2);
        m_cursor->SetPosition(static_cast<int32_t>(x), static_cast<int32_t>(y), 0);
        const char* option = FindLayerOption(m_cursorPicture.Get(), "focus", 0);
        m_cursor->SetBlendMode(option && std::strcmp(option, "add") == 0 ? BgBltMode::Add : BgBltMode::Alpha);
    }
    if (m_cursor && m_menuClock.GetPhase() != 0) {
        // Overrides the visibility set above: hidden for the first 150 ms after a choice, shown
        // for the next 150, and so on.
        m_cursor->SetVisible((m_menuClock.GetTime() / kBlinkMs) % 2 == 1);
        m_cursor->SetTransform(nullptr);
    }
}
