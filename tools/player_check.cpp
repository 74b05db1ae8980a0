// player_check <outdir> [options] -- <player arguments>: runs the player (RunPlayer, as
// the `player` program does) on a game and plays it as a user would, through a job in
// the player's root job that pushes mouse and keyboard events into the window:
//
//   opening      waits until the brand picture rests on the screen
//   title        waits until the title rests, clicks the start button (with real input
//                the pointer first rests on it until the hover has focused it:
//                title_hover); "title:rest" only waits for it and captures it
//   story        clicks every page once its text is shown, the stage rests and the
//                first 1.5 s of its voice have played; when
//                the name dialog opens, clicks into its fields, types the names over
//                what they hold and clicks OK; answers the choice with the item
//                --choice names; done once the story's windows have gone
//   shot         on the page the story left on the screen: presses Print Screen and
//                waits for the new picture in the screenshot folder ("screenshot <file>"
//                in the log, the audio marked "shot" for the shutter's sound)
//   title_again  waits until the title is back after the ending
//   quit         asks the application to quit, as the close box does after its question
//
// That is the default route; --route names the steps to take instead, as a comma list
// (tools/player_check_steps.h): "story:N" reads up to page N and leaves it unread for the
// steps that follow ("story:choice" up to the next choice, unanswered), a later "story"
// reads on from there, and each screen adds steps of
// its own (tools/player_check_<screen>.h), for example
// "opening,title,story:10,backlog,story,title_again,quit".
//
// Options:
//   --family <utf8> --given <utf8>   the names typed (default 山田 太郎)
//   --names beside                   the names are typed without a click into the fields:
//                                    quick clicks on the text window below the dialog
//                                    first, then the family name (its field has the
//                                    keyboard), Tab, the given name and Tab; the fields
//                                    must hold them and the story must not have moved
//                                    (no skip, the page behind the same) before OK
//   --choice <n>                     the choice item taken (default 1)
//   --pages <n,n,...>                the pages captured as page<n> (default 1,2)
//   --route <steps>                  the steps to take (see above)
//   --limit <frames>                 the most frames the run may take (default 6000;
//                                    then a last capture gave_up shows where it waited)
//   --input real                     clicks, keys and text through the X server (XTEST,
//                                    by xdotool) instead of events pushed into SDL's queue
//   --frame-pause <ms>               each frame lasts at least ms longer, as on a machine
//                                    too busy to keep up (default 0)
//   --first-start box                a first start shows its choice of the save folder in
//                                    the window, as the player does (the route's step
//                                    start_now answers it); without it the check takes
//                                    the standard folder itself, before the first frame
//
// It writes into outdir: <point>_backbuffer.png and <point>_window.png at opening,
// title, name, page<n>, fade (the first scene fade after the first page, held half-way),
// choice, end (the last page) and title_again; log.txt (what it
// saw and did: every page's text as CP932 bytes, as the story gave it ("page <n> <text>")
// and as the window holds it ("shows <n> <characters>"), the stands it shows with the left
// edges of their pictures ("stands <n> <name> <x> ...", in slot order) and the order in
// which they are drawn ("stand order <n> <name> ..."), whether its skip button may be
// used ("skip <n> on", "off" when it shows grey: the page was not read before), "names <family> <given>" as the
// game stored them, the choice taken); marks.txt (where each point lies in the audio
// that SDL's disk audio driver captures when SDL_DISKAUDIOFILE is set: every capture,
// every page when it comes up as shown<n> and when it is read as page<n>).
// Exits with the player's exit code when the whole run was played and every capture was
// written, 1 when a step failed, 3 when the run took too many frames, 4 when its frames
// stopped (the watchdog), 5 when a message box or question came up that the run does not
// expect (tools/check_guard.h).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/avg_director.h"
#include "game/choice_window.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/name_entry_dialog.h"
#include "game/popup_mng.h"
#include "game/screens/title_parts.h"
#include "game/shell/app_class.h"
#include "game/shell/player_main.h"
#include "game/text_window.h"
#include "game/text_window_buttons.h"
#include "game/wait_cursor.h"
#include "platform/termination_watch.h"
#include "platform/text_encoding.h"
#include "scenario/tree_paths.h"
#include "shell/scene_fader.h"
#include "shell/special_folder.h"
#include "sound/sc_voice_mng.h"
#include "stage/director.h"
#include "stage/transition.h"
#include "tools/fade_hold.h"
#include "tools/player_check_backlog.h"
#include "tools/player_check_clicks.h"
#include "tools/player_check_config.h"
#include "tools/player_check_cpu.h"
#include "tools/player_check_drags.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_first_window.h"
#include "tools/player_check_fullscreen.h"
#include "tools/player_check_gallery.h"
#include "tools/player_check_loads.h"
#include "tools/player_check_menubar.h"
#include "tools/player_check_pointed.h"
#include "tools/player_check_save.h"
#include "tools/player_check_shown_box.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"
#include "tools/player_check_textwin.h"
#include "tools/player_check_x_gone.h"

