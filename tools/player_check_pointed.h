// player_check's step of a right click on a save right after a question over its screen
// closed, with real input (xdotool) and the pointer never moving in between:
//
//   pointed:SCREEN  SCREEN load: the title's ロード (held 120 ms) opens the load screen,
//            which must open on the folder of the last save; save: on the page at rest the
//            game's "save" request opens the save screen, which must open on a folder
//            with a save. Then for each hold of the right button (120 ms, then a quick
//            click): the pointer goes onto the first save and rests there, a double click
//            there asks the question (「ロードしてもよろしいですか？」 or the overwrite's;
//            capture pointed_<screen>_question), Escape answers it, and once the screen is
//            at rest the right button is clicked where the pointer still is. Taken: the
//            save's menu opens over the screen, logged "pointed <screen> held <ms> ms:
//            menu <its rows' texts>" (CP932 bytes, as the game's texts are logged;
//            capture pointed_<screen>_<ms>); Escape closes it and the screen must stay
//            ("pointed <screen> held <ms> ms: the screen stays").
//            When the screen goes instead: "pointed <screen> held <ms> ms: the screen
//            closed" once the title or the page rests again (capture
//            pointed_<screen>_closed_<ms>), a failure; the next hold's trial opens the
//            screen again. Escape leaves the screen at the end.
//
// Every wait counts frames.
#pragma once
#include <memory>
#include <string>

#include "game/common_menu.h"
#include "game/screens/save_items.h"
#include "game/screens/save_list_menu.h"
#include "game/screens/title_parts.h"
#include "game/screens/title_screen.h"
#include "game/text_window.h"
#include "scenario/scenario_player.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class PointedStep {
public:
    PointedStep(Driver* driver, bool load) : d(driver), m_load(load), m_name(load ? "load" : "save") {}

    static void Register(StepRegistry* steps) {
        steps->Add("pointed", [](Driver* d, const std::string& arg) {
            if (arg != "load" && arg != "save") {
                d->Log("pointed needs the screen: pointed:load or pointed:save");
                d->ok = false;
            }
            auto step = std::make_shared<PointedStep>(d, arg != "save");
            return [step] { return step->Run(); };
        });
    }

