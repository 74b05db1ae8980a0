/*
 * Builds a text window and a choice window from boxes and text sprites, with the layout computed
 * from the screen size. Fonts go by GUID: RegisterPlainWindowFonts creates the settings that
 * PlainWindowFontDesc later names, so registration has to come first and for the same screen
 * height. The text window makes its sprites once in Build; SetupPage and SetText fill them,
 * OnEffect ends the reveal and Update blinks the cursor. The choice window makes its rows anew in
 * Setup; OnInput turns pointer and keys into Select and Decide, and a decision blocks further
 * input until the next Setup.
 */
#include "stage/plain_windows.h"

#include <algorithm>
#include <cstdlib>

#include "scenario/tree_paths.h"
#include "shell/input_buttons.h"
#include "sprite/font_setting.h"
#include "stage/text_markup.h"

namespace {

constexpr const char* kFace = "ＭＳ Ｐゴシック";

// 22 pixels on a screen 600 high, scaled in whole numbers: 720 gives 15840 / 600 = 26. The floor
// of 12 takes over below a height of 328.
int32_t TextHeight(int32_t screenHeight) { return std::max(12, screenHeight * 22 / 600); }

}  // namespace

// Carries no glyph height: that was fixed when the setting was registered. Only the line spacing
// is worked out here, 10 at a height of 600 and at least 4.
FontDesc PlainWindowFontDesc(const GUID& text, int32_t screenHeight) {
    FontDesc d;
    d.textSetting = text;
    d.rubySetting = PlainWindowFont::kRuby;
    d.lineSpacing = std::max(4, screenHeight / 60);
    d.textFace = d.rubyFace = kFace;
    return d;
}

HRESULT RegisterPlainWindowFonts(int32_t screenHeight) {
    const int32_t h = TextHeight(screenHeight);
    // At a height of 600 the rows come out as 22 for text and menu, 19 for the name (198 / 10) and
    // 11 for ruby. Ruby has its own floor of 8, since half of the smallest text height would be 6.
    const struct {
        GUID id;
        int32_t height;
        const char* markup;
    } rows[] = {
        {PlainWindowFont::kText, h, "<font color=ffffffff><edge size=2 color=102040c0>"},
        {PlainWindowFont::kName, h * 9 / 10, "<font color=fff0c0ff><edge size=2 color=402010c0>"},
        {PlainWindowFont::kMenu, h, "<font color=ffffffff><edge size=2 color=203050c0>"},
        {PlainWindowFont::kRuby, std::max(8, h / 2), "<font color=ffffffff>"},
    };
    // Stops at the first failure and does not undo the settings already made.
    for (const auto& r : rows)
        if (HRESULT hr = CreateFontSetting(r.id, kFace, r.height, r.markup); QLibFailed(hr)) return hr;
    return QLIB_S_OK;
}

// ---- text window ----

QLibPlainTextWindow::QLibPlainTextWindow(int32_t screenWidth, int32_t screenHeight)
    : m_width(std::max(1, screenWidth)), m_height(std::max(1, screenHeight)) {
    // The sizes are clamped to at least 1 by now, so Build works with positive numbers even for a
    // 0 x 0 screen.
    Build();
}

QLibPlainTextWindow::~QLibPlainTextWindow() = default;

