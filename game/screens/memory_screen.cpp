/*
 * Builds the gallery's sprites once, puts them under the root job and runs a frame loop of its own
 * until the user leaves. Each pass of that loop polls the close button, one event of the current
 * tab's list and the tab buttons, and may go off into the picture viewer or a scene replay before
 * it continues. Visible changes follow one pattern: prepare the scene fader on the old picture,
 * change the sprites, then run the cross fade. The tab buttons' on state decides which list Show
 * reveals, while m_currentTab decides whose events are read, so the two have to change together.
 */
#include "game/screens/memory_screen.h"

#include <algorithm>
#include <string>

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "game/avg_director.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/screens/cg_viewer.h"
#include "game/screens/screen_transitions.h"
#include "scenario/sc_buttons.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sprite/root_job.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

using namespace memscreen;

namespace {

// Priorities under the root job.
constexpr int32_t kBackgroundPriority = 0;
constexpr int32_t kWindowPriority = 1;
constexpr int32_t kMusicPriority = 1;
constexpr int32_t kClosePriority = 2;
constexpr int32_t kListPriority = 100;
constexpr int32_t kIndicatorPriority = 100;
constexpr int32_t kTabPriority = 102;
constexpr int32_t kFigurePriority = 103;
// Has the same number as the lists and indicators but never meets them: the white picture is added
// only while Show(false) has the gallery out of the tree.
constexpr int32_t kWhitePriority = 100;

// A layer that is not found gives an empty rectangle, so PlaceAt puts its sprite at 0, 0. The
// reset drops whatever a failed search left in r.
RECT Layer(IQBg* layout, const char* name, int32_t index) {
    RECT r{};
    if (!FindLayerRect(layout, name, index, &r)) r = RECT{};
    return r;
}

void PlaceAt(QLibSprite* sprite, IQBg* layout, const char* name, int32_t index) {
    const RECT r = Layer(layout, name, index);
    sprite->SetPosition(r.left, r.top, 0);
}

ref_ptr<AVGPtButton> NewButton(IQBg* sheet, const char* part) {
    ref_ptr<AVGPtButton> button(new AVGPtButton(sheet, part, ButtonType::Push, true));
    FocusLinks links;  // -1 in every direction: the nearest sprite that way
    button->SetFocusLinks(&links);
    return button;
}

bool CancelPressed() { return ButtonPressed(QLibIfSingleton<IQInput>::Get(IID_IQInput), ScButton::Cancel); }

// Keeps a completion value within what a percent figure counts to: 103 becomes 100 and -1 becomes
// 0. The indicators get the unclamped value.
int32_t Clamp100(int32_t v) { return std::clamp(v, 0, 100); }

}  // namespace

AVGMemoryScreen::AVGMemoryScreen() = default;

// The sprites leave the tree with the screen.
AVGMemoryScreen::~AVGMemoryScreen() { TearDown(); }

// Tabs 0 to 2 index the picture lists directly and 3 to 5 the scene lists after subtracting 3, so
// tab 4 is m_evLists[1], category 'T'. The pointer is borrowed, and null before Build has made the
// lists.
AvgListControl* AVGMemoryScreen::GetTabList(int32_t tab) {
    if (!ValidTab(tab)) return nullptr;
    if (tab < kLetterCount) return m_cgLists[tab].Get();
    return m_evLists[tab - kLetterCount].Get();
}