namespace {

using namespace playercheck;

struct Options {
    std::string out;
    std::string family = "\xE5\xB1\xB1\xE7\x94\xB0";  // 山田 (UTF-8)
    std::string given = "\xE5\xA4\xAA\xE9\x83\x8E";   // 太郎
    int32_t choice = 1;
    std::set<int32_t> pages{1, 2};
    uint32_t limitFrames = 6000;
    uint32_t framePause = 0;
    bool realInput = false;
    bool namesBeside = false;
    bool firstStartBox = false;
    std::string route = "opening,title,story,title_again,quit";
    std::vector<const char*> playerArgs;
};

// The script of a run from the opening to the title after the ending, and the quit.
class Script {
public:
    Script(Driver* driver, const Options& options) : d(driver), o(options) {}

    // The script's steps in the registry. "story:N" reads up to page N and leaves it
    // unread (the next step finds it on the screen); a later "story" reads on from there.
    void Register(playercheck::StepRegistry* steps) {
        steps->Add("opening", [this](Driver*, const std::string&) { return [this] { return Opening(); }; });
        steps->Add("title", [this](Driver*, const std::string& arg) {
            if (arg == "rest") return Driver::Step([this] { return TitleAtRest(); });
            return Driver::Step([this] { return Title(); });
        });
        steps->Add("story", [this](Driver*, const std::string& arg) {
            const int32_t stopAt = arg == "choice" ? kStopAtChoice : arg.empty() ? 0 : std::atoi(arg.c_str());
            return [this, stopAt] { return Story(stopAt); };
        });
        steps->Add("title_again", [this](Driver*, const std::string&) { return [this] { return TitleAgain(); }; });
        steps->Add("shot", [this](Driver*, const std::string&) { return [this] { return Shot(); }; });
        steps->Add("quit", [this](Driver*, const std::string&) { return [this] { return Quit(); }; });
    }

private:
    // The brand picture at rest.
    bool Opening() {
        HighTextSpeed();
        if (!d->RestFor(400) || Uniform(d->App()) || Fading()) return false;
        d->Capture("opening");
        return true;
    }

    // The title at rest with its buttons shown ("title:rest"): captured, nothing clicked.
    bool TitleAtRest() {
        if (!TitleButton() || !d->RestFor(400) || Uniform(d->App()) || Fading()) return false;
        d->Capture("title");
        return true;
    }

    // The title at rest (another picture than the opening's), then a click on its start
    // button.
    bool Title() {
        if (m_clicked) return true;
        AvgTitleButton* button = TitleButton();
        if (!button || !d->RestFor(400) || Uniform(d->App()) || Fading()) return false;
        const POINT c = ScreenCentre(button);
        if (d->RealInput()) {
            // The pointer rests on the button until the hover has focused it (title_hover).
            if (m_titleHover == 0) {
                d->Capture("title");
                d->MoveTo(c.x, c.y);
                m_titleHover = 1;
                return false;
            }
            if (!button->IsFocused()) {
                if (++m_titleHover > 300) {
                    d->Log("the pointer on the start button did not focus it");
                    d->ok = false;
                    return true;
                }
                return false;
            }
            // The focused look reaches the screen, and the screen rests again.
            if (++m_titleFocusFrames < 5 || !d->RestFor(300)) return false;
            d->Log("title: hovered start");
            d->Capture("title_hover");
        } else {
            d->Capture("title");
        }
        d->Log("start button at " + std::to_string(c.x) + "," + std::to_string(c.y));
        d->Click(c.x, c.y);
        m_clicked = true;
        return false;  // done on the next frame, once the click is complete
    }

