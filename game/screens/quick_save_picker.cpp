/*
 * Shows the quick save slots as a column of entries over the running game and steps frames until
 * one is chosen or the picker is dismissed. The column's place is worked out once, from the screen
 * size and the text window's visible buttons, before the entries are added. Each entry copies what
 * it needs from a scan of the store and settles in its constructor whether it can be chosen. The
 * frame loop then only reads entry states and input, and the installed service connects it to the
 * game's save and load requests.
 */
#include "game/screens/quick_save_picker.h"

#include <algorithm>
#include <vector>

#include "core/if_singleton.h"
#include "core/sjis.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/parts_picture.h"
#include "game/screens/save_items.h"
#include "game/screens/save_sprites.h"
#include "game/system_requests.h"
#include "game/text_window.h"
#include "image/bg_info.h"
#include "platform/folders.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sprite/root_job.h"
#include "sprite/script_window.h"
#include "storage/host_path.h"

namespace {

// The priority the director's text window sits at (0 without one).
int32_t TextWindowPriority() {
    IQScPlayer* player = GetScenarioPlayer();
    IQScDirector* director = player ? player->GetDirector() : nullptr;
    QLibScTextWindow* window = director ? director->GetTextWindow() : nullptr;
    return window ? window->GetPriority() : 0;
}

// The top of the text window's button row as last drawn, or the screen's height while
// no button shows.
int32_t ButtonRowTop(int32_t screenHeight) {
    IQScPlayer* player = GetScenarioPlayer();
    IQScDirector* director = player ? player->GetDirector() : nullptr;
    // A text window of another class casts to null; the loop then does not run and the screen's
    // height is the answer.
    auto* window = dynamic_cast<AVG_TextWindow*>(director ? director->GetTextWindow() : nullptr);
    int32_t top = screenHeight;
    for (int32_t id = 0; window && id < TextWindowButton::Count; ++id) {
        AVG_TextWindowMenuBtn* button = window->GetButton(id);
        const SpriteDrawState* s = button ? button->GetDrawState() : nullptr;
        if (!s || !s->valid || !s->visible || s->width <= 0 || s->height <= 0) continue;
        // Without a transform the top edge is y less the origin: y 680 with origin 10 gives 670. A
        // transformed button may have any corner highest, so each one is compared.
        if (!s->transform) {
            top = std::min(top, static_cast<int32_t>(s->y - s->originY));
            continue;
        }
        for (const auto& corner : s->corners) top = std::min(top, static_cast<int32_t>(corner[1]));
    }
    return top;
}

// Why a slot's file cannot be loaded in the forms its row may show, the fullest first:
// the whole cause, its first sentence, what comes before its first bracket.
std::vector<std::string> CauseForms(const std::string& cause) {
    std::vector<std::string> forms{cause};
    size_t sentence = std::string::npos, bracket = std::string::npos;
    for (size_t i = 0; i < cause.size();) {
        // Steps by whole Shift-JIS characters, so that the second byte of one and the first of the
        // next are not mistaken for a mark. A lead byte at the very end counts as a single byte.
        const bool wide = sjis::IsLeadByte(cause[i]) && i + 1 < cause.size();
        const std::string c = cause.substr(i, wide ? 2 : 1);
        // The sentence keeps its full stop, while the bracket form stops before the bracket. "Bad
        // file(v2)。Retry" gives the whole text, "Bad file(v2)。" and "Bad file".
        if (sentence == std::string::npos && c == "。") sentence = i + c.size();
        if (bracket == std::string::npos && (c == "(" || c == "（")) bracket = i;
        i += c.size();
    }
    // A cut at 0 would be an empty text and one at the full length a repeat of the whole, so both
    // are left out.
    for (size_t end : {sentence, bracket})
        if (end != std::string::npos && end > 0 && end < cause.size()) forms.push_back(cause.substr(0, end));
    return forms;
}

}  // namespace

