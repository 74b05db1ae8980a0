// player_check's steps of the configuration and the menu bar, each taken on the page
// the story left on the screen and through the window's menu bar, as a user would:
//
//   settings    "ゲーム" > "設定..." opens the configuration sheet on its first page;
//               the text speed's list is opened and "通常" taken, then OK; the stored
//               text speed is logged ("text_speed <value>")
//   volume      "サウンド" > "音量調節..." opens the sheet on its sound page, closed with
//               OK; then "サウンド" > "消音" mutes the sound and, after a second and a
//               half, unmutes it again ("mute <value>" logged after each); the audio is
//               marked volume_before (before the menus) and volume_after (muted)
//   mute        "サウンド" > "消音" mutes the sound ("mute <value>" logged once the page
//               rests again)
//   menu_qsave  "セーブ" > "クイックセーブ" > the first slot; done once the notice shows;
//               the page's text is remembered ("quick saved <text>")
//   menu_qload  "ロード" > "クイックロード" > the first slot (its entry now dated), yes to
//               the question; done once the story shows the saved page again ("quick
//               loaded <text>"; a different page fails the step)
//   sheet_hover (real input) "ゲーム" > "設定..." opens the sheet; the pointer goes onto a
//               button of the text window beside the sheet, rests there and clicks it:
//               no game sprite may take the focus meanwhile ("sheet: hover reached
//               <button>" fails the step). The sheet is cancelled, and the same pointer
//               move then focuses the button ("sheet: closed, hovered <button>")
//   sheet_lists (real input) "ゲーム" > "設定..." opens the sheet; a click opens the font
//               list on its first page (over the text size's slider), then, after a click
//               on the "入力" tab, the first key's list (over the keys below it). With each
//               list open the window is captured (list_<name>_a), the controls under the
//               list and beside it are changed and disabled by the sheet's own calls, and
//               the window is captured again (list_<name>_b); a click on the box closes
//               the list, and the sheet is cancelled at the end. Logged: "list <name>
//               <left> <top> <right> <bottom>", the list's first rows in the picture's
//               pixels (as <capture>_window.png shows them); name: fonts, keys
//   savedest:<name>  (real input) a folder <name> is made in the save folder in use (as
//               a user makes one in the file manager); "ゲーム" > "設定..." opens the
//               sheet; clicks on the "システム" tab, on "フォルダを指定する", on "参照...",
//               in the folder picker on <name> and on its OK, then on the sheet's OK.
//               Done once the sheet has closed and the page rests; logged: "save
//               destination <before> -> <after>" (the user folders, native paths)
//   savedest_cancel  (real input) "ゲーム" > "設定..." opens the sheet; clicks on the
//               "システム" tab and on a standard destination ("[保存したゲーム]フォルダ",
//               or "マイドキュメント" when that one is in use), which switches the user
//               folder at once, then on キャンセル. Done once the sheet has closed and the
//               page rests; logged: "save destination clicked <before> -> <clicked>" and
//               "save destination after cancel <now>" (the user folders, native paths)
//   sheet_tabs  (real input) "ゲーム" > "設定..." opens the sheet; another face is taken
//               from the font list, the list opened again and closed with Escape, then
//               one quick click (the pointer's move and the click in one go) on the
//               "入力" tab; there another key is taken for the first key, then the screen
//               mode is changed and changed back on "表示", 適用 clicked, and one quick
//               click on the "システム" tab; the sheet is cancelled at the end. Logged:
//               "sheet_tabs: apply after <font|key|screen|applying> <on|off>" (whether 適用
//               is available) and "sheet_tabs: tab after <escape|apply> <page title>" (the
//               page shown 30 frames after the one click; a second click follows when the
//               first only lit the tab). Captures: tabs_after_escape, tabs_apply_lit,
//               tabs_after_apply
//
// An item of a nested submenu is highlighted with the pointer and then sent to the window
// as the menus send a chosen item's command (a press there does not reach the menus under
// the test's X server); items of a bar's menu are clicked.
//
// Captures: font_list (the open list of faces), font_sheet (the sheet with the face
// taken), font_changed (the screen after the sheet), savedest_picker (the folder picker
// with the new folder chosen), savedest_sheet (the system page naming it), sheet_hover (the sheet with the pointer on the unlit button), config_menu (the open game menu), config_view (the sheet with the text speed
// changed), volume_menu, config_sound (the sound page), mute_menu, unmute_menu,
// qsave_menu (the open quick-save submenu), qsave_done (the notice), qload_menu (the open
// quick-load submenu with the dated slot), qload_done (the loaded page). The whole window
// with the bar goes to <capture>_menus.png beside each.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "game/common_yes_no.h"
#include "game/game_player.h"
#include "game/shell/app_class.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_pages.h"
#include "game/shell/menubar.h"
#include "game/system_menu.h"
#include "game/text_window.h"
#include "game/text_window_buttons.h"
#include "game/wait_cursor.h"
#include "platform/text_encoding.h"
#include "platform/ui_menu.h"
#include "platform/window_messages.h"
#include "scenario/scenario_player.h"
#include "shell/special_folder.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "storage/host_path.h"
#include "tools/find_job.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"
#include "tools/player_check_sysmenu.h"

namespace playercheck {

class ConfigRoute {
public:
    explicit ConfigRoute(Driver* driver) : d(driver) {}