// Runs once, from the constructor. On an 800 x 600 screen the margin is 20 and the panel 760 x 180
// at (20, 400), which leaves the same margin on the left, right and bottom. The children are
// placed relative to the window, hence the small numbers below.
void QLibPlainTextWindow::Build() {
    const int32_t margin = m_width / 40;
    m_panelW = m_width - 2 * margin;
    m_panelH = m_height * 3 / 10;
    m_panelX = margin;
    m_panelY = m_height - m_panelH - margin;
    SetPosition(m_panelX, m_panelY, 0);
    SetSize(m_panelW, m_panelH);

    const int32_t textH = TextHeight(m_height);
    m_panel.Reset(new QLibSpriteBox);
    m_panel->SetSize(m_panelW, m_panelH);
    m_panel->SetColor(0x10, 0x18, 0x30, 0xC0);
    AddChild(m_panel.Get(), 0);

    // With a text height of 22 the plate is 22 + 11 + 8 = 41 high. Its y of -45 puts it above the
    // panel's top edge with a gap of 4.
    const int32_t plateW = m_panelW / 4, plateH = textH + textH / 2 + 8;
    m_plate.Reset(new QLibSpriteBox);
    m_plate->SetPosition(0, -plateH - 4, 0);
    m_plate->SetSize(plateW, plateH);
    m_plate->SetColor(0x30, 0x20, 0x18, 0xD0);
    m_plate->SetVisible(0);
    AddChild(m_plate.Get(), 1);

    m_name.Reset(new QLibTextSprite);
    m_name->SetPosition(0, -plateH - 4, 0);
    m_name->SetSize(plateW, plateH);
    m_name->SetMargins(12, (plateH - textH) / 2, 12, 0);
    m_name->SetFont(PlainWindowFontDesc(PlainWindowFont::kName, m_height));
    // The name appears at once and stays out of the reveal: OnEffect watches only the body.
    m_name->SetTextSpeed(0);
    m_name->StoreDefaultAttrib();
    AddChild(m_name.Get(), 2);

    // At a height of 600 pad is 15, so the body's text starts 30 from the left and 15 + 11 = 26
    // from the top. The wait cursor below uses the same pad to line up with the right and bottom
    // margins.
    const int32_t pad = std::max(8, m_height / 40);
    m_body.Reset(new QLibTextSprite);
    m_body->SetSize(m_panelW, m_panelH);
    m_body->SetMargins(pad * 2, pad + textH / 2, pad * 2, pad);
    m_body->SetFont(PlainWindowFontDesc(PlainWindowFont::kText, m_height));
    m_body->SetTextSpeed(m_textSpeed);
    m_body->StoreDefaultAttrib();
    AddChild(m_body.Get(), 2);

    const int32_t c = std::max(6, textH / 2);
    m_cursor.Reset(new QLibSpriteBox);
    m_cursor->SetPosition(m_panelW - pad * 2 - c, m_panelH - pad - c, 0);
    m_cursor->SetSize(c, c);
    m_cursor->SetColor(0xF0, 0xE0, 0x90, 0xFF);
    m_cursor->SetVisible(0);
    AddChild(m_cursor.Get(), 3);
}

RECT QLibPlainTextWindow::GetPanelRect() const {
    return RECT{m_panelX, m_panelY, m_panelX + m_panelW, m_panelY + m_panelH};
}

// Null counts as an empty name. m_nameText keeps the raw name, markup included, and the plate's
// visibility follows that raw string, not the expanded text.
void QLibPlainTextWindow::SetupPage(const char* name, const char* trueName, const char* voice, int32_t volume) {
    (void)trueName, (void)voice, (void)volume;
    m_nameText = name ? name : "";
    m_name->Clear();
    if (!m_nameText.empty()) ExpandTextMarkup(m_name.Get(), m_nameText.c_str(), m_player);
    m_plate->SetVisible(!m_nameText.empty());
}

// The reveal speed is handed to the body here, so a SetTextSpeed on the window takes effect with
// the next SetText. m_text keeps the text before markup expansion.
void QLibPlainTextWindow::SetText(const char* text) {
    m_text = text ? text : "";
    m_body->Clear();
    m_body->SetTextSpeed(m_textSpeed);
    if (!m_text.empty()) ExpandTextMarkup(m_body.Get(), m_text.c_str(), m_player);
}

void QLibPlainTextWindow::ClearText() {
    m_text.clear();
    m_nameText.clear();
    m_body->Clear();
    m_name->Clear();
    m_plate->SetVisible(0);
    // Goes through the setter because hiding the sprite alone would not last: Update shows it
    // again while m_cursorVisible is set.
    SetWaitCursorVisible(false);
}

void QLibPlainTextWindow::SetTextVisible(bool visible) { SetVisible(visible ? 1 : 0); }

bool QLibPlainTextWindow::IsTextVisible() { return IsVisible() != 0; }