    // The name dialog, once it is shown: a click into the family-name field, Ctrl+A and
    // the name typed over what the field holds, the same in the given-name field, then
    // a click on OK. True while the dialog is served.
    bool Names() {
        game::NameEntryDialog* entry = game::ActiveNameEntryDialog();
        platform::Dialog* dialog = entry ? entry->GetDialog() : nullptr;
        if (!dialog) {
            // The director puts the names in use only once it has let a few frames pass
            // after the dialog closed (the system tree announces the dialog until then):
            // the page still on the screen is no new one, and the names are not yet taken.
            if (m_nameStep > 0 && ReadTreeLong(GameSystemTree(), treepath::kWinDialogActive) != 0) return true;
            if (m_nameStep > 0) m_namesTaken = true;  // logged with the next page
            m_nameStep = 0;
            return false;
        }
        auto click = [&](int32_t id) {
            const platform::ScreenRect r = dialog->GetControlRect(id);
            d->Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        };
        const std::string family = platform::Utf8ToCp932(o.family), given = platform::Utf8ToCp932(o.given);
        if (o.namesBeside) return NamesBeside(dialog, family, given);
        // Each action gets four frames to reach the dialog.
        if (m_nameStep > 0 && m_nameStep < 6 && ++m_nameFrames < 4) return true;
        switch (m_nameStep) {
            case 0:  // shown (drawn once) for a few frames
                if (dialog->GetRect().right <= dialog->GetRect().left || ++m_nameFrames < 5) return true;
                d->Log("name dialog open");
                click(game::kNameFamilyEditId);
                break;
            case 1: d->Key(SDL_SCANCODE_A, KMOD_LCTRL); break;
            case 2: d->Type(o.family.c_str()); break;
            case 3: click(game::kNameGivenEditId); break;
            case 4: d->Key(SDL_SCANCODE_A, KMOD_LCTRL); break;
            case 5: d->Type(o.given.c_str()); break;
            case 6:  // both names in their fields, drawn
                if (dialog->GetText(game::kNameFamilyEditId) != family ||
                    dialog->GetText(game::kNameGivenEditId) != given) {
                    if (++m_nameFrames > 300) {
                        d->Log("the names typed did not reach the fields");
                        d->ok = false;
                    } else {
                        return true;
                    }
                }
                if (m_nameFrames++ < 8) return true;
                d->Capture("name");
                click(platform::kDialogOk);
                break;
            default: return true;  // until the dialog has closed
        }
        m_nameFrames = 0;
        ++m_nameStep;
        return true;
    }