private:
    // How long the right button is held, in turns: as a person holds it, then a quick click.
    static constexpr uint32_t kHolds[2] = {120, 0};
    static constexpr uint32_t kTitleHoldMs = 120;
    static constexpr int32_t kWaitFrames = 60 * 30;
    static constexpr int32_t kTakeFrames = 120;  // frames a double click is given to be taken

    AvgSaveDataListMenu* List() {
        AvgSaveDataListMenu* list = FindJob<AvgSaveDataListMenu>(d->Root());
        return list && list->IsAttached() && list->IsVisible() ? list : nullptr;
    }
    AvgSaveListMenu2* AnyList() {
        if (AvgSaveDataListMenu* data = List()) return data;
        auto* folders = FindJob<AvgSaveFolderListMenu>(d->Root());
        return folders && folders->IsAttached() && folders->IsVisible() ? folders : nullptr;
    }
    // The first entry that holds a save (the save screen's entry for a new save is none).
    AvgSaveMenuItem2* Save() {
        AvgSaveDataListMenu* list = List();
        for (int32_t i = 0; list && i < list->GetItemCount(); ++i)
            if (AvgSaveMenuItem2* item = list->GetSaveItem(i); item && item->GetKind() == "data" && item->CanDelete())
                return item;
        return nullptr;
    }
    AvgCommonMenu* Menu() {
        AvgCommonMenu* menu = FindJob<AvgCommonMenu>(d->Root());
        return menu && menu->IsAttached() ? menu : nullptr;
    }
    bool Calm(uint32_t ms = 300) { return d->RestFor(ms) && !Fading(); }
    std::string Trial() const { return "pointed " + m_name + " held " + std::to_string(kHolds[m_trial]) + " ms: "; }
    bool Wait(const std::string& what) {
        if (++m_waited < kWaitFrames) return false;
        d->Log("pointed: gave up waiting for " + what);
        d->Capture("pointed_gave_up");
        d->ok = false;
        return true;
    }
    bool Next() {
        ++m_phase;
        m_waited = m_frames = 0;
        return false;
    }

    bool Run() {
        switch (m_phase) {
            case 0: return Open();
            case 1:
                if (d->Holding() || !List() || !Calm()) {
                    if (!List() && AnyList() && Calm()) {
                        d->Log("pointed: the " + m_name + " screen opened on its folder page");
                        d->ok = false;
                        return true;
                    }
                    return Wait("the " + m_name + " screen's saves");
                }
                if (!Save()) {
                    d->Log("pointed: the " + m_name + " screen shows no save");
                    d->ok = false;
                    return true;
                }
                d->MoveTo(ScreenCentre(Save()).x, ScreenCentre(Save()).y);
                return Next();
            case 2:
                // The pointer on the save at rest (its hover shown), then the double click there.
                if (!Save() || !Calm()) return Wait("the pointer on the save");
                d->DoubleClick(ScreenCentre(Save()).x, ScreenCentre(Save()).y);
                return Next();
            case 3:
                if (!OpenQuestion() && ++m_frames > kTakeFrames && ++m_doubleClicks < 3) {
                    d->Log("pointed: double click not taken, again");
                    m_phase = 2;
                    m_frames = 0;
                    return false;
                }
                if (!OpenQuestion() || !Calm(200)) return Wait("the question");
                if (m_trial == 0) d->Capture("pointed_" + m_name + "_question");
                d->Key(SDL_SCANCODE_ESCAPE);
                return Next();
            case 4:
                if (FindJob<AvgCommonYesNo>(d->Root()) || !Save() || !Calm()) return Wait("the screen again");
                // Where the pointer is: the double click's place, never moved since.
                d->HeldClick(ScreenCentre(Save()).x, ScreenCentre(Save()).y, kHolds[m_trial], 3);
                return Next();
            case 5: return RightClicked();
            case 6:
                if (Menu() || !List() || !Calm(200)) return Wait("the screen after the menu");
                d->Log(Trial() + "the screen stays");
                if (++m_trial < int32_t(std::size(kHolds))) {
                    m_doubleClicks = 0;
                    m_phase = 2;
                    m_waited = m_frames = 0;
                    return false;
                }
                return Next();
            default: {
                // Out of the screen: its save page, then the folder page, with Escape; again
                // when one was not taken.
                AvgSaveListMenu2* list = AnyList();
                if (!Menu() && !list) {
                    if (!m_load) IgnoreWaitCursor();
                    if (Calm(300)) {
                        d->IgnoreWhileResting(RECT{});
                        return true;
                    }
                }
                if (!Menu() && list && Calm(200) && (list != m_escaped || ++m_frames > kTakeFrames)) {
                    d->Log(std::string("pointed: Escape on the ") + (list == List() ? "save" : "folder") + " page");
                    d->Key(SDL_SCANCODE_ESCAPE);
                    m_escaped = list;
                    m_frames = 0;
                }
                return Wait("the screen left");
            }
        }
    }

    // The screen opened: at the title with its ロード, on a page with the "save" request.
    bool Open() {
        d->UseRealInput();
        if (m_load) {
            AvgTitleButton* load = Title();
            if (!load || !Calm(400)) return Wait("the title");
            d->HeldClick(ScreenCentre(load).x, ScreenCentre(load).y, kTitleHoldMs);
            return Next();
        }
        AVG_TextWindow* text = IgnoreWaitCursor();
        IQScPlayer* player = GetScenarioPlayer();
        if (!text || !player || !Calm(250) || PopupShown(d->Root())) return Wait("the page");
        d->IgnoreWhileResting(RECT{});
        player->PostRequest("save", nullptr);
        return Next();
    }

    // The title's ロード, shown, or null.
    AvgTitleButton* Title() {
        TitleButtonManager* buttons = FindJob<TitleButtonManager>(d->Root());
        AvgTitleButton* load = buttons && buttons->IsAttached() ? buttons->GetButton(2) : nullptr;
        return load && load->GetAppearPhase() == TitleButtonPhase::Shown ? load : nullptr;
    }
    // The page's wait cursor turns on its own: the rest does not look at it. The page, or null.
    AVG_TextWindow* IgnoreWaitCursor() {
        AVG_TextWindow* text = ShownTextWindow(d->Root());
        AvgWaitCursor* cursor = text && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
        return text;
    }

    // After the right click: the save's menu, or the screen closed.
    bool RightClicked() {
        if (d->Holding()) return false;
        if (AvgCommonMenu* menu = Menu(); menu && !menu->IsEffectRunning() && Calm(200)) {
            std::string rows;
            for (const CommonMenuItem& row : menu->GetItems()) rows += " " + row.text;
            d->Log(Trial() + "menu" + rows);
            d->Capture("pointed_" + m_name + "_" + std::to_string(kHolds[m_trial]));
            d->Key(SDL_SCANCODE_ESCAPE);
            return Next();
        }
        // The screen gone, and what it was opened over back at rest: drawn anew since (the
        // screen's last picture may stand a while after its lists went).
        const bool gone = !AnyList() && !Menu();
        if (!gone) m_redrawn = false;
        if (gone && !d->RestFor(0)) m_redrawn = true;
        if (gone && m_redrawn && (m_load ? Title() != nullptr : IgnoreWaitCursor() != nullptr) && Calm(300)) {
            d->IgnoreWhileResting(RECT{});
            d->Log(Trial() + "the screen closed");
            d->Capture("pointed_" + m_name + "_closed_" + std::to_string(kHolds[m_trial]));
            d->ok = false;
            // The next hold's trial on the screen opened again.
            if (++m_trial >= int32_t(std::size(kHolds))) return true;
            m_phase = m_waited = m_frames = m_doubleClicks = 0;
            m_redrawn = false;
            return false;
        }
        return Wait("the save's menu");
    }

    Driver* d;
    bool m_load;
    std::string m_name;
    AvgSaveListMenu2* m_escaped = nullptr;  // the page the last Escape went to
    bool m_redrawn = false;                 // the screen was drawn anew since its lists went
    int32_t m_phase = 0, m_waited = 0, m_frames = 0, m_doubleClicks = 0, m_trial = 0;
};

}  // namespace playercheck