// The player is checked before any member changes, so a failed call leaves the screen as it was.
HRESULT AVGMemoryScreen::Build(int32_t tab) {
    if (!GetScenarioPlayer()) return QLIB_E_FAIL;
    if (!ValidTab(tab)) tab = 0;

    m_background = NewPictureSprite();
    m_background->SetBg(LoadPartsPicture(kBackgroundPicture).Get());
    m_background->SetPosition(0, 0, 0);

    ref_ptr<IQBg> layout = LoadPartsPicture(kLayoutPicture);
    m_window = NewPictureSprite();
    const RECT win = Layer(layout.Get(), "win", 0);
    if (layout) m_window->SetBgRect(layout.Get(), &win);
    m_window->SetPosition(win.left, win.top, 0);

    ref_ptr<IQBg> tabSheet = LoadPartsPicture(kTabPicture);
    // The buttons share one sheet and differ only by part: "cg" for tabs 0 to 2, "ev" for 3 to 5.
    // The tab number also picks the numbered layer that places each one.
    for (int32_t t = 0; t < kTabCount; ++t) {
        m_tabs[t] = NewButton(tabSheet.Get(), t < kLetterCount ? "cg" : "ev");
        PlaceAt(m_tabs[t].Get(), layout.Get(), "%btn_common", t);
    }
    m_close = NewButton(LoadPartsPicture(kClosePicture).Get(), "");
    PlaceAt(m_close.Get(), layout.Get(), "%btn_close", 0);

    // A picture category's index is also its tab and figure index. The first two categories have
    // an indicator as well; the third has only its figure.
    for (int32_t i = 0; i < kLetterCount; ++i) {
        m_cgLists[i].Reset(new MemThumbCgListMenu(kLetters[i]));
        m_cgLists[i]->SetupLayout();
        const int32_t completion = m_cgLists[i]->GetCompletion();
        m_figures[i].Reset(new PercSprite);
        m_figures[i]->SetTarget(Clamp100(completion));
        if (i < kIndicatorCount) {
            m_indicators[i].Reset(new PercCharIndicator(i));
            m_indicators[i]->SetLevel(completion);
            PlaceAt(m_indicators[i].Get(), layout.Get(), "%char", i);
        }
    }
    // Scene figures follow the three picture figures, so category 1 fills figure 4, matching its
    // tab number.
    for (int32_t i = 0; i < kLetterCount; ++i) {
        m_evLists[i].Reset(new MemThumbEvListMenu(kLetters[i]));
        m_evLists[i]->SetupLayout();
        m_figures[kLetterCount + i].Reset(new PercSprite);
        m_figures[kLetterCount + i]->SetTarget(Clamp100(m_evLists[i]->GetCompletion()));
    }
    for (int32_t j = 0; j < kTabCount; ++j) PlaceAt(m_figures[j].Get(), layout.Get(), "%percent", j);

    m_music.Reset(new MemoryBtnControl);

    // The button must be on and m_built set before Show(true): Show returns at once on an unbuilt
    // screen and finds the list to reveal by asking which tab is on.
    m_tabs[tab]->SetOn(true);
    m_currentTab = tab;
    m_built = true;

    PrepareTransition();
    Show(true);
    RunCrossFade(kOpenFadeMs);
    // The later the tab, the longer its count: 400 ms for tab 0, 540 for tab 1, up to 400 + 5 *
    // 140 = 1100 for tab 5.
    for (int32_t j = 0; j < kTabCount; ++j) m_figures[j]->StartCount(kCountMs + kCountStepMs * j);
    return QLIB_S_OK;
}

