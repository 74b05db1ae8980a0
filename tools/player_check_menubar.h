// player_check's step of the menu bar's keyboard, taken on the page the story left on the
// screen, every key through the X server (the driver's real input, xdotool):
//
//   menubar_keys  Alt lights the first title (capture menubar_lit), Down opens its menu
//                 (menubar_open), Escape closes it and leaves the title lit, a second
//                 Escape leaves the bar: neither reaches the game (no system menu opens).
//                 Alt+S lights セーブ, S the other title with S, Down opens サウンド, Right
//                 and Left go to ヘルプ's menu and back, Enter chooses 消音 (mute on),
//                 and the same keys again turn it off. Alt+L opens ロード, Down and Right
//                 open its quick-load submenu (menubar_quickload); Alt+V opens 表示, Right
//                 its screen-mode submenu (menubar_screenmode): each menu stays where it
//                 was when its submenu opens. Escapes leave the bar; the page is still
//                 the one the step started on.
//
//   menubar_question:alt, menubar_question:escape
//                 Alt+G opens ゲーム, N chooses 新規ゲーム: the game asks whether to start a
//                 new one (いいえ has the keyboard; capture menubar_question). Alt lights the
//                 bar, a second Alt (or Escape) leaves it, the question still up and
//                 unanswered; then Enter answers it with いいえ, the button that had the
//                 keyboard before the bar took it, and the page stays.
//   menubar_question:yes
//                 the same question answered with Y: a new game starts (a later "story"
//                 reads it from its first page).
//
//   menubar_lit_item
//                 a click on ゲーム opens its menu, the pointer goes onto スクリーンキャプチャー
//                 (its shortcut beside it) and rests there (capture menu_pointer); the
//                 pointer goes off the menu and Escapes leave the bar; Alt+G opens the
//                 menu again, its first item lit, and Up twice lights the same item by the
//                 keys (capture menu_keys); Escapes leave the bar. Logged: "menu rect <title|item>
//                 <left> <top> <right> <bottom>" in the window's pixels (the bar's strip
//                 included, as <capture>_menus.png shows it).
//
// Logged: "menubar keys: <what>" for each stage, "menubar keys: done" at the end; a
// failure logs "menubar keys: ..." with what went wrong and fails the run. Every wait
// counts frames.
//
//   menubar_quickload_fits
//                 Alt+L opens ロード, Down and Right open its quick-load submenu; at rest
//                 every entry of it must lie inside the window and leave the labels of
//                 ロード's menu in view, covering at most its right half (its shortcut and
//                 arrows): "menubar keys: the quick loads inside the window, beside
//                 ロード", or what was wrong; capture menubar_quickload_fits. Escapes
//                 leave the bar.
//
//   menubar_autosaves  after the frames a menu bar takes to follow the game: logs
//                      "menubar autosaves: <n> listed, the last one enabled|grey" from
//                      the bar's automatic-save submenu and its 最後のオートセーブ item,
//                      and "menubar interrupted game: enabled|grey" from its 中断したゲーム
//                      item.
#pragma once
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/common_yes_no.h"
#include "game/shell/menubar.h"
#include "game/text_window.h"
#include "game/wait_cursor.h"
#include "platform/ui_menu.h"
#include "storage/cdb_access.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class MenubarKeysStep {
public:
    // question: "" for the bar's own keys, "alt" or "escape" for a question the bar's
    // keys come over (left by Alt or by Escape).
    MenubarKeysStep(Driver* driver, const std::string& question) : d(driver) {
        if (question.empty())
            Plan();
        else if (question == "yes")
            PlanNewGame();
        else
            PlanQuestion(question == "escape");
    }

    static void Register(StepRegistry* steps) {
        steps->Add("menubar_keys", [](Driver* d, const std::string&) {
            auto step = std::make_shared<MenubarKeysStep>(d, "");
            return [step] { return step->Run(); };
        });
        steps->Add("menubar_question", [](Driver* d, const std::string& arg) {
            if (arg != "alt" && arg != "escape" && arg != "yes") {
                d->Log("menubar_question needs alt, escape or yes");
                d->ok = false;
            }
            auto step = std::make_shared<MenubarKeysStep>(d, arg);
            return [step] { return step->Run(); };
        });
        steps->Add("menubar_lit_item", [](Driver* d, const std::string&) {
            auto step = std::make_shared<MenubarKeysStep>(d, "");
            step->PlanLitItem();
            return [step] { return step->Run(); };
        });
        steps->Add("menubar_quickload_fits", [](Driver* d, const std::string&) {
            auto step = std::make_shared<MenubarKeysStep>(d, "");
            step->PlanQuickLoadFits();
            return [step] { return step->Run(); };
        });
        steps->Add("menubar_autosaves", [](Driver* d, const std::string&) {
            auto frames = std::make_shared<int32_t>(0);
            return [d, frames] {
                if (++*frames < kFollowFrames) return false;
                AVGMenubar* bar = GetGameMenubar();
                IQCDBNode* menu = bar ? bar->FindSubmenu(nullptr, menubar::kAutoSaveMenu) : nullptr;
                IQCDBNode* last = bar ? bar->FindItem(nullptr, menubar::kLoadLastAuto) : nullptr;
                int32_t listed = 0;
                if (menu) {
                    QLibCDBEnum* it = menu->BeginChild();
                    while (IQCDBNode* item = menu->NextChild(it))
                        if (!ReadTreeString(item, "string").empty()) ++listed;
                    menu->EndChild(it);
                }
                const bool enabled = last && !(bar->GetItemStatus(last) & QLIB_MENU_GRAYED);
                d->Log("menubar autosaves: " + std::to_string(listed) + " listed, the last one " +
                       (enabled ? "enabled" : "grey"));
                IQCDBNode* suspended = bar ? bar->FindItem(nullptr, menubar::kLoadSuspended) : nullptr;
                const bool resumable = suspended && !(bar->GetItemStatus(suspended) & QLIB_MENU_GRAYED);
                d->Log(std::string("menubar interrupted game: ") + (resumable ? "enabled" : "grey"));
                return true;
            };
        });
    }