bool QLibPlainTextWindow::IsTextOverflow() {
    // Lays the text out first so that the answer covers what was added since the last layout.
    m_body->Layout();
    return m_body->IsOverflow();
}

bool QLibPlainTextWindow::IsNameOverflow() {
    // The plate holds one line: a name that wraps to a second one does not fit.
    m_name->Layout();
    return m_name->IsOverflow();
}

void QLibPlainTextWindow::SetWaitCursorVisible(bool visible) {
    // The blink restarts only on the change from hidden to shown. Repeated calls with true leave
    // the count alone, so a caller may repeat them each frame without freezing the blink in its
    // first phase.
    if (visible && !m_cursorVisible) m_frames = 0;
    // Holds what was asked for, while the sprite's own visibility also follows the blink.
    // IsWaitCursorVisible therefore stays true during the dark frames.
    m_cursorVisible = visible;
    m_cursor->SetVisible(visible ? 1 : 0);
}

// Handles only "text_effect" and leaves other effects to the base class. A request to finish shows
// the rest of the text first, so the check after it can end the effect in the same call. Without a
// request the effect ends once the body has revealed everything by itself.
void QLibPlainTextWindow::OnEffect(int32_t elapsed) {
    if (GetEffectName() != "text_effect") {
        QLibScTextWindow::OnEffect(elapsed);
        return;
    }
    if (IsEffectDone()) m_body->ShowAll();
    if (m_body->IsAllShown()) ClearEffect();
}

void QLibPlainTextWindow::Update() {
    QLibScTextWindow::Update();
    if (m_cursorVisible) {
        // Blinks: 20 frames on, 10 off.
        ++m_frames;
        m_cursor->SetVisible((m_frames % 30) < 20 ? 1 : 0);
    }
}

// ---- choice window ----

QLibPlainMenuWindow::QLibPlainMenuWindow(int32_t screenWidth, int32_t screenHeight)
    : m_width(std::max(1, screenWidth)), m_height(std::max(1, screenHeight)) {
    // On an 800 x 600 screen a row is 480 x 44 with a gap of 14. The window stands at y = 0 and is
    // as high as the screen, so a row's y is the same in the window and on the screen; GetRowRect
    // relies on that.
    m_rowW = m_width * 6 / 10;
    m_rowH = TextHeight(m_height) * 2;
    m_rowGap = m_rowH / 3;
    SetPosition((m_width - m_rowW) / 2, 0, 0);
    SetSize(m_rowW, m_height);
    // Links make the root job hand this window the keyboard; they keep the focus where it is.
    FocusLinks links;
    links.left = links.right = links.up = links.down = FocusLink::Code(FocusLink::kStay);
    SetFocusLinks(&links);
}

QLibPlainMenuWindow::~QLibPlainMenuWindow() { ClearRows(); }

// m_selected and m_pressed are indices into m_rows, so they are reset together with it. m_menu and
// m_decided are left to Setup.
void QLibPlainMenuWindow::ClearRows() {
    for (Row& r : m_rows) {
        if (r.box) r.box->Close();
        if (r.label) r.label->Close();
    }
    if (m_titleLabel) m_titleLabel->Close();
    m_titleLabel.Release();
    m_title.clear();
    m_rows.clear();
    m_selected = m_pressed = -1;
}