void AVGMemoryScreen::Show(bool visible) {
    if (!m_built) return;
    // Closing only takes the sprites out of the tree. The members still hold them, so a later
    // Show(true) can add the same objects again.
    if (!visible) {
        m_close->Close();
        m_music->Close();
        for (auto& t : m_tabs) t->Close();
        for (auto& l : m_cgLists) l->Close();
        for (auto& l : m_evLists) l->Close();
        for (auto& f : m_figures) f->Close();
        for (auto& c : m_indicators) c->Close();
        m_window->Close();
        m_background->Close();
        return;
    }
    QLibRootJob* root = QLibGetRootJob();
    if (!root) return;
    root->AddChild(m_background.Get(), kBackgroundPriority);
    root->AddChild(m_window.Get(), kWindowPriority);
    // Every list goes in hidden, and the loop at the end reveals the one whose tab is on. This
    // also puts the right list back after a viewer or replay.
    for (auto& l : m_cgLists) {
        root->AddChild(l.Get(), kListPriority);
        l->SetVisible(false);
    }
    for (auto& l : m_evLists) {
        root->AddChild(l.Get(), kListPriority);
        l->SetVisible(false);
    }
    for (auto& t : m_tabs) root->AddChild(t.Get(), kTabPriority);
    for (auto& f : m_figures) root->AddChild(f.Get(), kFigurePriority);
    for (auto& c : m_indicators) root->AddChild(c.Get(), kIndicatorPriority);
    root->AddChild(m_music.Get(), kMusicPriority);
    root->AddChild(m_close.Get(), kClosePriority);
    for (int32_t t = 0; t < kTabCount; ++t)
        if (m_tabs[t]->IsOn()) GetTabList(t)->SetVisible(true);
}

HRESULT AVGMemoryScreen::Run() {
    if (!m_built) return QLIB_S_OK;
    StepGameFrame();
    // The close button is tested before choices are taken, so a list event waiting in the same
    // frame is not acted on. A false StepGameFrame ends the loop too.
    while (!CancelPressed()) {
        if (m_close->IsOn()) break;
        TakeChoice();
        SwitchTabs();
        if (!StepGameFrame()) break;
    }
    // The button would otherwise stay on and end the next Run on its first pass.
    m_close->SetOn(false);
    PrepareTransition();
    return QLIB_S_OK;
}

void AVGMemoryScreen::TakeChoice() {
    AvgListControl* list = GetTabList(m_currentTab);
    // Peeking first leaves events with other names in the queue.
    if (!list || list->PeekEventName() != "push") return;
    AvgUICallbackStatus event;
    if (!list->PopEvent(&event)) return;
    if (m_currentTab < kLetterCount) {
        CgData data;
        // With fewer than 21 values data stays empty and counts as unseen. If only place 1 has
        // been seen, the last value is 2 and the viewer opens. The event is already popped, so an
        // unseen thumbnail's click is used up.
        data.FromValues(event.values);
        if (!data.AnySeen()) return;
        PrepareTransition();
        Show(false);
        WatchCG(data);
        Show(true);
        RunCrossFade(kViewerFadeMs);
        return;
    }
    // The emptiness tests guard the indexing below. A scene not yet seen sends "no" and is dropped
    // here.
    if (event.values.empty() || event.strings.empty() || event.strings[0] != "look") return;
    ReplayScene(event.values[0]);
}

void AVGMemoryScreen::WatchCG(const CgData& data) { cgview::WatchCgVariants(data.numbers, data.seen); }

void AVGMemoryScreen::SetMenuState(int32_t state) {
    if (m_menuState) m_menuState(state);
}

