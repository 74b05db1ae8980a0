/*
 * Turns a scenario menu node into a column of buttons, animates it and writes the pressed row's id
 * back to the node. Setup builds the rows hidden; after that OnEffect picks the work by effect
 * name: open and close frames place the rows from the elapsed time, and a frame without an effect
 * polls the buttons. Effect frames lock the rows and idle frames unlock them. The id in the node
 * also links deciding to closing, which reads it back to see which row stays.
 */
#include "game/choice_window.h"

#include "core/string_util.h"
#include "game/font_sets.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/text_window.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "stage/ease.h"

namespace {

constexpr const char* kRowPicture = "pic/parts/frame/menuwin.png";
// Debug layout: every row at this x.
constexpr int32_t kDebugX = -30;

// Height of the text window of the running director, 0 without one.
int32_t TextWindowHeight() {
    IQScPlayer* player = GetScenarioPlayer();
    IQScDirector* director = player ? player->GetDirector() : nullptr;
    QLibScTextWindow* window = director ? director->GetTextWindow() : nullptr;
    if (!window) return 0;
    int32_t width = 0, height = 0;
    window->GetSize(&width, &height);
    return height;
}

}  // namespace

// ---- one row

AVGMenuParts::AVGMenuParts(IQBg* frame, const char* text, bool alternateFont)
    : AVGPtButton(frame, "", ButtonType::Push, true) {
    FindLayerRect(frame, "%text", 0, &m_textRect);
    m_text = MakeRef<QLibTextSprite>();
    m_text->SetMargins(0, 0, 0, 0);
    m_text->SetLayoutMode(true, false);
    FontDesc font;
    font.textSetting = alternateFont ? kFontSetMenu2 : kFontSetMenu;
    m_text->SetFont(font);
    m_text->StoreDefaultAttrib();
    m_text->SetSize(RectWidth(m_textRect), RectHeight(m_textRect));
    m_text->SetPosition(m_textRect.left, m_textRect.top, 0);
    // The text is shown as it stands: never a format.
    m_text->AddTaggedText(text ? text : "");
    m_text->Layout();
    AddChild(m_text.Get(), 0);
}

AVGMenuParts::~AVGMenuParts() = default;

// ---- layout

MenuRowLayout ComputeMenuRows(int32_t screenHeight, int32_t textHeight, int32_t rowHeight, int32_t rowCount) {
    // With a screen 720 high, a text window of 200 and rows of 60, avail is 520 * 0.8 - 60 = 356.
    // Five rows get a bound of 71, below the preferred 96, so step is 71 and top is (720 - 355) /
    // 2 = 182. Three rows get a bound of 118 and keep 96, with top 216.
    const auto avail = static_cast<int32_t>(static_cast<double>(screenHeight - textHeight) * 0.8 - rowHeight);
    double step = 1.6 * rowHeight;
    // The bound by the room above the text window; taken as unsigned, a negative room
    // is huge and never bounds.
    const uint32_t bound = static_cast<uint32_t>(avail) / static_cast<uint32_t>(rowCount);
    if (static_cast<double>(bound) < step) step = bound;
    MenuRowLayout rows;
    rows.step = static_cast<int32_t>(step);
    // Centred on the whole screen height. A column taller than the screen starts above
    // it (by half the excess) rather than far below it.
    const int64_t spare = int64_t(screenHeight) - int64_t(rowCount) * rows.step;
    rows.top = static_cast<int32_t>(spare >> 1);
    return rows;
}

// ---- the window

AVG_MenuWindow::AVG_MenuWindow(IQScDirector* director) : m_director(director) {}

AVG_MenuWindow::~AVG_MenuWindow() = default;