void QLibPlainMenuWindow::Setup(IQCDBNode* menu) {
    ClearRows();
    m_menu.Reset(menu);
    m_decided = false;
    // A null menu leaves an undecided window without rows, for which OnInput returns false.
    if (!menu) return;
    struct Item {
        int32_t id, order;
        std::string text;
        bool enabled;
    };
    std::vector<Item> items;
    IQCDBDataLongArray* order = nullptr;
    // The type is checked before the cast, which checks nothing itself. With data of another type
    // order stays null and the items sort by id.
    if (IQCDBData* d = menu->GetData(treepath::kMenuInfoOrder); d && d->GetType() == QLIB_CDB_LONG_ARRAY)
        order = static_cast<IQCDBDataLongArray*>(d);
    if (IQCDBNode* list = menu->FindNode("menu_item")) {
        QLibCDBEnum* e = list->BeginChild();
        while (IQCDBNode* item = list->NextChild(e)) {
            const char* name = item->GetName();
            char* end = nullptr;
            const long id = std::strtol(name ? name : "", &end, 10);
            // An item's id is its node name, which must be a number to its last character: "12"
            // counts, "12a" and an empty name are passed over.
            if (!name || end == name || *end) continue;
            IQCDBDataLong* show = GetCDBLong(item, "show");
            // A missing "show" counts as 1. 0 leaves the item out, 2 lists it greyed, and other
            // values list it as selectable.
            const int32_t shown = show ? show->Get() : 1;
            if (shown == 0) continue;
            IQCDBDataString* text = GetCDBString(item, "text");
            Item it{int32_t(id), int32_t(id), text ? text->Get() : "", shown != 2};
            // The order array is indexed by id; an id outside it keeps the id itself as its sort
            // key. With ids 0, 1, 2 and the array {5, 1} the keys are 5, 1, 2, so the rows read 1,
            // 2, 0.
            if (order && id >= 0 && id < order->GetCount()) it.order = order->Get(int32_t(id));
            items.push_back(std::move(it));
        }
        list->EndChild(e);
    }
    // Stable, so that items with equal keys keep their order in the tree.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });

    const int32_t n = int32_t(items.size());
    // Centres the block of rows on two fifths of the height. Three rows at 800 x 600 take 3 * 44 +
    // 2 * 14 = 160, so the top is 240 - 80 = 160. A block too tall for that starts at 0 and grows
    // downwards.
    m_top = (m_height * 2 / 5) - (n * m_rowH + std::max(0, n - 1) * m_rowGap) / 2;
    m_top = std::max(0, m_top);
    const int32_t textH = TextHeight(m_height);
    if (IQCDBData* title = menu->GetData(treepath::kMenuInfoTitle); title && title->GetType() == QLIB_CDB_STRING)
        m_title = static_cast<IQCDBDataString*>(title)->Get();
    if (!m_title.empty()) {
        m_titleLabel.Reset(new QLibTextSprite);
        // One row and one gap above the first row, 160 - 58 = 102 in the example above, but not
        // above the screen's top edge.
        m_titleLabel->SetPosition(0, std::max(0, m_top - m_rowH - m_rowGap), 0);
        m_titleLabel->SetSize(m_rowW, m_rowH);
        m_titleLabel->SetMargins(16, (m_rowH - textH) / 2 - 2, 16, 0);
        m_titleLabel->SetFont(PlainWindowFontDesc(PlainWindowFont::kMenu, m_height));
        m_titleLabel->SetTextSpeed(0);
        m_titleLabel->SetAlignCenter();
        m_titleLabel->StoreDefaultAttrib();
        m_titleLabel->AddText(m_title.c_str(), nullptr);
        AddChild(m_titleLabel.Get(), 1);
    }
    for (int32_t i = 0; i < n; ++i) {
        Row r;
        r.id = items[size_t(i)].id;
        r.text = items[size_t(i)].text;
        r.enabled = items[size_t(i)].enabled;
        const int32_t y = m_top + i * (m_rowH + m_rowGap);
        r.box.Reset(new QLibSpriteBox);
        r.box->SetPosition(0, y, 0);
        r.box->SetSize(m_rowW, m_rowH);
        AddChild(r.box.Get(), 0);
        r.label.Reset(new QLibTextSprite);
        r.label->SetPosition(0, y, 0);
        r.label->SetSize(m_rowW, m_rowH);
        r.label->SetMargins(16, (m_rowH - textH) / 2 - 2, 16, 0);
        r.label->SetFont(PlainWindowFontDesc(PlainWindowFont::kMenu, m_height));
        r.label->SetTextSpeed(0);
        r.label->SetAlignCenter();
        r.label->StoreDefaultAttrib();
        r.label->AddText(r.text.c_str(), nullptr);
        r.label->SetAlpha(r.enabled ? 255 : 110);
        AddChild(r.label.Get(), 1);
        m_rows.push_back(std::move(r));
    }
    // Gives the new boxes their first colours; no row is chosen until the pointer or a key picks
    // one.
    Select(-1);
}