    static void Register(StepRegistry* steps) {
        auto route = std::make_shared<std::shared_ptr<ConfigRoute>>();
        auto add = [&](const char* name, bool (ConfigRoute::*step)(Walk*)) {
            steps->Add(name, [route, step](Driver* d, const std::string&) {
                if (!*route) *route = std::make_shared<ConfigRoute>(d);
                auto state = std::make_shared<Walk>();
                std::shared_ptr<ConfigRoute> r = *route;
                return [r, state, step] { return ((*r).*step)(state.get()); };
            });
        };
        add("settings", &ConfigRoute::Settings);
        add("volume", &ConfigRoute::Volume);
        add("mute", &ConfigRoute::Mute);
        add("menu_qsave", &ConfigRoute::QuickSave);
        add("menu_qload", &ConfigRoute::QuickLoad);
        add("sheet_hover", &ConfigRoute::SheetHover);
        add("sheet_lists", &ConfigRoute::SheetLists);
        steps->Add("savedest", [route](Driver* d, const std::string& arg) {
            if (!*route) *route = std::make_shared<ConfigRoute>(d);
            auto state = std::make_shared<Walk>();
            state->text = arg;
            std::shared_ptr<ConfigRoute> r = *route;
            return [r, state] { return r->SaveDestination(state.get()); };
        });
        add("sheet_tabs", &ConfigRoute::SheetTabs);
        add("savedest_cancel", &ConfigRoute::SaveDestinationCancelled);
        steps->Add("font", [route](Driver* d, const std::string& arg) {
            if (!*route) *route = std::make_shared<ConfigRoute>(d);
            auto state = std::make_shared<Walk>();
            state->which = arg.empty() ? 1 : std::atoi(arg.c_str());
            std::shared_ptr<ConfigRoute> r = *route;
            return [r, state] { return r->Font(state.get()); };
        });
    }

private:
    struct Walk {
        int32_t phase = 0;
        int32_t frames = 0;
        size_t menuLevel = 0;          // the level of the menu path reached
        int32_t menuWait = 0;          // frames left before the next move in the menus
        bool highlighted = false;      // the pointer rests on the item to choose
        std::string text;              // savedest: the new folder's name
        std::string previous;          // savedest: the user folder before (native)
        ref_ptr<QLibUISprite> target;  // the game button the pointer goes to
        int32_t which = 0;             // font: the face taken, counted after the one in use;
                                       // savedest_cancel: the destination clicked
        bool atChoice = false;         // font: the choice was up when the step began
        SystemMenuWalk menu;
    };