private:
    static constexpr int32_t kWaitFrames = 60 * 30;
    // Frames the bar is given to follow what the game did.
    static constexpr int32_t kFollowFrames = 30;
    // Frames a key is given to take effect, and that the bar is watched afterwards.
    static constexpr int32_t kKeyFrames = 12;

    // One key (or none) and what must hold afterwards.
    struct Stage {
        const char* what;
        SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: no key
        Uint16 mod;
        std::function<bool()> ready;
        const char* capture;  // "" for none
    };

    bool Active() { return platform::Menus().IsMenuOpen(d->Window()); }
    bool Shown(const std::string& text) { return platform::Menus().FindItemRect(d->Window(), text.c_str(), nullptr); }
    platform::ScreenRect Rect(const char* text) {
        platform::ScreenRect r{};
        platform::Menus().FindItemRect(d->Window(), text, &r);
        return r;
    }
    bool Muted() {
        AVGMenubar* bar = GetGameMenubar();
        IQCDBNode* item = bar ? bar->FindItem(nullptr, menubar::kMute) : nullptr;
        return item && (bar->GetItemStatus(item) & QLIB_MENU_CHECKED);
    }
    static std::string FirstEntry(const char* submenu) {
        AVGMenubar* bar = GetGameMenubar();
        IQCDBNode* menu = bar ? bar->FindSubmenu(nullptr, submenu) : nullptr;
        IQCDBNode* item = menu ? menu->FindChild("0") : nullptr;
        return item ? ReadTreeString(item, "string") : std::string();
    }
    // The bar left, no popup of the game shown.
    bool Left() { return !Active() && !PopupShown(d->Root()); }
    // A menu's item where it was before its submenu opened.
    bool Stayed(const char* item, const platform::ScreenRect& before) {
        const platform::ScreenRect now = Rect(item);
        if (now.left == before.left && now.top == before.top) return true;
        Fail(std::string("the menu moved from ") + std::to_string(before.left) + " to " + std::to_string(now.left) +
             " when its submenu opened");
        return false;
    }

    void Plan() {
        const SDL_Scancode none = SDL_SCANCODE_UNKNOWN;
        m_stages = {
            {"Alt lights the first title", SDL_SCANCODE_LALT, 0,
             [this] { return Active() && !Shown("新規ゲーム(&N)"); }, "menubar_lit"},
            {"Down opens its menu", SDL_SCANCODE_DOWN, 0, [this] { return Shown("新規ゲーム(&N)"); }, "menubar_open"},
            {"Escape closes the menu, the title lit", SDL_SCANCODE_ESCAPE, 0,
             [this] { return Active() && !Shown("新規ゲーム(&N)"); }, ""},
            {"Escape leaves the bar", SDL_SCANCODE_ESCAPE, 0, [this] { return Left(); }, ""},
            {"Alt+S lights セーブ", SDL_SCANCODE_S, KMOD_ALT,
             [this] { return Active() && !Shown("セーブ画面(&S)..."); }, ""},
            {"S lights サウンド", SDL_SCANCODE_S, 0, [this] { return Active() && !Shown("消音(&M)"); }, ""},
            {"Down opens サウンド", SDL_SCANCODE_DOWN, 0, [this] { return Shown("消音(&M)"); }, ""},
            {"Right opens ヘルプ", SDL_SCANCODE_RIGHT, 0, [this] { return Shown("バージョン情報(&A)..."); }, ""},
            {"Left opens サウンド again", SDL_SCANCODE_LEFT, 0, [this] { return Shown("消音(&M)"); }, ""},
            {"Enter mutes", SDL_SCANCODE_RETURN, 0, [this] { return Left() && Muted(); }, ""},
            {"Alt+S", SDL_SCANCODE_S, KMOD_ALT, [this] { return Active(); }, ""},
            {"S", SDL_SCANCODE_S, 0, [this] { return Active(); }, ""},
            {"Enter opens サウンド", SDL_SCANCODE_RETURN, 0, [this] { return Shown("消音(&M)"); }, ""},
            {"Enter unmutes", SDL_SCANCODE_RETURN, 0, [this] { return Left() && !Muted(); }, ""},
            {"Alt+L opens ロード", SDL_SCANCODE_L, KMOD_ALT,
             [this] {
                 m_before = Rect("ロード画面(&L)...");
                 return Shown("ロード画面(&L)...");
             },
             ""},
            {"Down", SDL_SCANCODE_DOWN, 0, [this] { return Shown("ロード画面(&L)..."); }, ""},
            {"Right opens the quick loads", SDL_SCANCODE_RIGHT, 0,
             [this] { return Shown(FirstEntry(menubar::kQuickLoadMenu)) && Stayed("ロード画面(&L)...", m_before); },
             "menubar_quickload"},
            {"Escape closes them", SDL_SCANCODE_ESCAPE, 0,
             [this] { return Shown("ロード画面(&L)...") && !Shown(FirstEntry(menubar::kQuickLoadMenu)); }, ""},
            {"Escape closes ロード", SDL_SCANCODE_ESCAPE, 0, [this] { return Active(); }, ""},
            {"Escape leaves", SDL_SCANCODE_ESCAPE, 0, [this] { return Left(); }, ""},
            {"Alt+V opens 表示", SDL_SCANCODE_V, KMOD_ALT,
             [this] {
                 m_before = Rect("テキストウィンドウ消去(&H)");
                 return Shown("テキストウィンドウ消去(&H)");
             },
             ""},
            {"Right opens the screen modes", SDL_SCANCODE_RIGHT, 0,
             [this] { return Shown("ウィンドウ表示(&W)") && Stayed("テキストウィンドウ消去(&H)", m_before); },
             "menubar_screenmode"},
            {"Alt leaves the bar", SDL_SCANCODE_LALT, 0, [this] { return Left(); }, ""},
            {"the page at rest", none, 0, [this] { return PageAtRest(); }, ""},
        };
    }

    // The question the game asks (open, unanswered), or null.
    AvgCommonYesNo* Question() {
        AvgCommonYesNo* q = FindJob<AvgCommonYesNo>(d->Root());
        if (q && q->IsAttached() && q->GetAnswer() != -1) m_answer = q->GetAnswer();
        return q && q->IsAttached() && q->GetAnswer() == -1 ? q : nullptr;
    }
    // The question up and at rest, with the keyboard on いいえ; none of the keys that
    // came since it opened answered it.
    bool Asking() {
        AvgCommonYesNo* q = Question();
        if (m_answer != -1) {
            Fail("the question was answered (" + std::to_string(m_answer) + ") before Enter");
            m_answer = -1;
        }
        return q && !q->IsEffectRunning() && q->GetFocusedChoice() == 0;
    }

    void PlanQuestion(bool escape) {
        m_stages = {
            {"Alt+G opens ゲーム", SDL_SCANCODE_G, KMOD_ALT, [this] { return Shown("新規ゲーム(&N)"); }, ""},
            {"N asks whether to start a new game", SDL_SCANCODE_N, 0,
             [this] { return !Active() && Asking() && d->RestFor(300); }, "menubar_question"},
            {"Alt lights the bar over the question", SDL_SCANCODE_LALT, 0,
             [this] { return Active() && Question() && m_answer == -1; }, ""},
            {escape ? "Escape leaves the bar, the question still up" : "Alt leaves the bar, the question still up",
             escape ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_LALT, 0, [this] { return !Active() && Asking(); }, ""},
            {"Enter answers the question with いいえ", SDL_SCANCODE_RETURN, 0,
             [this] {
                 Question();
                 return m_answer == 0;
             },
             ""},
            {"the page at rest", SDL_SCANCODE_UNKNOWN, 0,
             [this] { return !FindJob<AvgCommonYesNo>(d->Root()) && PageAtRest(); }, ""},
        };
    }

    // The pointer to the middle of a menu's item (or away from the menus: none).
    void PointAt(const char* text) {
        if (!text) {
            d->MoveToWindowPoint(kAway.x, kAway.y + d->Window()->GetClientTop());
            return;
        }
        const platform::ScreenRect r = Rect(text);
        d->MoveToWindowPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void LogRect(const char* name, const char* text) {
        const platform::ScreenRect r = Rect(text);
        d->Log(std::string("menu rect ") + name + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
               std::to_string(r.right) + " " + std::to_string(r.bottom));
    }
    // A point of the game's picture away from the bar and its menus.
    static constexpr POINT kAway{780, 580};

    void PlanLitItem() {
        const SDL_Scancode none = SDL_SCANCODE_UNKNOWN;
        static const char* const kItem = "スクリーンキャプチャー(&P)";
        m_stages = {
            {"a click on ゲーム opens its menu", none, 0,
             [this] {
                 LogRect("title", "ゲーム(&G)");
                 const platform::ScreenRect t = Rect("ゲーム(&G)");
                 d->Click((t.left + t.right) / 2, (t.top + t.bottom) / 2 - d->Window()->GetClientTop());
                 return true;
             },
             ""},
            {"the pointer onto the item", none, 0,
             [this] {
                 if (!Shown(kItem)) return false;
                 PointAt(kItem);
                 return true;
             },
             ""},
            {"the item lit by the pointer", none, 0,
             [this] {
                 if (!Shown(kItem) || !d->RestFor(300)) return false;
                 LogRect("item", kItem);
                 return true;
             },
             "menu_pointer"},
            {"the pointer off the menu", none, 0,
             [this] {
                 PointAt(nullptr);
                 return Shown(kItem);
             },
             ""},
            {"Escape closes the menu", SDL_SCANCODE_ESCAPE, 0, [this] { return Active() && !Shown(kItem); }, ""},
            {"Escape leaves the bar", SDL_SCANCODE_ESCAPE, 0, [this] { return Left(); }, ""},
            {"Alt+G opens ゲーム, its first item lit", SDL_SCANCODE_G, KMOD_ALT, [this] { return Shown(kItem); }, ""},
            {"Up lights the last item", SDL_SCANCODE_UP, 0, [this] { return Shown(kItem); }, ""},
            {"Up lights the item", SDL_SCANCODE_UP, 0,
             [this] {
                 if (!Shown(kItem) || !d->RestFor(300)) return false;
                 LogRect("keys", kItem);
                 return true;
             },
             "menu_keys"},
            {"Escape closes the menu", SDL_SCANCODE_ESCAPE, 0, [this] { return !Shown(kItem); }, ""},
            {"Escape leaves the bar", SDL_SCANCODE_ESCAPE, 0, [this] { return Left(); }, ""},
            {"the page at rest", none, 0, [this] { return PageAtRest(); }, ""},
        };
    }

    // The texts of a submenu's entries, in order.
    static std::vector<std::string> Entries(const char* submenu) {
        std::vector<std::string> texts;
        AVGMenubar* bar = GetGameMenubar();
        IQCDBNode* menu = bar ? bar->FindSubmenu(nullptr, submenu) : nullptr;
        for (int32_t i = 0; menu && i < QLIB_MENU_ITEMS; ++i)
            if (IQCDBNode* item = menu->FindChild(std::to_string(i).c_str()))
                texts.push_back(ReadTreeString(item, "string"));
        return texts;
    }
    // Whether every entry of the quick loads lies inside the window, leaving the labels
    // of ロード's menu in view (they take its left half; its shortcut and arrows the
    // right); says what does not.
    bool QuickLoadsFit() {
        const platform::ScreenRect opener = Rect("クイックロード(&Q)");
        int32_t width = 0, height = 0;
        d->Window()->GetClientSize(&width, &height);
        height += d->Window()->GetClientTop();
        const std::vector<std::string> entries = Entries(menubar::kQuickLoadMenu);
        if (entries.empty()) {
            Fail("the quick loads have no entries");
            return true;
        }
        for (const std::string& entry : entries) {
            if (!Shown(entry)) return false;
            const platform::ScreenRect r = Rect(entry.c_str());
            if (r.left < 0 || r.right > width || r.top < 0 || r.bottom > height)
                Fail("the quick load " + entry + " runs past the window's edge (" + std::to_string(r.left) + " to " +
                     std::to_string(r.right) + " of " + std::to_string(width) + ")");
            if (r.left < (opener.left + opener.right) / 2)
                Fail("the quick load " + entry + " covers the labels of ロード's menu (from " + std::to_string(r.left) +
                     ", the menu " + std::to_string(opener.left) + " to " + std::to_string(opener.right) + ")");
        }
        return true;
    }

    void PlanQuickLoadFits() {
        m_stages = {
            {"Alt+L opens ロード", SDL_SCANCODE_L, KMOD_ALT, [this] { return Shown("ロード画面(&L)..."); }, ""},
            {"Down", SDL_SCANCODE_DOWN, 0, [this] { return Shown("ロード画面(&L)..."); }, ""},
            {"the quick loads inside the window, beside ロード", SDL_SCANCODE_RIGHT, 0,
             [this] { return Shown(FirstEntry(menubar::kQuickLoadMenu)) && d->RestFor(300) && QuickLoadsFit(); },
             "menubar_quickload_fits"},
            {"Escape closes them", SDL_SCANCODE_ESCAPE, 0,
             [this] { return Shown("ロード画面(&L)...") && !Shown(FirstEntry(menubar::kQuickLoadMenu)); }, ""},
            {"Escape closes ロード", SDL_SCANCODE_ESCAPE, 0, [this] { return Active(); }, ""},
            {"Escape leaves", SDL_SCANCODE_ESCAPE, 0, [this] { return Left(); }, ""},
            {"the page at rest", SDL_SCANCODE_UNKNOWN, 0, [this] { return PageAtRest(); }, ""},
        };
    }

    void PlanNewGame() {
        m_keepsPage = false;
        m_stages = {
            {"Alt+G opens ゲーム", SDL_SCANCODE_G, KMOD_ALT, [this] { return Shown("新規ゲーム(&N)"); }, ""},
            {"N asks whether to start a new game", SDL_SCANCODE_N, 0, [this] { return !Active() && Asking(); }, ""},
            {"Y starts a new game", SDL_SCANCODE_Y, 0,
             [this] {
                 Question();
                 return m_answer == 1;
             },
             ""},
        };
    }

    void Fail(const std::string& why) {
        d->Log("menubar keys: " + why);
        d->ok = false;
    }
    // The page at rest; its wait cursor animates on its own, so the rest ignores it.
    bool PageAtRest() {
        AVG_TextWindow* text = ShownTextWindow(d->Root());
        if (!text) return false;
        AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
        return d->RestFor(300) && !Fading() && !PopupShown(d->Root()) && !Active();
    }

    bool Run() {
        if (!GetGameMenubar()) {
            Fail("the game has no menu bar");
            return true;
        }
        if (m_stage < 0) {
            if (!PageAtRest()) return TooLong("the page");
            m_text = ShownTextWindow(d->Root())->GetLastText();
            d->UseRealInput();
            m_stage = 0;
            m_frames = 0;
            return false;
        }
        if (size_t(m_stage) >= m_stages.size()) {
            AVG_TextWindow* text = ShownTextWindow(d->Root());
            if (m_keepsPage && (!text || text->GetLastText() != m_text))
                Fail("the keys reached the game: the story went on to " + (text ? text->GetLastText() : "no page"));
            d->IgnoreWhileResting(RECT{});
            d->Log("menubar keys: done");
            return true;
        }
        const Stage& s = m_stages[size_t(m_stage)];
        if (m_frames++ == 0) {
            if (s.key != SDL_SCANCODE_UNKNOWN) d->Key(s.key, s.mod);
            return false;
        }
        // The key's effect must hold, and the game must show no popup meanwhile.
        if (PopupShown(d->Root())) {
            Fail(std::string("a key reached the game at \"") + s.what + "\": a popup opened");
            m_stage = int32_t(m_stages.size());
            return false;
        }
        // The question's answer is read every frame: the box leaves 600 ms after it took
        // the answer, which on a busy machine is fewer frames than a key is given.
        Question();
        if (m_frames < kKeyFrames || !s.ready()) return TooLong(s.what);
        d->Log(std::string("menubar keys: ") + s.what);
        if (*s.capture) d->Capture(s.capture);
        ++m_stage;
        m_frames = m_waited = 0;
        return false;
    }

    bool TooLong(const char* what) {
        if (++m_waited < kWaitFrames) return false;
        Fail(std::string("gave up waiting for \"") + what + "\"");
        d->IgnoreWhileResting(RECT{});
        return true;
    }

    Driver* d;
    std::vector<Stage> m_stages;
    int32_t m_stage = -1, m_frames = 0, m_waited = 0;
    platform::ScreenRect m_before{};
    std::string m_text;
    int32_t m_answer = -1;    // the question's answer, once given
    bool m_keepsPage = true;  // the keys leave the page the step started on
};

}  // namespace playercheck