// Repaints every row, so the former choice loses its colour. Being disabled outranks being chosen.
// The index is not checked: callers pass a valid row or -1.
void QLibPlainMenuWindow::Select(int32_t i) {
    m_selected = i;
    for (int32_t k = 0; k < int32_t(m_rows.size()); ++k) {
        QLibSpriteBox* box = m_rows[size_t(k)].box.Get();
        if (!m_rows[size_t(k)].enabled)
            box->SetColor(0x30, 0x30, 0x38, 0xA0);
        else if (k == i)
            box->SetColor(0xC8, 0x60, 0x40, 0xE0);
        else
            box->SetColor(0x18, 0x28, 0x50, 0xD0);
    }
}

RECT QLibPlainMenuWindow::GetRowRect(int32_t i) const {
    if (i < 0 || i >= int32_t(m_rows.size())) return RECT{};
    const int32_t x = (m_width - m_rowW) / 2, y = m_top + i * (m_rowH + m_rowGap);
    return RECT{x, y, x + m_rowW, y + m_rowH};
}

// A point in the gap between two rows gives -1. Disabled rows are found too, so callers check
// enabled themselves. Right and bottom edges are exclusive, as in a RECT.
int32_t QLibPlainMenuWindow::RowAt(const POINT* pos) const {
    if (!pos) return -1;
    for (int32_t i = 0; i < int32_t(m_rows.size()); ++i) {
        const RECT r = GetRowRect(i);
        if (pos->x >= r.left && pos->x < r.right && pos->y >= r.top && pos->y < r.bottom) return i;
    }
    return -1;
}

// Writes the item's id, not the row index, which differs once items are hidden or reordered. After
// the first success m_decided turns later calls away, so the result cannot be overwritten before
// the next Setup.
void QLibPlainMenuWindow::Decide(int32_t i) {
    if (m_decided || i < 0 || i >= int32_t(m_rows.size()) || !m_rows[size_t(i)].enabled) return;
    Select(i);
    if (m_menu) m_menu->CreateLong(treepath::kResultId)->Set(m_rows[size_t(i)].id);
    m_decided = true;
}

bool QLibPlainMenuWindow::OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) {
    if (m_decided || m_rows.empty() || IsEffectRunning() || (uiFlags & (UIFlags::Locked | UIFlags::Disabled)))
        return false;
    if (mouse) {
        const POINT* pos = mouse->GetPos();
        const int32_t over = RowAt(pos);
        // Only a moving pointer selects, so one resting on a row does not take the choice back
        // from the keys.
        if (mouse->IsMoved() && over >= 0 && m_rows[size_t(over)].enabled && over != m_selected) Select(over);
        const uint32_t button = mouse->GetButton(0);
        // A click counts when press and release fall on the same row. A release elsewhere just
        // forgets the press, and the test for over >= 0 keeps a click in a gap (-1 both times)
        // from counting.
        if (button & QLIB_MOUSE_DOWN) m_pressed = over;
        if (button & QLIB_MOUSE_UP) {
            if (over >= 0 && over == m_pressed) Decide(over);
            m_pressed = -1;
        }
    }
    if (input && !m_decided) {
        const int32_t n = int32_t(m_rows.size());
        auto step = [&](int32_t dir) {
            int32_t i = m_selected;
            for (int32_t k = 0; k < n; ++k) {
                // With no choice yet, down starts at the first row and up at the last. Otherwise
                // it wraps: of 3 rows, down from 2 gives (2 + 1 + 3) % 3 = 0 and up from 0 gives
                // 2. Disabled rows are stepped over, and n tries at most end the search when none
                // is enabled.
                i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
                if (m_rows[size_t(i)].enabled) {
                    Select(i);
                    return;
                }
            }
        };
        if (ButtonStepped(input, QLIB_INPUT_DOWN)) step(1);
        if (ButtonStepped(input, QLIB_INPUT_UP)) step(-1);
        // Comes after the steps, so a direction and the decide key in the same call take the row
        // just reached.
        if (ButtonPressed(input, QLIB_INPUT_DECIDE) && m_selected >= 0) Decide(m_selected);
    }
    return true;
}