    bool Calm(uint32_t ms = 300) { return d->RestFor(ms) && !Fading(); }
    // A step that needs real input (--input real) fails without it, saying what needs it.
    bool WithoutRealInput(const char* step, const char* what) {
        if (d->RealInput()) return false;
        d->Log(std::string(step) + ": " + what + " real input only (--input real)");
        d->ok = false;
        return true;
    }
    bool TooLong(Walk* w, const char* what) {
        if (++w->frames < 60 * 20) return false;
        d->Log(std::string("config route: gave up waiting for ") + what);
        d->ok = false;
        return true;
    }
    void Next(Walk* w) {
        ++w->phase;
        w->frames = 0;
    }
    int32_t Top() { return d->Window()->GetClientTop(); }
    // The pointer to a point of the window (menu bar strip included).
    void MoveTo(int32_t x, int32_t y) { d->MoveToWindowPoint(x, y); }
    // A click at a point of the window (menu bar strip included).
    void ClickWindow(int32_t x, int32_t y) { d->Click(x, y - Top()); }
    void ClickRect(const platform::ScreenRect& r) { ClickWindow((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // A control's rectangle is in client coordinates.
    void ClickControl(platform::Dialog* dialog, int32_t id, int32_t xPermille = 500) {
        const platform::ScreenRect r = dialog->GetControlRect(id);
        d->Click(r.left + (r.right - r.left) * xPermille / 1000, (r.top + r.bottom) / 2);
    }

    // Walks the menu path one level per call: a click on the bar's title, the pointer
    // onto each submenu and the item, the capture, then a click on the item. True once
    // the item was taken.
    bool ChooseFromMenu(Walk* w, const std::vector<std::string>& path, const std::string& capture) {
        if (w->menuWait > 0) {
            --w->menuWait;
            return false;
        }
        platform::ScreenRect r{};
        if (!platform::Menus().FindItemRect(d->Window(), path[w->menuLevel].c_str(), &r)) return false;
        if (w->menuLevel == 0) {
            ClickRect(r);
        } else if (w->menuLevel + 1 < path.size()) {
            MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        } else if (!w->highlighted) {
            MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            w->highlighted = true;
            w->menuWait = 8;
            return false;
        } else {
            d->Capture(capture);
            if (path.size() == 2) {
                ClickRect(r);
            } else {
                // A press on an item of a nested submenu does not reach it under the test's
                // X server: the item's command goes to the window as the menus send it
                // when an item is chosen, after the menus have closed.
                platform::Menus().EndMenu(d->Window());
                AVGMenubar* bar = GetGameMenubar();
                const std::string full = path[0] + "\\" + path[1] + "\\" + path[2];
                IQCDBNode* item = bar ? bar->FindItem(nullptr, full.c_str()) : nullptr;
                IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
                if (!item || !window) {
                    d->Log("config route: no item " + full);
                    d->ok = false;
                } else {
                    window->Dispatch(WM_COMMAND, WPARAM(ReadTreeLong(item, "callback_handle")), 0);
                }
            }
            w->highlighted = false;
            w->menuLevel = 0;
            return true;
        }
        ++w->menuLevel;
        w->menuWait = 8;
        return false;
    }

    // The configuration sheet while it shows the page, or null. Asked only until OK was
    // clicked: the page keeps its dialog's address until the sheet's run has ended.
    static platform::Dialog* Sheet(int32_t page) {
        AVGConfigPropPage* p = AVGConfigPropPage::GetPage(page);
        platform::Dialog* dialog = p ? p->GetDialog() : nullptr;
        return dialog && dialog->GetRect().right > dialog->GetRect().left ? dialog : nullptr;
    }
    // Whether the request that runs the sheet still runs.
    static bool SheetRunning() {
        IQScPlayer* player = GetScenarioPlayer();
        return player && player->IsRequestRunning();
    }
    static std::string ConfigString(const char* path) { return ReadTreeString(GameConfigTree(), path); }

    // The story's page shown and at rest, no notice, no menu open. The wait cursor
    // animates on its own: the rest ignores it from here to the end of the step (it
    // stays under the menus and the sheet).
    bool StoryAtRest(uint32_t ms = 250) {
        AVG_TextWindow* text = ShownTextWindow(d->Root());
        if (!text) return false;
        AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
        return Calm(ms) && !PopupShown(d->Root()) && !platform::Menus().IsMenuOpen(d->Window());
    }
    // The end of a step: the next one watches the whole screen.
    bool Done() {
        d->IgnoreWhileResting(RECT{});
        return true;
    }

    // The first two phases of a step that opens the sheet through the game menu once the
    // story rests: true while one of them runs, with the step's answer in *answer.
    bool OpenSheetFromGameMenu(Walk* w, const char* shot, bool* answer) {
        if (w->phase > 1) return false;
        const bool reached = w->phase == 0 ? StoryAtRest() : ChooseFromMenu(w, {"ゲーム(&G)", "設定(&C)..."}, shot);
        if (!reached) {
            *answer = TooLong(w, w->phase == 0 ? "the page" : "the game menu");
        } else {
            Next(w);
            *answer = false;
        }
        return true;
    }

    bool Settings(Walk* w) {
        if (bool answer; OpenSheetFromGameMenu(w, "config_menu", &answer)) return answer;
        switch (w->phase) {
            case 2: {  // the sheet on its first page: open the text speed's list
                platform::Dialog* sheet = Sheet(ConfigPage::View);
                if (!sheet || sheet->GetPage() != ConfigPage::View || !d->RestFor(300))
                    return TooLong(w, "the configuration sheet");
                ClickControl(sheet, ConfigIds::TextSpeed);
                Next(w);
                return false;
            }
            case 3: {  // the list open: take "通常"
                platform::ScreenRect r{};
                if (!platform::Menus().FindItemRect(d->Window(), "通常", &r) || ++w->frames < 6)
                    return TooLong(w, "the text speed list");
                ClickRect(r);
                Next(w);
                return false;
            }
            case 4: {  // shown in the field, then OK
                platform::Dialog* sheet = Sheet(ConfigPage::View);
                if (!sheet || ++w->frames < 10) return TooLong(w, "the text speed");
                d->Capture("config_view");
                ClickControl(sheet, platform::kDialogOk);
                Next(w);
                return false;
            }
            default:  // closed: the setting kept
                if (SheetRunning() || !StoryAtRest()) return TooLong(w, "the sheet to close");
                d->Log("text_speed " + ConfigString("view/text_speed"));
                return Done();
        }
    }

    bool Volume(Walk* w) {
        switch (w->phase) {
            case 0:
                if (!StoryAtRest(1500)) return TooLong(w, "the page");
                d->Mark("volume_before");
                Next(w);
                return false;
            case 1:
                if (!ChooseFromMenu(w, {"サウンド(&S)", "音量調節(&C)..."}, "volume_menu"))
                    return TooLong(w, "the sound menu");
                Next(w);
                return false;
            case 2: {  // the sheet on its sound page, closed with OK
                platform::Dialog* sheet = Sheet(ConfigPage::Sound);
                if (!sheet || sheet->GetPage() != ConfigPage::Sound || ++w->frames < 10 || !d->RestFor(300))
                    return TooLong(w, "the sound page");
                d->Capture("config_sound");
                ClickControl(sheet, platform::kDialogOk);
                Next(w);
                return false;
            }
            case 3:  // closed: the sound muted from the menu
                if (SheetRunning() || !StoryAtRest()) return TooLong(w, "the sheet to close");
                Next(w);
                return false;
            case 4: return ChooseMute(w, "mute_menu");
            case 5:  // silent for a while, then back on
                if (!StoryAtRest(1500)) return TooLong(w, "the page");
                d->Mark("volume_after");
                LogMute();
                Next(w);
                return false;
            case 6: return ChooseMute(w, "unmute_menu");
            default:
                if (!StoryAtRest()) return TooLong(w, "the page");
                LogMute();
                return Done();
        }
    }

    // The menu bar's mute item, chosen (the screenshots named shot), then the next phase.
    bool ChooseMute(Walk* w, const char* shot) {
        if (!ChooseFromMenu(w, {"サウンド(&S)", "消音(&M)"}, shot)) return TooLong(w, "the mute item");
        Next(w);
        return false;
    }
    void LogMute() { d->Log("mute " + std::to_string(ReadTreeLong(GameConfigTree(), "sound/mute"))); }

    bool Mute(Walk* w) {
        switch (w->phase) {
            case 0:
                if (!StoryAtRest()) return TooLong(w, "the page");
                Next(w);
                return false;
            case 1: return ChooseMute(w, "mute_menu");
            default:
                if (!StoryAtRest()) return TooLong(w, "the page");
                LogMute();
                return Done();
        }
    }

    // The text of a submenu's first entry (the first quick-save slot).
    static std::string FirstEntry(const char* submenu) {
        AVGMenubar* bar = GetGameMenubar();
        IQCDBNode* menu = bar ? bar->FindSubmenu(nullptr, submenu) : nullptr;
        IQCDBNode* item = menu ? menu->FindChild("0") : nullptr;
        return item ? ReadTreeString(item, "string") : std::string();
    }

    bool QuickSave(Walk* w) {
        switch (w->phase) {
            case 0: {
                AVG_TextWindow* text = ShownTextWindow(d->Root());
                if (!text || !StoryAtRest()) return TooLong(w, "the page");
                m_saved = text->GetLastText();
                Next(w);
                return false;
            }
            case 1:
                if (!ChooseFromMenu(w, {"セーブ(&S)", "クイックセーブ(&Q)", FirstEntry(menubar::kQuickSaveMenu)},
                                    "qsave_menu"))
                    return TooLong(w, "the quick-save menu");
                Next(w);
                return false;
            default:
                if (!ShownTextWindow(d->Root()) || !PopupShown(d->Root()) || !Calm(300))
                    return TooLong(w, "the notice");
                d->Log("quick saved " + m_saved);
                d->Capture("qsave_done");
                return Done();
        }
    }

    bool QuickLoad(Walk* w) {
        switch (w->phase) {
            case 0:
                if (!StoryAtRest()) return TooLong(w, "the page");
                d->Log("quick-load slot " + FirstEntry(menubar::kQuickLoadMenu));
                Next(w);
                return false;
            case 1:
                if (!ChooseFromMenu(w, {"ロード(&L)", "クイックロード(&Q)", FirstEntry(menubar::kQuickLoadMenu)},
                                    "qload_menu"))
                    return TooLong(w, "the quick-load menu");
                Next(w);
                return false;
            case 2: {  // the question
                AvgCommonYesNo* box = OpenQuestion();
                if (!box || !d->RestFor(200)) return TooLong(w, "the question");
                const POINT c = ScreenCentre(box->GetYesButton());
                d->Click(c.x, c.y);
                Next(w);
                return false;
            }
            default: {  // the saved page again
                AVG_TextWindow* text = ShownTextWindow(d->Root());
                AvgCommonYesNo* box = FindJob<AvgCommonYesNo>(d->Root());
                if (AvgCommonYesNo* open = OpenQuestion(); open && w->frames % 60 == 59) {
                    // A click that came while the question was still opening: once more.
                    const POINT c = ScreenCentre(open->GetYesButton());
                    d->Click(c.x, c.y);
                }
                if (!text || !StoryAtRest(400) || (box && box->IsAttached())) return TooLong(w, "the loaded page");
                d->Log("quick loaded " + text->GetLastText());
                if (text->GetLastText() != m_saved) {
                    d->Log("config route: expected the page " + m_saved);
                    d->ok = false;
                }
                d->Capture("qload_done");
                return Done();
            }
        }
    }

    // The faces the sheet's font list offers, in its order (ascending bytes).
    static std::vector<std::string> Faces() {
        std::vector<std::string> faces = FontMakerFaces();
        std::sort(faces.begin(), faces.end());
        return faces;
    }
    // The page or the choice at rest, as the step found it.
    bool SceneAtRest(Walk* w) {
        if (!w->atChoice) return StoryAtRest();
        d->IgnoreWhileResting(RECT{});
        return OpenChoice(d->Root()) && Calm(300) && !PopupShown(d->Root());
    }
    // A point of the text window's band, above its buttons: it takes no choice and no
    // command, so a right click there opens the system menu.
    static POINT OnTheBand(AVG_TextWindow* text) {
        RECT band = ScreenRect(text->GetBackground());
        band.right = std::min<int32_t>(band.right, GetGameScreenSize().cx);
        return POINT{(band.left + band.right) / 2, band.top + (band.bottom - band.top) / 4};
    }

    bool Font(Walk* w) {
        if (WithoutRealInput("font", "the system menu is")) return true;
        switch (w->phase) {
            case 0: {  // the page or the choice at rest
                w->atChoice = OpenChoice(d->Root()) != nullptr;
                AVG_TextWindow* text = FindJob<AVG_TextWindow>(d->Root());
                if (!text || !text->IsBackgroundShown() || !SceneAtRest(w)) return TooLong(w, "the page or the choice");
                w->text = ConfigString("view/textfont");
                d->Log("font: before " + ShownText(text->GetPageText()));
                ChooseFromSystemMenu(d, &w->menu, OnTheBand(text), SystemMenuCommand::Config, "config");
                Next(w);
                return false;
            }
            case 1:
                if (!ChooseFromSystemMenu(d, &w->menu, POINT{}, SystemMenuCommand::Config, "config"))
                    return TooLong(w, "the system menu");
                if (!d->ok) return true;
                Next(w);
                return false;
            case 2: {  // the sheet on its first page: open the list of faces
                platform::Dialog* sheet = Sheet(ConfigPage::View);
                if (!sheet || sheet->GetPage() != ConfigPage::View || !d->RestFor(300))
                    return TooLong(w, "the configuration sheet");
                ClickControl(sheet, ConfigIds::TextFont);
                Next(w);
                return false;
            }
            case 3: {  // the list open: the face asked for, counted after the one in use
                if (++w->frames < 6) return false;
                // (A face the list does not offer, as the configuration's default may be,
                // counts as standing before the first.)
                const std::vector<std::string> faces = Faces();
                const auto current = std::find(faces.begin(), faces.end(), w->text);
                const size_t offered = current == faces.end() ? 0 : 1;
                if (faces.size() < 1 + offered) {
                    std::string offeredFaces;
                    for (const std::string& f : faces) offeredFaces += " [" + f + "]";
                    d->Log("font: no other face than " + w->text + " among" + offeredFaces);
                    d->ok = false;
                    return true;
                }
                const size_t start = current == faces.end() ? faces.size() - 1 : size_t(current - faces.begin());
                const std::string& face = faces[(start + size_t(w->which)) % faces.size()];
                platform::ScreenRect r{};
                if (!platform::Menus().FindItemRect(d->Window(), face.c_str(), &r)) return TooLong(w, "the face list");
                d->Capture("font_list");
                ClickRect(r);
                w->text = face;
                Next(w);
                return false;
            }
            case 4: {  // taken: then OK
                platform::Dialog* sheet = Sheet(ConfigPage::View);
                if (!sheet || ConfigString("view/textfont") != w->text || ++w->frames < 10 || !d->RestFor(300))
                    return TooLong(w, "the face to be taken");
                d->Log("font " + w->text);
                d->Capture("font_sheet");
                ClickControl(sheet, platform::kDialogOk);
                Next(w);
                return false;
            }
            default: {  // closed, and the screen at rest again
                if (SheetRunning() || !SceneAtRest(w)) return TooLong(w, "the sheet to close");
                AVG_TextWindow* text = FindJob<AVG_TextWindow>(d->Root());
                d->Log("font: shown " + (text ? ShownText(text->GetPageText()) : std::string("(no text window)")));
                d->Capture("font_changed");
                return Done();
            }
        }
    }

    // A drop-down list of the sheet opened over other controls of its page: its box, the
    // page's tab, an item the list shows and the controls changed while it is open.
    struct ListOver {
        const char* name;
        int32_t page;
        const char* tab;
        int32_t combo;
        std::string item;
        std::vector<int32_t> changed;
    };
    static std::vector<ListOver> ListsOver() {
        std::vector<int32_t> otherKeys;  // the main keys below the first one, and the second keys
        for (int32_t k = 1; k < 20; ++k) otherKeys.push_back(ConfigIds::FirstKey + k);
        const std::vector<std::string> faces = Faces();
        return {{"fonts",
                 ConfigPage::View,
                 "表示",
                 ConfigIds::TextFont,
                 faces.empty() ? std::string() : faces.front(),
                 {ConfigIds::TextSize, ConfigIds::TextAlpha}},
                {"keys", ConfigPage::Input, "入力", ConfigIds::FirstKey, "ESC", otherKeys}};
    }

    bool SheetLists(Walk* w) {
        if (WithoutRealInput("sheet_lists", "the clicks are")) return true;
        if (bool answer; OpenSheetFromGameMenu(w, "lists_menu", &answer)) return answer;
        const std::vector<ListOver> lists = ListsOver();
        const ListOver& l = lists[size_t(std::min<int32_t>(w->which, int32_t(lists.size()) - 1))];
        // (The sheet is asked only until it was cancelled.)
        platform::Dialog* sheet = w->phase > 5 ? nullptr : Sheet(l.page) ? Sheet(l.page) : Sheet(ConfigPage::View);
        switch (w->phase) {
            case 2: {  // the list's page at rest (a click on its tab first), then a click on the box
                if (!sheet || !d->RestFor(300)) return TooLong(w, "the configuration sheet");
                if (sheet->GetPage() != l.page) {
                    platform::ScreenRect tab{};
                    if (w->frames % 60 == 0 && platform::Menus().FindItemRect(d->Window(), l.tab, &tab)) ClickRect(tab);
                    return TooLong(w, "the sheet's page");
                }
                ClickControl(sheet, l.combo);
                Next(w);
                return false;
            }
            case 3: {  // the list open: the window, then the controls under it changed
                platform::ScreenRect row{};
                if (!sheet || !platform::Menus().FindItemRect(d->Window(), l.item.c_str(), &row) || ++w->frames < 8 ||
                    !d->RestFor(300))
                    return TooLong(w, "the open list");
                // The list hangs under its box, as wide as the box: its first rows.
                const platform::ScreenRect combo = sheet->GetControlRect(l.combo);
                const int32_t rows = std::min(sheet->GetCount(l.combo), 6);
                d->Log(std::string("list ") + l.name + " " + std::to_string(combo.left + 2) + " " +
                       std::to_string(combo.bottom + 3) + " " + std::to_string(combo.right - 2) + " " +
                       std::to_string(combo.bottom + 3 + rows * (row.bottom - row.top)));
                d->Capture(std::string("list_") + l.name + "_a");
                for (int32_t c : l.changed) {
                    sheet->SetCurSel(c, sheet->GetCount(c) - 1);
                    sheet->SetPos(c, -100);
                    sheet->Enable(c, false);
                }
                Next(w);
                return false;
            }
            case 4: {  // still open: the window again, then a click on the box closes the list
                if (!sheet || ++w->frames < 8 || !d->RestFor(300)) return TooLong(w, "the changed controls");
                if (!platform::Menus().FindItemRect(d->Window(), l.item.c_str(), nullptr)) {
                    d->Log(std::string("sheet lists: the ") + l.name + " list closed by itself");
                    d->ok = false;
                    return true;
                }
                d->Capture(std::string("list_") + l.name + "_b");
                for (int32_t c : l.changed) sheet->Enable(c, true);
                ClickControl(sheet, l.combo);
                Next(w);
                return false;
            }
            case 5:  // closed: the next list, or the sheet cancelled
                if (!sheet || platform::Menus().FindItemRect(d->Window(), l.item.c_str(), nullptr) || ++w->frames < 8)
                    return TooLong(w, "the list to close");
                if (size_t(++w->which) < lists.size()) {
                    w->phase = 2;
                    w->frames = 0;
                    return false;
                }
                ClickControl(sheet, platform::kDialogCancel);
                Next(w);
                return false;
            default:
                if (SheetRunning() || !StoryAtRest()) return TooLong(w, "the sheet to close");
                return Done();
        }
    }

    // The sheet on whichever page it shows (asked only until it was cancelled).
    static platform::Dialog* AnySheet() {
        for (int32_t page = 0; page < ConfigPage::Count; ++page)
            if (platform::Dialog* sheet = Sheet(page)) return sheet;
        return nullptr;
    }
    static const char* PageTitle(int32_t page) {
        static const char* const kTitles[ConfigPage::Count] = {"表示", "操作", "入力", "システム", "サウンド"};
        return page >= 0 && page < ConfigPage::Count ? kTitles[page] : "?";
    }
    // Logs whether 適用 is available after a change.
    void LogApply(platform::Dialog* sheet, const char* after) {
        d->Log(std::string("sheet_tabs: apply after ") + after + (sheet->IsEnabled(kConfigApply) ? " on" : " off"));
    }
    // One quick click on a tab (the move and the click in one go); false while the tab
    // cannot be found.
    bool ClickTab(const char* title) {
        platform::ScreenRect tab{};
        if (!platform::Menus().FindItemRect(d->Window(), title, &tab)) return false;
        ClickRect(tab);
        return true;
    }
    // After one quick click on a tab: once 30 frames have passed, the page shown is
    // logged and captured; a tab that was only lit gets a second click. True once the
    // page shows.
    bool TabOpened(Walk* w, int32_t page, const char* after, const char* capture) {
        platform::Dialog* sheet = AnySheet();
        if (!sheet || ++w->frames < 30 || !d->RestFor(300)) return false;
        if (w->text.empty()) {
            w->text = after;
            d->Log(std::string("sheet_tabs: tab after ") + after + " " + PageTitle(sheet->GetPage()));
            d->Capture(capture);
            w->menuWait = 0;
        }
        if (sheet->GetPage() == page) {
            w->text.clear();
            return true;
        }
        if (++w->menuWait % 30 == 1) ClickTab(PageTitle(page));  // once more, and again after a while
        return false;
    }
    // Opens a list of the sheet and takes an item by its text.
    bool TakeFromList(Walk* w, int32_t combo, const std::string& item) {
        platform::Dialog* sheet = AnySheet();
        if (!sheet) return false;
        if (!w->highlighted) {
            if (!d->RestFor(300)) return false;
            ClickControl(sheet, combo);
            w->highlighted = true;
            w->frames = 0;
            return false;
        }
        platform::ScreenRect r{};
        if (++w->frames < 8 || !platform::Menus().FindItemRect(d->Window(), item.c_str(), &r)) return false;
        ClickRect(r);
        w->highlighted = false;
        return true;
    }

    bool SheetTabs(Walk* w) {
        if (WithoutRealInput("sheet_tabs", "the clicks are")) return true;
        if (bool answer; OpenSheetFromGameMenu(w, "tabs_menu", &answer)) return answer;
        platform::Dialog* sheet = w->phase > 13 ? nullptr : AnySheet();
        switch (w->phase) {
            case 2: {  // another face from the font list
                if (!sheet || sheet->GetPage() != ConfigPage::View) return TooLong(w, "the configuration sheet");
                const std::vector<std::string> faces = Faces();
                const std::string now = ConfigString("view/textfont");
                std::string other;
                for (const std::string& f : faces)
                    if (f != now) other = f;
                if (other.empty()) {
                    d->Log("sheet_tabs: no other face than " + now);
                    d->ok = false;
                    return true;
                }
                if (!TakeFromList(w, ConfigIds::TextFont, other)) return TooLong(w, "the font list");
                Next(w);
                return false;
            }
            case 3:  // taken: the list opened again
                if (!sheet || ++w->frames < 10 || !d->RestFor(300)) return TooLong(w, "the face to be taken");
                LogApply(sheet, "font");
                ClickControl(sheet, ConfigIds::TextFont);
                Next(w);
                return false;
            case 4: {  // open: the pointer onto a row, then Escape
                platform::ScreenRect r{};
                const std::vector<std::string> faces = Faces();
                if (!sheet || faces.empty() || ++w->frames < 8 ||
                    !platform::Menus().FindItemRect(d->Window(), faces.front().c_str(), &r))
                    return TooLong(w, "the font list again");
                MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            }
            case 5: {  // closed: one quick click on 入力
                const std::vector<std::string> faces = Faces();
                if (!sheet || ++w->frames < 8 || !d->RestFor(300) ||
                    platform::Menus().FindItemRect(d->Window(), faces.front().c_str(), nullptr))
                    return TooLong(w, "the list to close");
                if (!ClickTab("入力")) return TooLong(w, "the 入力 tab");
                Next(w);
                return false;
            }
            case 6:
                if (!TabOpened(w, ConfigPage::Input, "escape", "tabs_after_escape")) return TooLong(w, "the 入力 page");
                Next(w);
                return false;
            case 7: {  // another key for the first assignment
                std::string other;
                const int32_t selected = sheet ? sheet->GetCurSel(ConfigIds::FirstKey) : -1;
                // (Both lead every key list: BackSpace second, TAB fourth.)
                const struct {
                    const char* name;
                    int32_t index;
                } keys[] = {{"TAB", 3}, {"BackSpace", 1}};
                for (const auto& key : keys)
                    if (other.empty() && key.index != selected) other = key.name;
                if (!TakeFromList(w, ConfigIds::FirstKey, other)) return TooLong(w, "the key list");
                Next(w);
                return false;
            }
            case 8:  // taken: then to 表示
                if (!sheet || ++w->frames < 10 || !d->RestFor(300)) return TooLong(w, "the key to be taken");
                LogApply(sheet, "key");
                if (!ClickTab("表示")) return TooLong(w, "the 表示 tab");
                Next(w);
                return false;
            case 9:  // the screen mode changed...
                if (!sheet || sheet->GetPage() != ConfigPage::View) {
                    if (w->frames % 60 == 59) ClickTab("表示");
                    return TooLong(w, "the 表示 page");
                }
                if (!TakeFromList(w, ConfigIds::Screen, "フルスクリーン")) return TooLong(w, "the screen list");
                Next(w);
                return false;
            case 10:  // ...and back, so that 適用 leaves the window as it is
                if (!sheet || ConfigString("view/screen") != "full32") return TooLong(w, "the screen mode");
                if (!TakeFromList(w, ConfigIds::Screen, "ウィンドウモード")) return TooLong(w, "the screen list");
                Next(w);
                return false;
            case 11:  // 適用 available: clicked
                if (!sheet || ConfigString("view/screen") != "window" || ++w->frames < 10 || !d->RestFor(300))
                    return TooLong(w, "the screen mode back");
                LogApply(sheet, "screen");
                d->Capture("tabs_apply_lit");
                ClickControl(sheet, kConfigApply);
                Next(w);
                return false;
            case 12:  // applied: one quick click on システム
                if (!sheet || ++w->frames < 10 || !d->RestFor(300)) return TooLong(w, "the apply");
                LogApply(sheet, "applying");
                if (!ClickTab("システム")) return TooLong(w, "the システム tab");
                Next(w);
                return false;
            case 13:
                if (!TabOpened(w, ConfigPage::System, "apply", "tabs_after_apply"))
                    return TooLong(w, "the システム page");
                ClickControl(sheet, platform::kDialogCancel);
                Next(w);
                return false;
            default:
                if (SheetRunning() || !StoryAtRest()) return TooLong(w, "the sheet to close");
                return Done();
        }
    }

    // A button of the text window that the sheet leaves uncovered, or null.
    static QLibUISprite* ButtonBeside(platform::Dialog* sheet) {
        const platform::ScreenRect s = sheet->GetRect();
        std::vector<AVG_TextWindowMenuBtn*> buttons;
        FindJobs<AVG_TextWindowMenuBtn>(QLibGetRootJob(), &buttons);
        for (AVG_TextWindowMenuBtn* b : buttons) {
            const RECT r = ScreenRect(b);
            if (!b->IsVisible() || r.right <= r.left) continue;
            if (r.right <= s.left || r.left >= s.right || r.bottom <= s.top || r.top >= s.bottom) return b;
        }
        return nullptr;
    }
    // A game sprite that took the focus, or null.
    static QLibUISprite* GameFocus() {
        QLibRootJob* root = QLibGetRootJob();
        return root ? root->GetFocus() : nullptr;
    }

    bool SheetHover(Walk* w) {
        if (WithoutRealInput("sheet_hover", "the pointer is")) return true;
        if (w->phase >= 3 && w->phase <= 5) {
            if (QLibUISprite* focus = GameFocus()) {
                d->Log("sheet: hover reached " + std::string(typeid(*focus).name()));
                d->ok = false;
                platform::Dialog* sheet = Sheet(ConfigPage::View);
                if (sheet) ClickControl(sheet, platform::kDialogCancel);
                w->phase = 6;
                return false;
            }
        }
        if (bool answer; OpenSheetFromGameMenu(w, "sheet_hover_menu", &answer)) return answer;
        switch (w->phase) {
            case 2: {  // the sheet at rest: the pointer onto a button beside it
                platform::Dialog* sheet = Sheet(ConfigPage::View);
                if (!sheet || !d->RestFor(300)) return TooLong(w, "the configuration sheet");
                QLibUISprite* target = ButtonBeside(sheet);
                if (!target) {
                    d->Log("sheet: no button of the text window beside the sheet");
                    d->ok = false;
                    return true;
                }
                w->target.Reset(target);
                const POINT c = ScreenCentre(target);
                d->MoveTo(c.x, c.y);
                Next(w);
                return false;
            }
            case 3:  // resting on it for a while
                if (++w->frames < 30 || !d->RestFor(300)) return false;
                d->Capture("sheet_hover");
                {
                    const POINT c = ScreenCentre(w->target.Get());
                    d->Click(c.x, c.y);
                }
                Next(w);
                return false;
            case 4:  // the click taken by the sheet, nothing in the game
                if (++w->frames < 30) return false;
                if (platform::Dialog* sheet = Sheet(ConfigPage::View)) {
                    ClickControl(sheet, platform::kDialogCancel);
                } else {
                    d->Log("sheet: closed by a click beside it");
                    d->ok = false;
                    return true;
                }
                Next(w);
                return false;
            case 5:  // closed
                if (SheetRunning() || !StoryAtRest()) return TooLong(w, "the sheet to close");
                MoveTo(1, Top() + 1);
                Next(w);
                return false;
            case 6:  // the same pointer move now reaches the button
                if (SheetRunning() || ++w->frames < 10) return TooLong(w, "the sheet to close");
                {
                    const POINT c = ScreenCentre(w->target.Get());
                    d->MoveTo(c.x, c.y);
                }
                Next(w);
                return false;
            default: {
                if (!w->target->IsFocused()) return TooLong(w, "the hover after the sheet");
                const QLibUISprite& hovered = *w->target.Get();
                d->Log("sheet: closed, hovered " + std::string(typeid(hovered).name()));
                if (AVG_TextWindow* text = ShownTextWindow(d->Root())) {
                    const RECT page = ScreenRect(text->GetPageText());
                    d->MoveTo(page.left + 4, page.top + 4);  // off the buttons again
                }
                w->target.Release();
                return Done();
            }
        }
    }

    // The user folder in use, as a native path.
    static std::string UserFolder() {
        AppClass* app = GetAppClass();
        QLibSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
        return folders ? QLibHostPath(folders->GetPath("").c_str()) : std::string();
    }
    // A click on a label the window's layer drew last (a tab, a list's row, a picker's
    // folder or button); false while it is not on the screen.
    bool ClickLabel(const std::string& cp932) {
        platform::ScreenRect r{};
        if (!platform::Menus().FindItemRect(d->Window(), cp932.c_str(), &r)) return false;
        ClickRect(r);
        return true;
    }

    bool SaveDestination(Walk* w) {
        if (WithoutRealInput("savedest", "the clicks are")) return true;
        if (w->phase == 0 && w->previous.empty()) {
            w->previous = UserFolder();
            std::error_code ec;
            if (w->previous.empty() || w->text.empty() ||
                !std::filesystem::create_directories(std::filesystem::path(w->previous) / w->text, ec)) {
                d->Log("savedest: no new folder " + w->text + " in " + w->previous);
                d->ok = false;
                return true;
            }
        }
        if (bool answer; OpenSheetFromGameMenu(w, "savedest_menu", &answer)) return answer;
        platform::Dialog* sheet = w->phase > 7                ? nullptr
                                  : Sheet(ConfigPage::System) ? Sheet(ConfigPage::System)
                                                              : Sheet(ConfigPage::View);
        const std::string name = platform::Utf8ToCp932(w->text);
        switch (w->phase) {
            case 2:  // the sheet at rest: a click on the system page's tab
                if (!sheet || !d->RestFor(300)) return TooLong(w, "the configuration sheet");
                if (sheet->GetPage() != ConfigPage::System) {
                    if (w->frames % 60 == 0) ClickLabel("システム");
                    return TooLong(w, "the system page");
                }
                ClickControl(sheet, ConfigIds::DestFolder, 100);
                Next(w);
                return false;
            case 3:  // the folder of one's own chosen: the browse button
                if (!sheet || ++w->frames < 10 || !d->RestFor(300)) return TooLong(w, "the own folder's choice");
                if (sheet->GetCheck(ConfigIds::DestFolder) != platform::kChecked) {
                    if (w->frames % 60 == 0) ClickControl(sheet, ConfigIds::DestFolder, 100);
                    return TooLong(w, "the own folder's choice");
                }
                ClickControl(sheet, ConfigIds::DestBrowse);
                Next(w);
                return false;
            case 4:  // the picker lists the new folder: a click on it
                if (++w->frames < 10 || !d->RestFor(300) || !ClickLabel(name)) return TooLong(w, "the folder picker");
                Next(w);
                return false;
            case 5:  // chosen: the picker's OK
                if (++w->frames < 10 || !d->RestFor(300)) return TooLong(w, "the folder to be chosen");
                d->Capture("savedest_picker");
                if (!ClickLabel("OK")) return TooLong(w, "the picker's OK");
                Next(w);
                return false;
            case 6:  // the picker closed, the sheet names the folder: its OK
                if (!sheet || ++w->frames < 10 || !d->RestFor(300) ||
                    platform::Menus().FindItemRect(d->Window(), name.c_str(), nullptr))
                    return TooLong(w, "the picker to close");
                d->Capture("savedest_sheet");
                ClickControl(sheet, platform::kDialogOk);
                w->phase = 8;
                w->frames = 0;
                return false;
            default: {  // closed: the saves' folder changed
                if (SheetRunning() || !StoryAtRest()) return TooLong(w, "the sheet to close");
                const std::string now = UserFolder();
                d->Log("save destination " + w->previous + " -> " + now);
                if (now == w->previous) {
                    d->Log("savedest: the save folder did not change");
                    d->ok = false;
                }
                return Done();
            }
        }
    }

    bool SaveDestinationCancelled(Walk* w) {
        if (WithoutRealInput("savedest_cancel", "the clicks are")) return true;
        if (w->phase == 0 && w->previous.empty()) w->previous = UserFolder();
        if (bool answer; OpenSheetFromGameMenu(w, "savedest_cancel_menu", &answer)) return answer;
        platform::Dialog* sheet = w->phase > 4 ? nullptr : Sheet(ConfigPage::System);
        if (!sheet && w->phase <= 4) sheet = Sheet(ConfigPage::View);
        switch (w->phase) {
            case 2: {  // the sheet at rest: the system page, then another standard destination
                if (!sheet || !d->RestFor(300)) return TooLong(w, "the configuration sheet");
                if (sheet->GetPage() != ConfigPage::System) {
                    if (w->frames % 60 == 0) ClickLabel("システム");
                    return TooLong(w, "the system page");
                }
                w->which = sheet->GetCheck(ConfigIds::DestSavedGame) == platform::kChecked ? ConfigIds::DestMyGame
                                                                                           : ConfigIds::DestSavedGame;
                ClickControl(sheet, w->which, 100);
                Next(w);
                return false;
            }
            case 3: {  // the folder switched at the click: キャンセル
                if (!sheet || ++w->frames < 10 || !d->RestFor(300)) return TooLong(w, "the destination's click");
                if (sheet->GetCheck(w->which) != platform::kChecked || UserFolder() == w->previous) {
                    if (w->frames % 60 == 0) ClickControl(sheet, w->which, 100);
                    return TooLong(w, "the destination to switch");
                }
                d->Log("save destination clicked " + w->previous + " -> " + UserFolder());
                d->Capture("savedest_cancel_sheet");
                ClickControl(sheet, platform::kDialogCancel);
                w->phase = 5;
                w->frames = 0;
                return false;
            }
            default:  // closed
                if (SheetRunning() || !StoryAtRest()) return TooLong(w, "the sheet to close");
                d->Log("save destination after cancel " + UserFolder());
                return Done();
        }
    }

    Driver* d;
    std::string m_saved;  // the quick-saved page's text
};

}  // namespace playercheck
