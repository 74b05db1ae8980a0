// player_check's step of clicks that must each be taken, with real input (the driver's
// xdotool clicks: the press and the release back to back, within one frame):
//
//   clicks:N:CASES[:HOLDS]  each case of CASES (a "+" list) N times at once and N times
//                   after a pause (the screen at rest for 300 ms first), in turns; HOLDS (a
//                   "+" list of milliseconds, 0 an instant click) are how long the case
//                   fade holds its click, in turns of four trials (default 0):
//     names   the name dialog (opened as the story opens it at a first start, over the
//             title or the page: both fields empty, OK disabled) gets both names typed,
//             each after a click into its field and Ctrl+A, then a click on OK, which the
//             last name typed has just enabled; at once, the click follows the last key
//             in the same step (capture clicks_names_typed: the names typed, before the
//             click after a pause). Taken: the dialog closes with the names stored.
//     dialog  a click on the name dialog's キャンセル, the pointer coming from elsewhere
//             with it; at once, as soon as the dialog is drawn. Taken: it closes.
//     bar     a click on the menu bar's ゲーム opens its menu, Escape closes it (the title
//             lit), Escape leaves the bar, then a click on the game's button (below); at
//             once, in the same step as the second Escape.
//     sprite  a click on the game's button, the pointer coming from elsewhere with it; at
//             once, as soon as the button is shown again after the last click's screen.
//     fade    (on a page) the text window's MENU opens the system menu, which is closed
//             (Escape in two trials of four, a click on its 閉じる in the others), then a
//             click on MENU while the menu fades out: at once, in the same step as what
//             closes it; after a pause, 100 ms into the menu's fade; held for each of
//             HOLDS (xdotool's mousedown, then its mouseup), every hold with Escape and
//             with 閉じる. Taken: the system menu opens again, after the release.
//   The game's button: at the title its ロード (taken: the title ends; the load screen
//   is left with Escape), on a page the text window's MENU (taken: the system menu opens;
//   Escape closes it).
//
// Logged: "clicks <case> <at once|after a pause>: <taken> of <n> taken", and for fade also
// "clicks fade held <ms> ms: <taken> of <n> taken" per hold; for a click not
// taken "clicks: lost <case> <when> <trial>" with the input SDL delivered lately (so that
// a click the window system never delivered shows as such) and a capture
// clicks_lost_<case>_<trial>; a lost click fails the run. Captures clicks_<case>_0 and
// clicks_<case>_1 show what the first click at once and after a pause brought. Every wait
// counts frames.
#pragma once
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/common_menu.h"
#include "game/game_player.h"
#include "game/name_entry_dialog.h"
#include "game/screens/save_list_menu.h"
#include "game/screens/title_parts.h"
#include "game/screens/title_screen.h"
#include "game/system_menu.h"
#include "game/text_window.h"
#include "game/wait_cursor.h"
#include "platform/text_encoding.h"
#include "platform/ui_menu.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class ClicksStep {
public:
    enum Case { kNames, kDialog, kBar, kSprite, kFade, kCases };

    ClicksStep(Driver* driver, int32_t trials, std::vector<Case> cases, std::vector<uint32_t> holds)
        : d(driver), m_trials(trials), m_cases(std::move(cases)), m_holds(std::move(holds)) {
        if (m_holds.empty()) m_holds.push_back(0);
        m_heldTaken.assign(m_holds.size(), 0);
        m_heldTrials.assign(m_holds.size(), 0);
        SDL_AddEventWatch(Watch, this);
    }
    ~ClicksStep() { SDL_DelEventWatch(Watch, this); }
    ClicksStep(const ClicksStep&) = delete;
    ClicksStep& operator=(const ClicksStep&) = delete;

    static void Register(StepRegistry* steps) {
        steps->Add("clicks", [](Driver* d, const std::string& arg) {
            const size_t colon = arg.find(':');
            const int32_t n = std::atoi(arg.substr(0, colon).c_str());
            const size_t first = colon == std::string::npos ? arg.size() : colon + 1;
            const size_t second = arg.find(':', first);
            const std::string list =
                arg.substr(first, second == std::string::npos ? std::string::npos : second - first);
            std::vector<uint32_t> holds;
            if (second != std::string::npos)
                for (size_t at = second + 1; at < arg.size();) {
                    size_t end = arg.find('+', at);
                    if (end == std::string::npos) end = arg.size();
                    holds.push_back(uint32_t(std::strtoul(arg.substr(at, end - at).c_str(), nullptr, 10)));
                    at = end + 1;
                }
            std::vector<Case> cases;
            for (size_t at = 0; at < list.size();) {
                size_t end = list.find('+', at);
                if (end == std::string::npos) end = list.size();
                const std::string name = list.substr(at, end - at);
                bool known = false;
                for (int c = 0; c < kCases; ++c)
                    if (name == kCaseNames[c]) {
                        cases.push_back(Case(c));
                        known = true;
                    }
                if (!known) {
                    d->Log("clicks: no case \"" + name + "\"");
                    d->ok = false;
                }
                at = end + 1;
            }
            if (n <= 0 || cases.empty()) {
                d->Log("clicks needs N:CASES[:HOLDS], as clicks:20:names+bar or clicks:20:fade:0+150");
                d->ok = false;
            }
            auto step = std::make_shared<ClicksStep>(d, std::max(n, 1), cases, holds);
            return [step] { return step->Run(); };
        });
    }