// Sorts the slot into one of three cases: loadable, present but unreadable, or empty. The last two
// are disabled in load mode only, since saving may still use them. slotIndex counts from 0 and is
// shown from 1, so index 0 reads "01:".
QSaveDataSelectSprite::QSaveDataSelectSprite(int32_t slotIndex, const AVGSaveFileInfo& slot, bool loadMode)
    : m_loadMode(loadMode) {
    ref_ptr<IQBg> picture = LoadPartsPicture((std::string(kSave2Folder) + "qsavesel.png").c_str());
    SetParts(picture.Get(), "");
    const FontDesc font = SavePlateFont();
    m_numText = MakeSaveTextSprite(LayerRectOrEmpty(picture.Get(), "%num"), font, this, 0);
    m_titleText = MakeSaveTextSprite(LayerRectOrEmpty(picture.Get(), "%title"), font, this, 0);
    m_dateText = MakeSaveTextSprite(LayerRectOrEmpty(picture.Get(), "%date"), font, this, 0);
    m_numText->AddTextF("%02d:", slotIndex + 1);
    const auto dateOf = [](const game::FileStamp& time) {
        const platform::CalendarTime& t = time.calendar;
        char date[64];
        std::snprintf(date, sizeof(date), "%4d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
        return std::string(date);
    };
    if (slot.valid) {
        m_title = slot.title;
        m_path = slot.path;
        m_date = dateOf(slot.time);
    } else if (!slot.problem.empty()) {
        // A file that is there but cannot be loaded is not an empty slot: it says so, when
        // it was written and why, as the load screen's entry does. It can be saved over.
        m_title = kUnreadableSaveTitle;
        m_date = dateOf(slot.time);
        // A non-empty m_why marks the unreadable case from here on: it selects the text layout
        // below and lets the picker answer a click on the disabled entry.
        m_why = slot.problem;
        m_path = slot.path;
        if (m_loadMode) SetEnable(false);
    } else {
        // Path, date and reason stay empty, which is how the picker tells an empty slot from an
        // unreadable one.
        m_title = kEmptyQuickSlotTitle;
        if (m_loadMode) SetEnable(false);
    }
    if (m_why.empty()) {
        m_titleText->AddText(m_title.c_str(), nullptr);
        m_dateText->AddText(m_date.c_str(), nullptr);
    } else {
        // The title line with the date; why on the date's line, as much of it as fits.
        m_titleText->AddText((m_title + "  " + m_date).c_str(), nullptr);
        ShowFirstFitting(m_dateText.Get(), CauseForms(m_why));
    }
}

QSaveDataSelectSprite::~QSaveDataSelectSprite() = default;

// At the base screen size the fixed positions are used unchanged, and clearFrom plays no part.
POINT QuickSavePicker::EntryPosition(int32_t index, SIZE screen, int32_t entryHeight, int32_t clearFrom) {
    if (screen.cx == kScreenWidth && screen.cy == kScreenHeight) return POINT{kLeft, kTop + kStep * index};
    // The spacing scales with the screen but never drops below an entry's height plus the gap, so
    // entries cannot overlap. Multiplying before dividing keeps the integer result from losing
    // precision.
    const int32_t step = std::max(kStep * screen.cy / kScreenHeight, entryHeight + kGap);
    // From the first entry's top to the last one's bottom: a step of 60, a height of 50 and five
    // slots would give 60 * 4 + 50 = 290.
    const int32_t column = step * (kQuickSaveSlotCount - 1) + entryHeight;
    // The button row is avoided only when one is showing and the whole column fits above it;
    // otherwise the screen's bottom is the limit.
    const bool clearAbove = clearFrom < screen.cy && clearFrom - kGap >= column;
    const int32_t bottom = clearAbove ? clearFrom - kGap : screen.cy;
    // Starts at the scaled top and moves up as far as needed to end at bottom: a column of 290
    // with bottom 590 starts at 300 or higher. A column taller than the space starts at 0 and runs
    // past the bottom.
    const int32_t top = std::max(0, std::min(kTop * screen.cy / kScreenHeight, bottom - column));
    return POINT{kLeft * screen.cx / kScreenWidth, top + step * index};
}

// Answers the slot number from 1, or -1 for no choice, which includes a missing root job and a
// frame step that fails.
int32_t RunQuickSaveSlotPicker(const SaveStore& store, bool loadMode, const UnloadableSlotClick& unloadable) {
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return -1;
    const int32_t priority = TextWindowPriority() + 1;
    const SIZE screen = GetGameScreenSize();
    const int32_t clearFrom = ButtonRowTop(screen.cy);
    std::vector<ref_ptr<QSaveDataSelectSprite>> entries;
    QSaveDataSelectSprite* first = nullptr;
    {
        // One scan object serves all slots, each FindNext moving it on, so an entry must copy its
        // data while being built. The index has to follow the scan's order because it becomes the
        // returned slot number.
        AVGQuickSaveFileInfo scan(store);
        for (int32_t i = 0; i < kQuickSaveSlotCount && scan.FindNext(); ++i) {
            ref_ptr<QSaveDataSelectSprite> entry = MakeRef<QSaveDataSelectSprite>(i, scan, loadMode);
            root->AddChild(entry.Get(), priority);
            int32_t width = 0, height = 0;
            entry->GetSize(&width, &height);
            const POINT at = QuickSavePicker::EntryPosition(i, screen, height, clearFrom);
            entry->SetPosition(at.x, at.y, 0);
            FocusLinks links;
            links.left = links.right = links.up = links.down = FocusLink::Code(FocusLink::kNearest);
            links.fifth = 0;
            entry->SetFocusLinks(&links);
            // The focus goes to the topmost entry that can be chosen; in load mode with nothing
            // loadable, first stays null and no focus is set.
            if (!first && entry->IsEnabled()) first = entry.Get();
            entries.push_back(entry);
        }
    }
    // The entries leave the root job when the picker ends, however it ends.
    struct Closer {
        // Holds the vector by reference and is declared after it, so it is destroyed first, while
        // the entries are still there to close.
        std::vector<ref_ptr<QSaveDataSelectSprite>>& entries;
        ~Closer() {
            for (auto& entry : entries) entry->Close();
        }
    } closer{entries};

    if (!StepGameFrame()) return -1;
    if (first) first->SetFocus();
    for (;;) {
        if (!StepGameFrame()) return -1;
        // Entry 0 returns 1. This is the way out for enabled entries; the click code below deals
        // with clicks outside the column and on disabled ones.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i]->IsOn()) return int32_t(i) + 1;
        IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
        if (EscapeOrRightClickReleased(input)) return -1;
        if (ButtonReleased(input, KeyButton::MouseLeft)) {
            const POINT* pointer = input->GetMousePos();
            // Stays -1 when no entry is hit or there is no pointer position, and the click then
            // dismisses the picker.
            int32_t over = -1;
            for (size_t i = 0; i < entries.size() && over < 0; ++i)
                if (pointer && entries[i]->HitTest(pointer)) over = int32_t(i);
            if (over < 0) return -1;
            // A slot that cannot be loaded says why on a click, as a load does; the column
            // stays for another choice.
            QSaveDataSelectSprite* entry = entries[size_t(over)].Get();
            // Only an unreadable slot in load mode reaches the callback. If it answers true the
            // slot counts as chosen; on false, or for an empty slot, the loop goes on. The
            // callback is tested before it is called, so it may be left unset.
            if (loadMode && !entry->IsEnabled() && !entry->GetWhy().empty() && unloadable &&
                unloadable(entry->GetPath()))
                return over + 1;
        }
    }
}

void InstallQuickSavePicker(game::GameServices& services) {
    // The stored function refers to the services object that holds it, so that object must stay in
    // place: a copy of it would still call through to the original.
    services.quickSaveSlot = [&services](int32_t mode) {
        const auto unloadable = [&services](const std::string& path) {
            // The player is looked up at the click. Without one the answer is false and the picker
            // stays open.
            IQScPlayer* player = GetScenarioPlayer();
            return player && game::OpenSaveToLoad(services, player, path);
        };
        // Any mode other than Load opens the picker for saving, with unreadable and empty slots
        // enabled.
        return RunQuickSaveSlotPicker(SaveStoreOf(services), mode == game::SaveLoadMode::Load, unloadable);
    };
}