    // The names typed after quick clicks beside the dialog (--names beside); true while
    // the dialog is served.
    bool NamesBeside(platform::Dialog* dialog, const std::string& family, const std::string& given) {
        // The game behind must not move: the skip to the next choice stays off and the
        // page stays as the dialog found it.
        IQCDBNode* system = GameSystemTree();
        AVG_TextWindow* text = FindJob<AVG_TextWindow>(d->Root());
        const std::string behind = text ? text->GetLastText() : std::string();
        if (m_nameStep > 0 && !m_movedBehind &&
            (ReadTreeLong(system, treepath::kAvgSkipToMenuState) != 0 || behind != m_behind)) {
            d->Log("beside the name dialog: the game behind it moved");
            d->ok = false;
            m_movedBehind = true;
        }
        // What the fields held after each action, and where the keyboard went, as it
        // changed frame by frame: told when the names are not there in the end.
        auto trace = [&](const std::string& when) {
            const std::string now = "\"" + platform::Cp932ToUtf8(dialog->GetText(game::kNameFamilyEditId)) + "\" \"" +
                                    platform::Cp932ToUtf8(dialog->GetText(game::kNameGivenEditId)) + "\"" +
                                    (d->Window()->HasInputFocus() ? "" : " (the window without the keyboard)") + " (" +
                                    platform::UiKeyboardState() + ")";
            if (now != m_besideState) m_besideTrace += " / " + when + ": " + now;
            m_besideState = now;
        };
        static const char* const kActions[] = {"the clicks", "the family name", "Tab", "the given name", "Tab"};
        if (m_nameStep > 0 && m_nameStep <= 5)
            trace(std::to_string(m_nameFrames) + " frames after " + kActions[m_nameStep - 1]);
        if (m_nameStep > 0 && m_nameStep < 5 && ++m_nameFrames < 4) return true;
        const platform::ScreenRect r = dialog->GetRect();
        switch (m_nameStep) {
            case 0:  // shown (drawn once) for a few frames
                if (r.right <= r.left || ++m_nameFrames < 5) return true;
                d->Log("name dialog open");
                m_behind = behind;
                m_besideTrace.clear();
                m_besideState.clear();
                trace("open");
                // Two quick clicks on the text window below it.
                d->Click((r.left + r.right) / 2, std::min(r.bottom + 150, 560));
                d->Click((r.left + r.right) / 2 + 40, std::min(r.bottom + 160, 570));
                break;
            case 1: d->Type(o.family.c_str()); break;
            case 2: d->Key(SDL_SCANCODE_TAB); break;
            case 3: d->Type(o.given.c_str()); break;
            case 4: d->Key(SDL_SCANCODE_TAB); break;
            case 5:  // both names in their fields, drawn, and the game still where it was
            {
                // The dialog is left with OK, or with Cancel when the names are not there.
                int32_t leave = platform::kDialogOk;
                if (dialog->GetText(game::kNameFamilyEditId) != family ||
                    dialog->GetText(game::kNameGivenEditId) != given) {
                    if (++m_nameFrames <= 300) return true;
                    d->Log("beside the name dialog: the names typed did not reach the fields: \"" +
                           platform::Cp932ToUtf8(dialog->GetText(game::kNameFamilyEditId)) + "\" \"" +
                           platform::Cp932ToUtf8(dialog->GetText(game::kNameGivenEditId)) + "\"");
                    d->Log("beside the name dialog, step by step:" + m_besideTrace);
                    d->ok = false;
                    leave = platform::kDialogCancel;
                } else if (m_nameFrames++ < 60) {
                    return true;
                }
                if (!m_movedBehind && leave == platform::kDialogOk)
                    d->Log("beside the name dialog: in their fields, the game where it was");
                d->Capture("name_beside");
                const platform::ScreenRect b = dialog->GetControlRect(leave);
                d->Click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
                break;
            }
            default: return true;  // until the dialog has closed
        }
        m_nameFrames = 0;
        ++m_nameStep;
        return true;
    }

    // The reader's setting for the fastest text: each page is shown at once.
    void HighTextSpeed() {
        if (IQCDBNode* config = GameConfigTree()) config->CreateString("view/text_speed")->Set("high");
    }

    // Whether a scene fade runs; the first one after the first page is captured
    // half-way through.
    bool WatchFade() {
        return m_fade.Watch(m_pages > 0, [this] { d->Capture("fade"); });
    }