void AVG_MenuWindow::Setup(IQCDBNode* menu) {
    // The old rows leave the window with the entries that held them.
    for (MenuChoiceEntry& entry : m_entries) entry.button->Close();
    m_entries.clear();
    m_menu = ref_ptr<IQCDBNode>(menu);
    // The page before the choice has ended: its name plate, now empty, goes.
    if (auto* text = dynamic_cast<AVG_TextWindow*>(m_director ? m_director->GetTextWindow() : nullptr))
        text->CloseEmptyNamePlate();
    m_decided = false;
    m_debug = false;
    m_focusDefault = false;
    if (!menu) {
        m_decided = true;
        return;
    }

    // The array lists item ids in display order: {3, 1} puts menu_item/3 above menu_item/1. Ids
    // without a node and hidden items leave no gap, since rows are placed by their index in
    // m_entries. Without the array the menu stays empty.
    for (int32_t i = 0;; ++i) {
        IQCDBDataLongArray* order = menu->CreateLongArray(treepath::kMenuInfoOrder);
        if (!order || i >= order->GetCount()) break;
        const int32_t id = order->Get(i);
        IQCDBNode* item = menu->GetNode(QLibFormatString("menu_item/%d", id).c_str());
        if (!item) continue;
        IQCDBDataString* textItem = item->CreateString("text");
        const std::string text = textItem && textItem->Get() ? textItem->Get() : "";
        const int32_t isDefault = ReadTreeLong(item, "default");
        const int32_t show = ReadTreeLong(item, "show");
        const int32_t jumpFlag = ReadTreeLong(item, "jumpflag");
        if (show == 0) continue;

        ref_ptr<IQBg> frame = LoadPartsPicture(kRowPicture);
        auto button = MakeRef<AVGMenuParts>(frame.Get(), text.c_str(), jumpFlag == 1);
        // Hidden until the first open or close frame shows it, so no row appears at an unplaced
        // position.
        button->SetVisible(0);
        FocusLinks links;
        links.left = links.right = links.up = links.down = FocusLink::Code(FocusLink::kNearest);
        links.fifth = 0;
        button->SetFocusLinks(&links);
        if (show == 2) button->SetEnable(false);
        m_entries.push_back(MenuChoiceEntry{isDefault != 0, button, id});
        AddChild(button.Get(), 0);
    }

    m_debug = ReadTreeLong(menu, "menu_info/debug") == 1;
    // Nothing to choose from: decided at once, with no result written (the scenario
    // reports the missing result).
    if (m_entries.empty()) m_decided = true;
}

void AVG_MenuWindow::OnStart() {
    QLibScMenuWindow::OnStart();
    // Setup clears this flag, so it has to run before the window joins the tree, or the request is
    // lost.
    m_focusDefault = true;
}

// Needs at least one entry, for front() and for the division in ComputeMenuRows; OnEffect turns
// empty menus away before the frame functions call this. The spacing comes from the first row's
// height, while each row is centred by its own width.
void AVG_MenuWindow::ComputeRows(std::vector<int32_t>* xs, std::vector<int32_t>* ys) {
    const SIZE screen = GetGameScreenSize();
    int32_t width = 0, height = 0;
    m_entries.front().button->GetSize(&width, &height);
    const int32_t n = static_cast<int32_t>(m_entries.size());
    const MenuRowLayout rows = ComputeMenuRows(screen.cy, TextWindowHeight(), height, n);
    for (int32_t i = 0; i < n; ++i) {
        m_entries[static_cast<size_t>(i)].button->GetSize(&width, &height);
        xs->push_back(screen.cx / 2 - width / 2);
        ys->push_back(rows.top + i * rows.step);
    }
}

void AVG_MenuWindow::LockAll(bool lock) {
    for (MenuChoiceEntry& entry : m_entries) entry.button->SetLock(lock);
}

void AVG_MenuWindow::OpenFrame(int32_t t) {
    std::vector<int32_t> xs, ys;
    ComputeRows(&xs, &ys);
    const int32_t n = static_cast<int32_t>(m_entries.size());
    // Each row runs behind the one above it: with 4 rows the delay is -50, so at t = 300 the last
    // row sees 150. The total lag stays under 200, which with the 400 of the slide fits the 600 at
    // which the effect ends.
    const int32_t delay = -200 / n;
    for (int32_t i = 0; i < n; ++i) {
        AVGMenuParts* row = m_entries[static_cast<size_t>(i)].button.Get();
        row->SetVisible(1);
        if (m_debug) {
            row->SetPosition(kDebugX, Ease(1, 100, t, 0, ys[size_t(i)]), 0);
            row->SetAlpha(static_cast<uint8_t>(Ease(1, 100, t, 0, 255)));
        } else {
            const int32_t ti = t + i * delay;
            row->SetPosition(Ease(1, 400, ti, 0, xs[size_t(i)]), ys[size_t(i)], 0);
            row->SetAlpha(static_cast<uint8_t>(Ease(1, 400, ti, 0, 255)));
        }
    }
    if (t > (m_debug ? 100 : 600)) ClearEffect();
}