private:
    static constexpr const char* kCaseNames[kCases] = {"names", "dialog", "bar", "sprite", "fade"};
    // Frames an action is given to reach the player before the next one, and frames a
    // click is given to be taken (the player needs two or three).
    static constexpr int32_t kActionFrames = 4;
    static constexpr int32_t kTakeFrames = 120;
    // A pause: frames with nothing sent (the user-interface layer's look shown) and the
    // game's picture at rest for 300 ms.
    static constexpr int32_t kPauseFrames = 20;
    // Frames a state is waited for before the run gives up.
    static constexpr int32_t kWaitFrames = 60 * 30;
    // Where the pointer goes between the clicks: away from the dialog and the buttons.
    static constexpr POINT kAway{60, 300};
    // The names typed (UTF-8): 山田 太郎.
    static constexpr const char* kNamesTyped[2] = {"\xE5\xB1\xB1\xE7\x94\xB0", "\xE5\xA4\xAA\xE9\x83\x8E"};

    bool Run() {
        if (m_next >= m_cases.size()) return true;
        if (!m_started) {
            if (!TitleButtons() && !ShownTextWindow(d->Root())) return TooLong("the title or a page");
            m_atTitle = TitleButtons() != nullptr;
            d->UseRealInput();
            m_started = true;
        }
        // The dialog is served as the story serves it, once per frame.
        if (game::NameEntryDialog* entry = game::ActiveNameEntryDialog()) entry->Step();
        // A page's wait cursor turns on its own: the rest does not look at it.
        AVG_TextWindow* text = m_atTitle ? nullptr : FindJob<AVG_TextWindow>(d->Root());
        AvgWaitCursor* cursor = text && text->IsAttached() && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
        const Case c = m_cases[m_next];
        bool done = false;
        switch (c) {
            case kNames: done = Names(); break;
            case kDialog: done = Cancel(); break;
            case kBar: done = Bar(); break;
            case kSprite: done = Sprite(); break;
            case kFade: done = Fade(); break;
            default: break;
        }
        if (m_gaveUp) m_next = m_cases.size();
        if (m_gaveUp || (done && m_trial + 1 == 2 * m_trials && m_next + 1 == m_cases.size()))
            d->IgnoreWhileResting(RECT{});
        if (m_gaveUp) return true;
        if (!done) return false;
        m_phase = m_frames = m_waited = 0;
        if (++m_trial < 2 * m_trials) return false;
        for (int when = 0; when < 2; ++when)
            d->Log("clicks " + std::string(kCaseNames[c]) + (when ? " after a pause: " : " at once: ") +
                   std::to_string(m_taken[when]) + " of " + std::to_string(m_trials) + " taken");
        if (c == kFade)
            for (size_t h = 0; h < m_holds.size(); ++h)
                d->Log("clicks fade held " + std::to_string(m_holds[h]) + " ms: " + std::to_string(m_heldTaken[h]) +
                       " of " + std::to_string(m_heldTrials[h]) + " taken");
        m_taken[0] = m_taken[1] = 0;
        m_heldTaken.assign(m_holds.size(), 0);
        m_heldTrials.assign(m_holds.size(), 0);
        m_trial = 0;
        return ++m_next >= m_cases.size();
    }

    // This trial's click comes after a pause (odd trials) or at once (even ones).
    bool Paused() const { return m_trial % 2 == 1; }
    const char* When() const { return Paused() ? "after a pause" : "at once"; }
    std::string CaseName() const { return kCaseNames[m_cases[m_next]]; }
    bool Calm(uint32_t ms = 300) { return d->RestFor(ms) && !Fading(); }
    void Fail(const std::string& why) {
        d->Log("clicks: " + why);
        d->ok = false;
    }
    // Waits for a state the trial needs (false); gives the run up when it never comes.
    bool TooLong(const std::string& what) {
        if (++m_waited < kWaitFrames) return false;
        Fail("gave up waiting for " + what + " in " + CaseName() + " " + std::to_string(m_trial));
        m_gaveUp = true;
        return false;
    }
    // The next phase of the trial (its frames count from here).
    bool Next() {
        ++m_phase;
        m_frames = 0;
        return false;
    }
    bool Waited(int32_t frames) { return ++m_frames >= frames; }
    bool Pause() { return Waited(kPauseFrames) && Calm(300); }
    // The hold of this trial's click: instant but in the case fade, where the holds take
    // turns of four trials (Escape twice, 閉じる twice).
    size_t HoldIndex() const { return m_cases[m_next] == kFade ? size_t(m_trial / 4) % m_holds.size() : 0; }
    uint32_t Hold() const { return m_cases[m_next] == kFade ? m_holds[HoldIndex()] : 0; }
    // Counts the trial's click; a lost one is logged and captured.
    void Count(bool taken) {
        if (m_cases[m_next] == kFade) {
            ++m_heldTrials[HoldIndex()];
            if (taken) ++m_heldTaken[HoldIndex()];
        }
        if (taken) {
            ++m_taken[Paused() ? 1 : 0];
            return;
        }
        Fail("lost " + CaseName() + " " + When() + " " + std::to_string(m_trial) + " held " + std::to_string(Hold()) +
             " ms");
        d->Log("clicks: what SDL delivered lately:" + m_events);
        d->Capture("clicks_lost_" + CaseName() + "_" + std::to_string(m_trial));
    }
    // What a taken click brought, at rest, for the first trial of each kind.
    void CaptureTaken() {
        if (m_trial < 2) d->Capture("clicks_" + CaseName() + "_" + std::to_string(m_trial));
    }

    // ---- The game's button

    TitleButtonManager* TitleButtons() {
        TitleButtonManager* buttons = FindJob<TitleButtonManager>(d->Root());
        return buttons && buttons->IsAttached() ? buttons : nullptr;
    }
    AvgSaveListMenu2* LoadScreen() {
        if (auto* data = FindJob<AvgSaveDataListMenu>(d->Root()); data && data->IsAttached() && data->IsVisible())
            return data;
        auto* folders = FindJob<AvgSaveFolderListMenu>(d->Root());
        return folders && folders->IsAttached() && folders->IsVisible() ? folders : nullptr;
    }
    AvgCommonMenu* SystemMenu() {
        AvgCommonMenu* menu = FindJob<AvgCommonMenu>(d->Root());
        return menu && menu->IsAttached() ? menu : nullptr;
    }
    // The button, shown and enabled (null until it is).
    QLibUIButton* Target() {
        QLibUIButton* button = nullptr;
        if (m_atTitle) {
            AvgTitleButton* load = TitleButtons() ? TitleButtons()->GetButton(2) : nullptr;
            if (load && load->GetAppearPhase() == TitleButtonPhase::Shown) button = load;
        } else if (AVG_TextWindow* text = ShownTextWindow(d->Root())) {
            button = text->GetButton(TextWindowButton::Menu);
        }
        return button && button->IsEnabled() && ScreenCentre(button) != kNowhere ? button : nullptr;
    }
    bool BarActive() { return platform::Menus().IsMenuOpen(d->Window()); }
    bool MenuShown(const char* text) { return platform::Menus().FindItemRect(d->Window(), text, nullptr); }
    // The button can be clicked: nothing over the screen.
    bool Ready() {
        return Target() && !BarActive() && !game::ActiveNameEntryDialog() && !PopupShown(d->Root()) &&
               !(m_atTitle ? LoadScreen() != nullptr : SystemMenu() != nullptr);
    }
    // The click on the button, held for this trial's hold.
    void ClickTarget() {
        const POINT c = ScreenCentre(Target());
        d->HeldClick(c.x, c.y, Hold());
    }
    // Whether the click on the button did what it does: the title's loop ended, the
    // system menu opened.
    bool TargetTaken() {
        if (m_atTitle) return LoadScreen() || ReadTreeLong(GameSystemTree(), title::kExecKey) == 0;
        // A menu of its own, not the one the click came during the fade of.
        AvgCommonMenu* menu = SystemMenu();
        return menu && menu != m_closing.Get();
    }

    // From the click on the button (phase 0 of these) on: counts it, then leaves what it
    // opened with Escape; true once the button can be clicked again.
    bool TargetClicked(int32_t phase) {
        switch (phase) {
            case 0:
                if (TargetTaken()) {
                    m_closing.Reset();
                    return Next();  // counted once what it opened is shown
                }
                // A held click is taken at its release: the frames count from there.
                if (d->Holding() || !Waited(kTakeFrames)) return false;
                Count(false);
                m_closing.Reset();
                m_phase += 2;  // nothing to leave
                return false;
            case 1: {
                // What the click opened, at rest.
                const bool shown =
                    m_atTitle ? LoadScreen() != nullptr : SystemMenu() && !SystemMenu()->IsEffectRunning();
                if (!shown || !Calm(200)) return TooLong("what the click opened");
                Count(true);
                CaptureTaken();
                d->Key(SDL_SCANCODE_ESCAPE);
                return Next();
            }
            default:
                if (Ready()) return true;
                // Escape again for a page above the first one (the load screen's save page).
                if (m_atTitle && LoadScreen() && Waited(60) && Calm(200)) {
                    d->Key(SDL_SCANCODE_ESCAPE);
                    m_frames = 0;
                }
                return TooLong("the button again");
        }
    }

    bool Bar() {
        switch (m_phase) {
            case 0: {
                platform::ScreenRect t{};
                if (!Ready() || !Calm(300) || !platform::Menus().FindItemRect(d->Window(), "ゲーム(&G)", &t))
                    return TooLong("the button");
                d->Click((t.left + t.right) / 2, (t.top + t.bottom) / 2 - d->Window()->GetClientTop());
                return Next();
            }
            case 1:
                if (!Waited(kActionFrames) || !MenuShown("新規ゲーム(&N)")) return TooLong("the menu");
                d->Key(SDL_SCANCODE_ESCAPE);
                return Next();
            case 2:
                if (!Waited(kActionFrames) || !BarActive() || MenuShown("新規ゲーム(&N)"))
                    return TooLong("the lit title");
                d->Key(SDL_SCANCODE_ESCAPE);
                if (Paused()) return Next();
                ClickTarget();
                m_phase += 3;
                m_frames = 0;
                return false;
            case 3: return BarActive() ? TooLong("the bar left") : Next();
            case 4:
                if (!Pause()) return TooLong("the pause");
                ClickTarget();
                return Next();
            default: return TargetClicked(m_phase - 5);
        }
    }

    bool Sprite() {
        switch (m_phase) {
            case 0:
                if (!Ready()) return TooLong("the button");
                d->MoveTo(kAway.x, kAway.y);
                return Next();
            case 1:
                if (!Ready() || !(Paused() ? Pause() : Waited(kActionFrames))) return TooLong("the button");
                ClickTarget();
                return Next();
            default: return TargetClicked(m_phase - 2);
        }
    }

    // The system menu, opened with MENU, closed, and MENU clicked while it fades out.
    bool Fade() {
        switch (m_phase) {
            case 0:
                if (m_atTitle) {
                    Fail("the case fade needs a page");
                    m_gaveUp = true;
                    return false;
                }
                if (!Ready() || !Calm(300)) return TooLong("the button");
                d->Click(ScreenCentre(Target()).x, ScreenCentre(Target()).y);  // opens the menu
                return Next();
            case 1: {
                AvgCommonMenu* menu = SystemMenu();
                if (!menu || menu->IsEffectRunning() || !Target() || !Calm(200)) return TooLong("the system menu");
                m_closing.Reset(menu);
                if (m_trial % 4 < 2) {
                    d->Key(SDL_SCANCODE_ESCAPE);
                } else {
                    QLibBasicButton* close = nullptr;
                    for (const CommonMenuItem& item : menu->GetItems())
                        if (item.id == SystemMenuCommand::Close) close = item.button.Get();
                    if (!close) {
                        Fail("the system menu has no 閉じる");
                        m_gaveUp = true;
                        return false;
                    }
                    const POINT c = ScreenCentre(close);
                    d->Click(c.x, c.y);
                }
                m_closedAt = platform::MilliSeconds();
                if (Paused()) return Next();
                ClickTarget();
                m_phase += 2;
                m_frames = 0;
                return false;
            }
            case 2:
                // 100 ms into the fade (the menu still shown), or the menu gone already on
                // a machine too busy to step a frame meanwhile.
                if (SystemMenu() == m_closing.Get() && platform::MilliSeconds() - m_closedAt < 100) return false;
                if (!Target()) return TooLong("the button during the fade");
                if (SystemMenu() != m_closing.Get())
                    d->Log("clicks: fade " + std::to_string(m_trial) + " came after the fade");
                ClickTarget();
                return Next();
            default: return TargetClicked(m_phase - 3);
        }
    }

    // ---- The name dialog

    platform::Dialog* NameDialog() {
        game::NameEntryDialog* entry = game::ActiveNameEntryDialog();
        platform::Dialog* dialog = entry ? entry->GetDialog() : nullptr;
        return dialog && dialog->GetRect().right > dialog->GetRect().left ? dialog : nullptr;
    }
    void ClickControl(int32_t id) {
        const platform::ScreenRect r = NameDialog()->GetControlRect(id);
        d->Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Opens the dialog, its fields empty as at a first start; true once it has been drawn
    // a few times.
    bool OpenNames() {
        if (!game::ActiveNameEntryDialog()) {
            if (!Ready() || !Calm(300)) return TooLong("the screen before the dialog");
            game::SetPlayerNames("", "");
            if (game::OpenNameEntryDialog(d->Window()) == 0) {
                Fail("the name dialog did not open");
                m_gaveUp = true;
            }
            m_frames = 0;
            return false;
        }
        return NameDialog() && Waited(5);
    }
    // From the click on the dialog's button (phase 0 of these) on: waits for the dialog to
    // close and counts the click; true once the screen without it is at rest.
    bool DialogClosed(int32_t phase) {
        if (phase > 0) {
            if (!Waited(kActionFrames) || !Calm(200)) return TooLong("the screen without the dialog");
            CaptureTaken();
            return true;
        }
        if (!game::ActiveNameEntryDialog()) {
            if (m_cases[m_next] == kNames) {
                const game::PlayerNameSet& names = game::PlayerNames();
                if (names.family != platform::Utf8ToCp932(kNamesTyped[0]) ||
                    names.given != platform::Utf8ToCp932(kNamesTyped[1]))
                    Fail("names stored, not those typed: " + platform::Cp932ToUtf8(names.family) + " " +
                         platform::Cp932ToUtf8(names.given));
            }
            Count(true);
            return Next();
        }
        if (!Waited(kTakeFrames)) return false;
        Count(false);
        game::ActiveNameEntryDialog()->OnCancel();
        return true;
    }

    bool Names() {
        const int32_t fields[2] = {game::kNameFamilyEditId, game::kNameGivenEditId};
        const char* const* typed = kNamesTyped;
        switch (m_phase) {
            case 0: return OpenNames() ? Next() : false;
            case 1:
            case 4:  // a click into the field
                if (!Waited(kActionFrames)) return false;
                ClickControl(fields[m_phase / 4]);
                return Next();
            case 2:
            case 5:  // Ctrl+A: the name typed replaces what the field holds
                if (!Waited(kActionFrames)) return false;
                d->Key(SDL_SCANCODE_A, KMOD_LCTRL);
                return Next();
            case 3:
                if (!Waited(kActionFrames)) return false;
                d->Type(typed[0]);
                return Next();
            case 6:
                if (!Waited(kActionFrames)) return false;
                d->Type(typed[1]);
                if (Paused()) return Next();
                ClickControl(platform::kDialogOk);
                m_phase += 3;
                m_frames = 0;
                return false;
            case 7: {
                platform::Dialog* dialog = NameDialog();
                if (!dialog || dialog->GetText(fields[0]) != platform::Utf8ToCp932(typed[0]) ||
                    dialog->GetText(fields[1]) != platform::Utf8ToCp932(typed[1]))
                    return TooLong("the names in their fields");
                return Next();
            }
            case 8:
                if (!Pause()) return TooLong("the pause");
                if (m_trial == 1) d->Capture("clicks_names_typed");
                ClickControl(platform::kDialogOk);
                return Next();
            default: return DialogClosed(m_phase - 9);
        }
    }

    bool Cancel() {
        switch (m_phase) {
            case 0: d->MoveTo(kAway.x, kAway.y); return Next();
            case 1: return OpenNames() ? Next() : false;
            case 2:
                if (Paused() && !Pause()) return TooLong("the dialog at rest");
                ClickControl(platform::kDialogCancel);
                return Next();
            default: return DialogClosed(m_phase - 3);
        }
    }

    // What SDL took from the window system lately: buttons and keys, with SDL's ticks.
    static int SDLCALL Watch(void* self, SDL_Event* e) {
        auto* step = static_cast<ClicksStep*>(self);
        std::string what;
        if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP)
            what = std::string(e->type == SDL_MOUSEBUTTONDOWN ? "press " : "release ") + std::to_string(e->button.x) +
                   "," + std::to_string(e->button.y);
        else if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP)
            what =
                std::string(e->type == SDL_KEYDOWN ? "key " : "key up ") + SDL_GetScancodeName(e->key.keysym.scancode);
        else if (e->type == SDL_TEXTINPUT)
            what = "text";
        if (what.empty()) return 0;
        std::string& events = step->m_events;
        events += " " + std::to_string(SDL_GetTicks()) + " " + what + ";";
        constexpr size_t kKept = 600;
        if (events.size() > 2 * kKept) events.erase(0, events.find(';', events.size() - kKept) + 1);
        return 0;
    }

    Driver* d;
    int32_t m_trials;
    std::vector<Case> m_cases;
    std::vector<uint32_t> m_holds;                   // ms, the case fade's holds in turns
    std::vector<int32_t> m_heldTaken, m_heldTrials;  // per hold
    size_t m_next = 0;
    bool m_started = false, m_atTitle = false, m_gaveUp = false;
    int32_t m_trial = 0, m_phase = 0, m_frames = 0, m_waited = 0;
    int32_t m_taken[2] = {0, 0};  // at once, after a pause
    std::string m_events;
    ref_ptr<AvgCommonMenu> m_closing;  // the system menu the click came during the fade of
    uint32_t m_closedAt = 0;
};

}  // namespace playercheck