    // Clicks the page the last "story:N" left on the screen, once it is shown again at rest
    // (after what the steps between did); another page is read as a new one. True while
    // it waits.
    bool ReadHeldPage(QLibJob* root) {
        if (!m_held) return false;
        AVG_TextWindow* text = ShownTextWindow(root);
        if (!text) return true;
        AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});  // it animates on its own
        if (!d->RestFor(250) || Fading() || PopupShown(root)) return true;
        m_held = false;
        if (text->GetLastText() != m_lastText) return false;
        ClickPage(text);
        return true;
    }

    void ClickPage(AVG_TextWindow* text) {
        const POINT c = ScreenCentre(text->GetPageText());
        d->IgnoreWhileResting(RECT{});
        d->Click(c.x, c.y);
        m_clickedText = true;
        m_clickedAt = platform::MilliSeconds();
        m_clickedFrames = 0;
        m_lastText = text->GetLastText();
    }

    // Pages, the name dialog and the choice until the story ends (no text window any
    // more), or until page stopAt (counted from the start of the run) has been read, or
    // (kStopAtChoice) until the next choice is up and at rest, left unanswered.
    bool Story(int32_t stopAt) {
        HighTextSpeed();
        if (WatchFade()) return false;
        if (Names()) return false;
        QLibJob* root = d->Root();
        if (ReadHeldPage(root)) return false;
        if (AVG_MenuWindow* menu = OpenChoice(root)) {
            if (menu == m_answered.Get()) return false;  // the click is on its way
            if (!d->RestFor(300) || Fading() || PopupShown(root)) return false;
            d->Capture("choice");
            if (stopAt == kStopAtChoice) {
                d->Log("choice up");
                return true;
            }
            const auto& entries = menu->GetEntries();
            size_t row = 0;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].id == o.choice) row = i;
            d->Log("choice " + std::to_string(entries[row].id));
            const POINT c = ScreenCentre(entries[row].button.Get());
            d->Click(c.x, c.y);
            m_answered.Reset(menu);
            return false;
        }
        AVG_TextWindow* text = ShownTextWindow(root);
        if (m_clickedText) {
            // The click is taken once the page changes: another text, a window effect
            // (the next page revealing), or no window; a page that keeps its text for
            // 180 frames and three seconds (the next one says the same) counts as changed.
            AVG_TextWindow* any = FindJob<AVG_TextWindow>(root);
            if (any && any->IsAttached() && !any->IsEffectRunning() && any->GetLastText() == m_lastText &&
                (++m_clickedFrames < 180 || platform::MilliSeconds() - m_clickedAt < 3000))
                return false;
            m_clickedText = false;
        }
        if (!text) {
            m_cursorZero = 0;
            // The story has ended once its director has closed after pages were read, and
            // no text window has come back for 120 frames and two seconds: a new game
            // started from the menu bar closes the old director before its own first page.
            if (m_pages == 0 || FindJob<AVG_TextWindow>(root)) {
                m_noTextFrames = 0;
                return false;
            }
            if (m_noTextFrames++ == 0) m_noTextSince = platform::MilliSeconds();
            return m_noTextFrames >= 120 && platform::MilliSeconds() - m_noTextSince >= 2000;
        }
        m_noTextFrames = 0;
        // The wait cursor, when the window shows it, animates on its own: the rest ignores
        // it, and the capture waits for its first frame, which then has been drawn.
        AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
        if (m_shown <= m_pages) {  // a new page has come up
            m_shown = m_pages + 1;
            m_shownAt = platform::MilliSeconds();
            d->Mark("shown" + std::to_string(m_shown));
        }
        // The reader listens to the beginning of the page's voice.
        const bool listening = VoicePlaying(text) && platform::MilliSeconds() - m_shownAt < kListenMs;
        if (!d->RestFor(250) || Fading() || PopupShown(root) || listening) return false;
        if (cursor && cursor->GetFrame() != 0) {
            m_cursorZero = 0;
            return false;
        }
        if (++m_cursorZero < 2) return false;
        m_cursorZero = 0;
        ++m_pages;
        if (m_namesTaken) {
            IQCDBNode* local = GameLocalTree();
            d->Log("names " + ReadTreeString(local, "namemod/current/last") + " " +
                   ReadTreeString(local, "namemod/current/first"));
            m_namesTaken = false;
        }
        d->Log("page " + std::to_string(m_pages) + " " + text->GetLastText());
        d->Log("shows " + std::to_string(m_pages) + " " + ShownText(text->GetPageText()));
        d->Log("stands " + std::to_string(m_pages) + " " + StandPlaces(text));
        d->Log("stand order " + std::to_string(m_pages) + " " + StandDrawingOrder(d->Root()));
        d->Log("skip " + std::to_string(m_pages) + " " + SkipButtonState(text));
        d->Mark("page" + std::to_string(m_pages));
        if (o.pages.count(m_pages)) d->Capture("page" + std::to_string(m_pages));
        d->Capture("end");  // the last page's stays
        if (m_pages == stopAt) {
            m_held = true;
            m_lastText = text->GetLastText();
            d->IgnoreWhileResting(RECT{});  // the next steps watch the whole screen
            return true;
        }
        ClickPage(text);
        return false;
    }

    // Whether the text window's skip button may be used ("on") or shows grey ("off"): the
    // page read before, in this run or an earlier one, or not; "none" without the button.
    static std::string SkipButtonState(AVG_TextWindow* text) {
        std::vector<AVG_TextWindowMenuBtn*> buttons;
        jobtree::FindJobs(text, &buttons);
        for (AVG_TextWindowMenuBtn* button : buttons)
            if (button->GetId() == TextWindowButton::Skip) return button->IsEnabled() ? "on" : "off";
        return "none";
    }

    // The files in the screenshot folder.
    std::set<std::string> Screenshots() {
        std::set<std::string> files;
        QLibSpecialFolder* folder = d->App()->GetSpecialFolder();
        std::string path = platform::Cp932ToUtf8(folder ? folder->GetPath("screenshot") : std::string());
        for (char& c : path)
            if (c == '\\') c = '/';
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path, ec)) files.insert(e.path().filename().string());
        return files;
    }

    // Print Screen on the page at rest; done once a new picture is in the screenshot folder.
    bool Shot() {
        QLibJob* root = d->Root();
        if (m_shotFrames == 0) {
            AVG_TextWindow* text = ShownTextWindow(root);
            AvgWaitCursor* cursor = text && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
            d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
            if (!text || !d->RestFor(250) || Fading() || PopupShown(root)) return false;
            m_shotsBefore = Screenshots();
            d->Mark("shot");
            d->Key(SDL_SCANCODE_PRINTSCREEN);
            m_shotFrames = 1;
            return false;
        }
        for (const std::string& file : Screenshots()) {
            if (m_shotsBefore.count(file)) continue;
            d->Log("screenshot " + file);
            return true;
        }
        if (++m_shotFrames > 600) {
            d->Log("Print Screen took no screenshot");
            d->ok = false;
            return true;
        }
        return false;
    }

    // The title after the ending.
    bool TitleAgain() {
        if (!TitleButton() || !d->RestFor(400) || Fading() || Uniform(d->App())) return false;
        d->Capture("title_again");
        return true;
    }

    // The end of the run: what the window's close box does once the question before
    // exit has been answered with OK. (The question is the system's own message box,
    // outside the game's window, which synthetic events cannot reach.)
    bool Quit() {
        d->Log("quit");
        d->App()->RequestQuit(0);
        return true;
    }

    // The title's start button once it has appeared.
    AvgTitleButton* TitleButton() {
        AvgTitleButton* button = FindJob<AvgTitleButton>(d->Root());
        return button && button->IsAttached() && button->GetAppearPhase() == 1 ? button : nullptr;
    }

    static constexpr int32_t kStopAtChoice = -1;

    Driver* d;
    const Options& o;
    int32_t m_shown = 0;
    uint32_t m_shownAt = 0;
    bool m_clicked = false, m_clickedText = false, m_namesTaken = false, m_held = false;
    checktools::FadeHold m_fade;
    ref_ptr<AVG_MenuWindow> m_answered;
    uint32_t m_clickedAt = 0, m_clickedFrames = 0;
    uint32_t m_noTextSince = 0, m_noTextFrames = 0;  // since when no text window is there
    std::string m_lastText;
    std::string m_behind;  // the text window's text when the name dialog opened
    bool m_movedBehind = false;
    std::string m_besideTrace, m_besideState;  // the fields and the keyboard at the name dialog
    int32_t m_nameStep = 0, m_nameFrames = 0, m_pages = 0, m_cursorZero = 0, m_shotFrames = 0, m_titleHover = 0,
            m_titleFocusFrames = 0;
    std::set<std::string> m_shotsBefore;
};