void AVG_MenuWindow::CloseFrame(int32_t t) {
    std::vector<int32_t> xs, ys;
    ComputeRows(&xs, &ys);
    const SIZE screen = GetGameScreenSize();
    const int32_t chosen = ReadTreeLong(m_menu.Get(), treepath::kResultId);
    const int32_t n = static_cast<int32_t>(m_entries.size());
    // With 4 rows the lag is 100 per row and 300 for the last, which ends its slide of 800 at
    // 1100, inside the 1200 of the effect and the shared fade.
    const int32_t delay = -400 / n;
    for (int32_t i = 0; i < n; ++i) {
        const MenuChoiceEntry& entry = m_entries[static_cast<size_t>(i)];
        AVGMenuParts* row = entry.button.Get();
        row->SetVisible(1);
        if (m_debug) {
            if (entry.id != chosen) row->SetPosition(kDebugX, Ease(1, 200, t, ys[size_t(i)], -100), 0);
            row->SetAlpha(static_cast<uint8_t>(Ease(1, 200, t, 255, 0)));
        } else if (entry.id == chosen) {
            row->SetPosition(xs[size_t(i)], ys[size_t(i)], 0);
            row->SetAlpha(255);
        } else {
            // The others slide right, toward x = the screen height, and fade out together.
            const int32_t ti = t + i * delay;
            row->SetPosition(Ease(1, 800, ti, xs[size_t(i)], screen.cy), ys[size_t(i)], 0);
            row->SetAlpha(static_cast<uint8_t>(Ease(1, 1200, t, 255, 0)));
        }
    }
    if (t > (m_debug ? 200 : 1200)) ClearEffect();
}

void AVG_MenuWindow::IdleFrame() {
    // Effect frames end with the rows locked, so they must be unlocked here before the user can
    // press one. The lock for a running request comes at the end because this call would undo it.
    LockAll(false);
    for (MenuChoiceEntry& entry : m_entries) {
        if (!entry.button->IsOn()) continue;
        m_decided = true;
        if (m_menu)
            if (IQCDBDataLong* result = m_menu->CreateLong(treepath::kResultId)) result->Set(entry.id);
        break;
    }
    IQScPlayer* player = GetScenarioPlayer();
    LockAll(player && player->IsRequestRunning());

    // While a request keeps the rows locked the default row refuses the focus, and the flag stays
    // set for another try on the next idle frame.
    if (m_focusDefault) FocusDefaultRow();
}

void AVG_MenuWindow::FocusDefaultRow() {
    MenuChoiceEntry* first = nullptr;
    // The whole list is searched before any focus is set, so a focused row further down still
    // counts. With several defaults the first in display order is taken.
    for (MenuChoiceEntry& entry : m_entries) {
        // The user was quicker: the focus stays where it went.
        if (entry.button->IsFocused()) {
            m_focusDefault = false;
            return;
        }
        if (!first && entry.isDefault) first = &entry;
    }
    if (!first) {
        m_focusDefault = false;
        return;
    }
    first->button->SetFocus();
    if (first->button->IsFocused()) m_focusDefault = false;
}

void AVG_MenuWindow::OnEffect(int32_t elapsed) {
    const std::string& effect = GetEffectName();
    if (effect.empty()) {
        IdleFrame();
        return;
    }
    // The frame functions divide by the number of rows, so an empty menu must end its effect here.
    // An unknown effect ends too, so it can't run on forever.
    if (m_entries.empty() || (effect != "open" && effect != "close")) {
        ClearEffect();
        return;
    }
    if (effect == "open")
        OpenFrame(elapsed);
    else
        CloseFrame(elapsed);
    LockAll(true);
}