void AVGMemoryScreen::ReplayScene(int32_t event) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    PrepareTransition();
    Show(false);
    m_music->Stop(kReplayMusicFadeMs);
    RunCrossFade(kViewerFadeMs);

    // A factory may answer null, which is why Open and Close are guarded.
    ref_ptr<IQScDirector> director = m_newDirector ? m_newDirector() : ref_ptr<IQScDirector>(new AvgDirector);
    if (director) director->Open();
    SetMenuState(kMenuReplay);
    player->NewGame(nullptr);
    // The new game state knows only the scenario's own names: the scene calls the
    // protagonist by the names the player entered.
    AvgDirector::UseLastEnteredNames(player);
    IQCDBNode* system = player->GetSystemCDB();
    // Back to 0 however the replay ends (a quit unwinds through here).
    struct ReplayMark {
        IQCDBNode* system;
        explicit ReplayMark(IQCDBNode* s) : system(s) { WriteCDBLong(system, kReplayKey, 1); }
        ~ReplayMark() { WriteCDBLong(system, kReplayKey, 0); }
    };
    {
        // The block ends the mark's life before the fade to white, so the replay flag is back to 0
        // by then.
        ReplayMark mark(system);
        // Event 12 reads "event/12/label". A missing row or null text gives an empty label, which
        // is still handed to RunEvent.
        IQCDBDataString* item =
            GetCDBString(player->GetTableCDB(), ("event/" + std::to_string(event) + "/label").c_str());
        const std::string label = item && item->Get() ? item->Get() : "";
        player->RunEvent(director.Get(), label.c_str(), true);
    }

    PrepareTransition();
    {
        // Fades from the scene's last picture to white, then prepares the fader again while white
        // is showing. The sprite can then go, and the gallery's fade starts from white.
        ref_ptr<QLibSpriteBg> white = NewPictureSprite();
        white->SetBg(LoadPartsPicture(kWhitePicture).Get());
        white->SetPosition(0, 0, 0);
        if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(white.Get(), kWhitePriority);
        RunCrossFade(kWhiteFadeMs);
        PrepareTransition();
        white->Close();
    }
    if (director) director->Close();
    SetMenuState(kMenuGallery);

    Show(true);
    // The scene may have shown new pictures, so the lists are read again before their completion
    // is asked for. A count of 0 ms skips the slow count-up used on opening.
    for (int32_t i = 0; i < kLetterCount; ++i) {
        m_cgLists[i]->LoadEntries();
        m_figures[i]->SetTarget(Clamp100(m_cgLists[i]->GetCompletion()));
        m_figures[i]->StartCount(0);
    }
    StepGameFrame();
    RunCrossFade(kViewerFadeMs);
    m_music->Play();
}

void AVGMemoryScreen::SwitchTabs() {
    const int32_t previous = m_currentTab;
    AvgListControl* toShow = nullptr;
    AvgListControl* toHide = nullptr;
    // With several buttons down the highest tab wins: tabs 1 and 4 together select 4. A press on
    // the current tab alone changes nothing and returns below.
    for (int32_t j = 0; j < kTabCount; ++j) {
        if (!(m_tabs[j]->GetStatus() & ButtonStatus::Down)) continue;
        m_currentTab = j;
        toShow = GetTabList(j);
        for (int32_t k = 0; k < kTabCount; ++k)
            if (k != j && m_tabs[k]->IsOn()) toHide = GetTabList(k);
    }
    if (m_currentTab == previous) return;

    QLibRootJob* root = QLibGetRootJob();
    // Held by reference so that the focused sprite outlives the fade; the focus is given back
    // after the tabs are unlocked and a frame has passed.
    ref_ptr<QLibUISprite> focus(root ? root->GetFocus() : nullptr);
    for (int32_t j = 0; j < kTabCount; ++j) {
        // Locked during the fade so that the tabs take no presses while the lists change over.
        // Leaving exactly one tab on is what Show relies on.
        m_tabs[j]->SetLock(true);
        m_tabs[j]->SetOn(j == m_currentTab);
    }
    PrepareTransition();
    if (toShow) toShow->SetVisible(true);
    if (toHide) toHide->SetVisible(false);
    RunCrossFade(kTabFadeMs);
    for (auto& t : m_tabs) t->SetLock(false);
    StepGameFrame();
    if (root) root->SetFocus(focus.Get());
}

// Show(false) uses the sprites, so it must run before the references are dropped. A second call,
// as from the destructor after an explicit TearDown, finds m_built false and skips it.
void AVGMemoryScreen::TearDown() {
    if (m_built) Show(false);
    m_built = false;
    m_music = nullptr;
    for (auto& c : m_indicators) c = nullptr;
    for (auto& f : m_figures) f = nullptr;
    for (auto& l : m_evLists) l = nullptr;
    for (auto& l : m_cgLists) l = nullptr;
    m_close = nullptr;
    for (auto& t : m_tabs) t = nullptr;
    m_window = nullptr;
    m_background = nullptr;
}