bool ParseOptions(int argc, char** argv, Options* o) {
    if (argc < 2) return false;
    o->out = argv[1];
    int i = 2;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--family") {
            o->family = v;
        } else if (a == "--given") {
            o->given = v;
        } else if (a == "--names") {
            if (v != "beside" && v != "fields") return false;
            o->namesBeside = v == "beside";
        } else if (a == "--choice") {
            o->choice = std::atoi(v.c_str());
        } else if (a == "--route") {
            o->route = v;
        } else if (a == "--input") {
            if (v != "real" && v != "synthetic") return false;
            o->realInput = v == "real";
        } else if (a == "--first-start") {
            if (v != "box") return false;
            o->firstStartBox = true;
        } else if (a == "--frame-pause") {
            o->framePause = uint32_t(std::atoi(v.c_str()));
        } else if (a == "--limit") {
            o->limitFrames = uint32_t(std::atoi(v.c_str()));
        } else if (a == "--pages") {
            o->pages.clear();
            for (size_t at = 0; at < v.size();) {
                size_t comma = v.find(',', at);
                if (comma == std::string::npos) comma = v.size();
                o->pages.insert(std::atoi(v.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else {
            return false;
        }
    }
    o->playerArgs.push_back(argv[0]);
    for (++i; i < argc; ++i) o->playerArgs.push_back(argv[i]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The player's end after a termination request is watched to the process's end, as
    // the player program's is (the check's own files are written before it ends).
    platform::TerminationWatch::KeepToTheEnd();
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: player_check <outdir> [--family s] [--given s] [--names beside] [--choice n] [--pages "
                     "n,n] [--limit frames] "
                     "[--route steps] "
                     "[--input real] [--frame-pause ms] [--first-start box] -- <player arguments>\n");
        return 2;
    }
    checkguard::Install("player_check", options.out);
    ref_ptr<Driver> driver;
    std::unique_ptr<Script> script;
    PlayerHooks hooks;
    hooks.dataFolder = options.out;  // the recent saves are listed there, not in the user's list
    hooks.onStarted = [&](AppClass* app) {
        if (!options.firstStartBox)
            app->SetSaveFolderChoice([] { return std::string(); });  // "start now" with the standard folder
        driver.Reset(new Driver(app, options.out, options.limitFrames));
        if (options.realInput) driver->UseRealInput();
        driver->PauseEachFrame(options.framePause);
        script = std::make_unique<Script>(driver.Get(), options);
        StepRegistry steps;
        script->Register(&steps);
        // Each screen's own steps (tools/player_check_<screen>.h) are added here, one line each.
        AddBacklogSteps(&steps);
        SaveRoute::Register(&steps);
        ConfigRoute::Register(&steps);
        RegisterGallerySteps(&steps);
        CpuStep::Register(&steps);
        FullScreenStep::Register(&steps);
        FirstWindowSteps::Register(&steps);
        MenubarKeysStep::Register(&steps);
        VoiceClickStep::Register(&steps);
        LoadRefusalSteps::Register(&steps);
        ShownBoxSteps::Register(&steps);
        ClicksStep::Register(&steps);
        PointedStep::Register(&steps);
        DragsStep::Register(&steps);
        XGoneSteps::Register(&steps);
        for (const auto& [name, arg] : ParseRoute(options.route)) {
            const StepMaker* maker = steps.Find(name);
            if (!maker) {
                driver->Log("no step \"" + name + "\"");
                driver->ok = false;
                break;
            }
            driver->Add(arg.empty() ? name : name + ":" + arg, (*maker)(driver.Get(), arg));
        }
        QLibGetRootJob()->AddChild(driver.Get(), 20000);
    };
    const int code = RunPlayer(int(options.playerArgs.size()), options.playerArgs.data(), hooks);
    if (!driver) {
        std::fprintf(stderr, "player_check: the player never started\n");
        return 1;
    }
    driver->Log("player exit code " + std::to_string(code));
    driver->WriteFiles();
    const bool ok = driver->ok && driver->Finished();
    return ok ? code : 1;
}
