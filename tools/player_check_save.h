// player_check's steps of the save and load screen:
//
//   save     on the page the story left on the screen: opens the save screen (the game's
//            "save" request, as the system menu's "セーブ" posts it), opens the first
//            folder when the folder page shows, clicks the entry for a new save and the
//            panel's save button, answers the question with yes, waits for the notice
//            "セーブしました。" and leaves the screen with Escape (up, then close); the
//            folder page between must count the save in the first folder ("folder
//            page: the first folder used" in the log); the page's text is remembered
//            as the n-th save's
//   load:N   opens the load screen (the "load" request), which opens on the folder of
//            the last save, clicks the N-th save (saves list oldest first), the panel's
//            load button and yes; done once the loaded game shows a page in a text window
//            of its own (until then the old page may rest on), which must be the page the
//            N-th save was made on ("resumed <text>" in the log)
//   load_earlier   load:1 of a save an earlier run made: the first save of the folder the
//            load screen opens on; the page resumed is logged ("resumed <text>") for the
//            caller to compare
//   save_menu, load_menu:N   the same, but the screen is opened as a player does: a
//            right click on the page opens the system menu, the pointer rests on
//            "セーブ" (or "ロード") until the hover has focused it, and a click chooses it
//   titleload:N  the same from the title: clicks the title's load button instead of the
//            request
//   damage_info   on the page at rest, damages the information tree of every save in
//            the first folder (the game state after it stays whole): "damaged the
//            information of <n> saves" in the log, once none of them reads any more
//   rename_menu:N, delete_menu:N   on the page at rest, opens the load screen through the
//            system menu, logs the N-th save's title and whether it opens ("entry N:
//            title '<title>', opens"), right-clicks it and logs its menu ("right-click
//            menu: open delete rename close", as offered), then chooses "名前の変更" and types
//            the name "Renamed" into the dialog and Enter ("renamed entry N to
//            'Renamed'"), or chooses "削除" and answers yes ("deleted entry N, <m>
//            left"); captured as renamed or deleted; Escape twice leaves the screen
//   badload_menu:N  load_menu:N of a save that will not load (see "damage" in
//            tools/player_check_loads.h): instead of the question the game's message box
//            comes up (capture badload_box, "box <text>" in the log); a click answers it,
//            the save page must still be there (badload_screen), Escape twice closes the
//            screen, and the page the load screen was opened on must rest again
//            ("resumed after the box <text>")
//   lock_first_folder  on the page at rest, takes every right to the first folder
//            (SAVEDATA01) from its owner (chmod 000; the player must run without the
//            rights that pass over file modes): "locked the first folder" in the log
//   locked_load_menu  the load screen through the system menu, which opens on that folder
//            (the error box that says why is the run's to expect: QLIB_CHECK_EXPECTED_BOX):
//            the page's entries counted ("locked page: <n> entries"), Escape up to the
//            folder page, whose row of the folder is logged ("folder row: <information>",
//            captured as locked_folders); a click on the row and on the panel's open
//            button opens it again ("opened the locked folder"), then Escape twice
//   locked_save_menu  the save screen through the system menu, on that folder: the entry
//            for a new save and the panel's save button clicked, yes to the question,
//            then the game's box of the failed save ("box <text>", captured as
//            locked_save_box) answered; Escape up to the folder page (its row logged as
//            above), Escape again
//   fill_first_folder:N  on the page at rest, gives the one save of the first folder
//            (SAVEDATA01) N - 1 more names (links to its file; N is 30,000 when not given)
//            and dates it December 1st of last year at noon: "filled the first folder:
//            <N> saves of <year>/12"
//   fill_second_folder  on the page at rest, gives the second folder (SAVEDATA02) 30,000
//            saves (links to the one save of the first folder): "filled the second folder:
//            30000 saves"
//   terminate_after_save:MS  arms a termination request (SIGTERM) from a thread of its
//            own, as another program sends it, for MS milliseconds (0 when none is given)
//            after a new save appears in the first folder (SAVEDATA01): the request comes
//            while the game still works on the save (the screen's list, the desktop's
//            recent saves). The time it is sent is written into terminate.txt (seconds
//            since the epoch), the threads of a low priority into low_priority_threads.txt
//            (tools/player_check_request.h); the steps after it make the save, and the
//            player must end
//   overwrite_last:MS  on the page at rest, the save screen (the "save" request) on the
//            first folder, scrolled to the end of its list (in the screen's order: 作成順
//            unless a sort was chosen), whose last entry is clicked, then the panel's save
//            button and yes to the question whether to overwrite it: "confirmed the
//            overwrite of <file>" in the log, the file's path in overwrite.txt. With MS, a
//            termination request follows MS milliseconds after the question took the yes
//            (the frame the box holds its answer in: "the question took the yes"), from a
//            thread of its own (noted as terminate_after_save's), and the step waits for the
//            end; without, it is done once the notice "セーブしました。" has shown
//   save_new:MS  the same with the entry for a new save (scrolled into view): "confirmed
//            the new save <file>", the file's path in new_save.txt. Captures of both: the
//            page before the click (overwrite_page, save_new_page) and, with MS, the
//            question as it took the yes (overwrite_yes, save_new_yes)
//   folders_menu  the load screen through the system menu, which opens on the first
//            folder; Escape up to the folder page, whose row of the first folder is
//            logged and clicked; with the panel at rest, the text each shows is logged
//            with whether it lies whole on one line ("folder row shown: <text>, one
//            line" or "..., cut", the same with "folder panel shown: "), captured as
//            folders; Escape leaves the screen
//   locked_quick_load_menu  the load screen through the system menu (Escape up to the
//            folder page when it opens on a save page), a click on the quick-save folder's
//            row and the panel's open button, a click on the first slot's entry; with the
//            panel's load button shown, every right to QUICKSAVE is taken from its owner
//            (chmod 000; the player must run without the rights that pass over file
//            modes: "locked the quick-save folder"), then the load button clicked: instead
//            of the question the game's message box comes up ("box <text>", captured as
//            lockedq_box), a click answers it, the save page must still be there, Escape
//            twice, and the page the screen was opened on must rest again ("resumed after
//            the box <text>")
//   oversize_quick_trailer  on the page at rest, gives the first quick save a backlog
//            trailer that declares 64 MiB + 1 bytes (its bytes there, a hole): "oversized
//            the trailer of qsave01.sav" in the log
//   damage_quick_saves  on the page at rest, with a quick save in the first slot: the
//            second slot gets a file of 10 bytes, the third the first slot's save cut to
//            2,000 bytes, the fourth a link to the first slot's save ("damaged quick
//            saves 2 3 4" in the log)
//   qslots_judged  on the page at rest, F5 opens the column of the quick-save slots; at
//            rest each slot's title, date, why it cannot be loaded and whether it can be
//            chosen are logged ("slot N: <title> | <date> | <why> | chosen" or "| not
//            chosen", then "| shown <its title line>, whole / <its date line>, whole",
//            "cut" for a line that does not fit), the column is captured as
//            qslots_judged, and Escape closes it
//   unreadable_quick_menu:N  the load screen through the system menu (up to the folder
//            page as above), the quick-save folder opened through its row and the panel
//            (the box of the saves that could not be read is the run's to expect), a click
//            on the N-th slot's entry (the first when no N is given); with the panel at
//            rest the entry's and the panel's
//            texts are logged with whether each lies whole in its place ("unreadable
//            entry: <title>, whole | <date>, whole", "unreadable panel: <title>, whole |
//            <date>, whole | <why>, whole"; "cut" for one that does not), captured as
//            unreadable_quick (unreadable_quickN for N past 1); Escape twice
//   oversize_quick_state:N  on the page at rest, gives slot N (the first when no N is given) the
//            header of the first slot's save declaring a game state of 4294967295 bytes
//            (its checksum made again), the longest cause a save is refused with:
//            "oversized the game state of qsaveNN.sav" in the log
//   qslot_unreadable_click:N  on the page at rest, F5 opens the column; at rest a click
//            on the N-th slot (one that cannot be loaded): the game's box says why instead
//            ("box <text>" in the log, captured as qslot_unreadable_box; a question is a
//            failure) and a click answers it; the column must stay, at rest ("the column
//            stays after the box", captured as qslot_unreadable_after); Escape closes it
//            and the page rests again
//   delete_quick_menu:N  the load screen through the system menu (up to the folder page
//            as above), the quick-save folder opened through its row and the panel, a
//            click on the N-th slot's entry; with the panel at rest the page is counted
//            ("quick page: <n> entries, <n> shown, <n> saves, <n> empty"), the entry
//            right-clicked, "削除" chosen and yes answered; once the slot's file is gone
//            and the page rests, it is counted again ("quick page after the delete: ...",
//            with "slot N <state>"), captured as quick_deleted; Escape twice, and the page
//            the screen was opened on must rest again
//   full_folder_save_menu  the save screen through the system menu, which opens on the
//            first folder (filled by fill_first_folder); at rest its first entry is logged
//            with whether each line lies whole in its place ("full entry: <state> |
//            <title>, whole | <line>, whole"; "cut" for one that does not), with the
//            entries for a new save counted ("new entries: <n>"); the entry clicked, the
//            panel at rest logged alike ("full panel: <title>, whole | <line>, whole |
//            <advice>, whole | save button shown" or "hidden"), captured as full_folder;
//            Escape twice
//   qslots   on the page at rest, F5 opens the column of the ten quick-save slots; at rest
//            it is captured (qslots) and its rows must leave the text window's buttons in
//            view ("quick-save column clear of the buttons" in the log); Escape closes it
//            and the page must rest again
//   qsave_keys:N  on the page (or the choice) at rest, F1 opens the quick-save column; a
//            click on its N-th slot (the first when no N is given) saves there (yes to the
//            question when the slot holds a save); done once the notice has shown ("quick
//            saved by key <text>") and the story rests again
//   qsave_failed  as qsave_keys (slot N, the first when no N is given) where the quick save cannot be written: the game's box
//            that says so is logged ("box <text>"), captured (qsave_failed_box) and
//            answered with a click; done once the story rests again on the same page
//            ("quick save failed on <text>")
//   qload_keys:N  F5 opens the column; at rest it is captured (qload_slots), the N-th
//            slot's title logged ("quick-load slot N: <title>") and what its save shows on
//            the save screens read from the file: the text of the page it was made on
//            ("quick save N shows <text>") and its picture (written as qsaveN_picture.png);
//            a click on that slot and yes load it; done once the story shows the page of
//            the last qsave_keys again ("quick loaded by key <text>", captured as qloaded)
//   stands_shot:NAME  the page (or the choice) at rest captured as NAME, with the order
//            in which its stands are drawn ("stand order NAME shiori mitsuki kaito")
//
// A save made while a choice is up (after "story:choice") is the "(choice)" page: its
// load is done once the choice is back, which must come with the text window and its
// buttons ("resumed (choice) with the text window").
//
// Captures: save<n>_page (the save page before the click on the new entry), save<n>_done
// (with the notice, which must cover none of the screen's buttons: "notice clear of the
// buttons" in the log), title_load (the title before the click on its load button),
// load_page and loaded; with the system menu, sysmenu_save and sysmenu_load (the menu
// with the hovered command).
#pragma once
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/choice_window.h"
#include "game/common_menu.h"
#include "game/common_yes_no.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/save_scan.h"
#include "game/screens/quick_save_picker.h"
#include "game/screens/save_actions.h"
#include "game/screens/save_items.h"
#include "game/screens/save_list_menu.h"
#include "game/screens/title_parts.h"
#include "game/system_menu.h"
#include "game/system_requests.h"
#include "game/text_window.h"
#include "game/wait_cursor.h"
#include "platform/ui_dialogs.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_loads.h"
#include "tools/player_check_request.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"
#include "tools/player_check_sysmenu.h"

namespace playercheck {

class SaveRoute {
public:
    explicit SaveRoute(Driver* driver) : d(driver) {}

    // "save" and "load:N".
    static void Register(StepRegistry* steps) {
        auto route = std::make_shared<std::shared_ptr<SaveRoute>>();
        // A step walks one of the route's ways; those that load take the slot (1 when the
        // step names none), the menu ones go through the menu bar.
        auto add = [&](const char* name, bool (SaveRoute::*walk)(Walk*), bool takesSlot, bool viaMenu) {
            steps->Add(name, [route, walk, takesSlot, viaMenu](Driver* d, const std::string& arg) {
                if (!*route) *route = std::make_shared<SaveRoute>(d);
                auto state = std::make_shared<Walk>();
                if (takesSlot) state->which = arg.empty() ? 1 : std::atoi(arg.c_str());
                state->viaMenu = viaMenu;
                std::shared_ptr<SaveRoute> r = *route;
                return [r, state, walk] { return (r.get()->*walk)(state.get()); };
            });
        };
        add("save", &SaveRoute::Save, false, false);
        add("load", &SaveRoute::Load, true, false);
        add("save_menu", &SaveRoute::Save, false, true);
        add("load_menu", &SaveRoute::Load, true, true);
        add("titleload", &SaveRoute::TitleLoad, true, false);
        steps->Add("load_earlier", [route](Driver* d, const std::string&) {
            if (!*route) *route = std::make_shared<SaveRoute>(d);
            auto state = std::make_shared<Walk>();
            state->which = 1;
            state->earlier = true;
            std::shared_ptr<SaveRoute> r = *route;
            return [r, state] { return r->Load(state.get()); };
        });
        add("badload_menu", &SaveRoute::RefusedLoad, true, true);
        add("qslots", &SaveRoute::QuickSlots, false, false);
        add("qsave_keys", &SaveRoute::QuickSaveByKey, true, false);
        add("qsave_failed", &SaveRoute::FailedQuickSaveByKey, true, false);
        add("qload_keys", &SaveRoute::QuickLoadByKey, true, false);
        steps->Add("stands_shot", [route](Driver* d, const std::string& arg) {
            if (!*route) *route = std::make_shared<SaveRoute>(d);
            std::shared_ptr<SaveRoute> r = *route;
            auto frames = std::make_shared<int32_t>(0);
            return [r, arg, frames] { return r->StandsShot(arg, frames.get()); };
        });
        add("damage_info", &SaveRoute::DamageInfo, false, false);
        add("rename_menu", &SaveRoute::RenameByMenu, true, true);
        add("delete_menu", &SaveRoute::DeleteByMenu, true, true);
        add("lock_first_folder", &SaveRoute::LockFirstFolder, false, false);
        add("locked_load_menu", &SaveRoute::LockedLoad, false, true);
        add("locked_save_menu", &SaveRoute::LockedSave, false, true);
        steps->Add("fill_first_folder", [route](Driver* d, const std::string& arg) {
            if (!*route) *route = std::make_shared<SaveRoute>(d);
            std::shared_ptr<SaveRoute> r = *route;
            auto state = std::make_shared<Walk>();
            state->which = arg.empty() ? 30000 : std::atoi(arg.c_str());
            return [r, state] { return r->FillFirstFolder(state.get()); };
        });
        add("fill_second_folder", &SaveRoute::FillSecondFolder, false, false);
        steps->Add("terminate_after_save", [route](Driver* d, const std::string& arg) {
            if (!*route) *route = std::make_shared<SaveRoute>(d);
            std::shared_ptr<SaveRoute> r = *route;
            const int32_t delayMs = std::atoi(arg.c_str());
            return [r, delayMs] { return r->TerminateAfterSave(delayMs); };
        });
        for (const bool fresh : {false, true})
            steps->Add(fresh ? "save_new" : "overwrite_last", [route, fresh](Driver* d, const std::string& arg) {
                if (!*route) *route = std::make_shared<SaveRoute>(d);
                std::shared_ptr<SaveRoute> r = *route;
                auto state = std::make_shared<Walk>();
                state->which = arg.empty() ? -1 : std::atoi(arg.c_str());
                state->fresh = fresh;
                return [r, state] { return r->ConfirmedSave(state.get()); };
            });
        add("folders_menu", &SaveRoute::FoldersByMenu, false, true);
        add("locked_quick_load_menu", &SaveRoute::LockedQuickLoad, false, true);
        add("oversize_quick_trailer", &SaveRoute::OversizeQuickTrailer, false, false);
        add("unreadable_quick_menu", &SaveRoute::UnreadableQuick, true, true);
        add("damage_quick_saves", &SaveRoute::DamageQuickSaves, false, false);
        add("qslots_judged", &SaveRoute::JudgedSlots, false, false);
        add("qslot_unreadable_click", &SaveRoute::UnreadableSlotClick, true, false);
        add("oversize_quick_state", &SaveRoute::OversizeQuickState, true, false);
        add("delete_quick_menu", &SaveRoute::DeleteQuick, true, true);
        add("full_folder_save_menu", &SaveRoute::FullFolderSave, false, true);
    }

private:
    // Where one step stands.
    struct Walk {
        int32_t phase = 0;
        int32_t frames = 0;
        int32_t which = 0;
        bool earlier = false;  // load_earlier: the save was made by an earlier run
        int32_t retries = 0;
        bool captured = false;
        bool viaMenu = false;
        bool fresh = false;  // save_new: the entry for a new save, not the last save
        int32_t count = 0;
        SystemMenuWalk menu;
        std::string text;
        int32_t loadStage = 0;             // how far a load that brings the choice back came (LoadedChoice)
        ref_ptr<AVG_TextWindow> replaced;  // the text window a load's new game replaces
    };

    // The list on the screen and shown (the folder list or a save list), or null.
    template <class T>
    T* ShownList() {
        T* list = FindJob<T>(d->Root());
        return list && list->IsAttached() && list->IsVisible() ? list : nullptr;
    }
    AvgSaveListMenu2* AnyList() {
        if (AvgSaveDataListMenu* data = ShownList<AvgSaveDataListMenu>()) return data;
        return ShownList<AvgSaveFolderListMenu>();
    }
    // At rest, no fade, no question opening.
    bool Calm(uint32_t ms = 300) { return d->RestFor(ms) && !Fading(); }
    void ClickOn(QLibSprite* sprite) {
        const POINT c = ScreenCentre(sprite);
        d->Click(c.x, c.y);
    }
    // Answers the yes/no question once it is open; true once it was clicked.
    bool AnswerYes() {
        AvgCommonYesNo* box = OpenQuestion();
        if (!box || !d->RestFor(200)) return false;
        ClickOn(box->GetYesButton());
        return true;
    }
    // The page on the screen at rest (its wait cursor animates on its own), or null.
    AVG_TextWindow* RestingPage(uint32_t ms) {
        AVG_TextWindow* text = ShownTextWindow(d->Root());
        if (!text) return nullptr;
        AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
        if (!Calm(ms) || PopupShown(d->Root())) return nullptr;
        return text;
    }
    // Opens the screen through the system menu, with the right click on the page. True
    // once it was chosen.
    bool ChooseFromSystemMenu(Walk* w, AVG_TextWindow* text, int32_t command, const char* name) {
        if (w->menu.phase == 0 && !text) return false;
        const POINT at = w->menu.phase == 0 ? ScreenCentre(text->GetPageText()) : POINT{};
        return playercheck::ChooseFromSystemMenu(d, &w->menu, at, command, name);
    }

    bool Post(const char* request) {
        d->IgnoreWhileResting(RECT{});
        IQScPlayer* player = GetScenarioPlayer();
        if (!player) return false;
        player->PostRequest(request, nullptr);
        return true;
    }
    // Gives up a phase that waits too long.
    bool TooLong(Walk* w, const char* what) {
        if (++w->frames < 60 * 20) return false;
        d->Log(std::string("save route: gave up waiting for ") + what);
        d->ok = false;
        return true;
    }
    void Next(Walk* w) {
        ++w->phase;
        w->frames = 0;
    }

    // What a save made while the choice was up is remembered by.
    static constexpr const char* kChoicePage = "(choice)";

    // The choice at rest, or null.
    AVG_MenuWindow* RestingChoice(uint32_t ms) {
        AVG_MenuWindow* menu = OpenChoice(d->Root());
        d->IgnoreWhileResting(RECT{});
        return menu && Calm(ms) && !PopupShown(d->Root()) ? menu : nullptr;
    }
    // The choice a load brought back, at rest, or null while the load goes on: the screen
    // or the question it was asked from closes, the choice shown before closes (a load
    // makes the stage anew, so until that one has gone what rests is the old one), the
    // stage fades out and in, the loaded choice opens. Each of these gets its own frames:
    // the effects take their time, however many frames a machine draws in it.
    AVG_MenuWindow* LoadedChoice(Walk* w) {
        int32_t stage = 3;
        if (AnyList() || FindJob<AvgCommonYesNo>(d->Root()))
            stage = 0;
        else if (w->loadStage < 2 && FindJob<AVG_MenuWindow>(d->Root()))
            stage = 1;
        else if (!OpenChoice(d->Root()))
            stage = 2;
        if (stage > w->loadStage) {
            w->loadStage = stage;
            w->frames = 0;
        }
        return w->loadStage < 3 ? nullptr : RestingChoice(400);
    }
    // Whether the text window of the page a load was asked on is still the story's. The
    // loaded game plays in a new director, with a text window of its own: until that one
    // is up, what rests is the old page, however long it rests (the screen's close fade
    // and the load's own take more frames than a rest on a busy machine).
    bool StillThePageLoadedFrom(Walk* w) {
        return w->replaced && FindJob<AVG_TextWindow>(d->Root()) == w->replaced.Get();
    }
    // The text window on the screen, fully shown (with its buttons).
    bool TextWindowShown() {
        AVG_TextWindow* text = FindJob<AVG_TextWindow>(d->Root());
        return text && text->IsAttached() && text->IsVisible() && text->GetAlpha() == 255 && text->IsBackgroundShown();
    }

    bool Save(Walk* w) {
        switch (w->phase) {
            case 0: {  // the page (or the choice) at rest, then the request
                if (!w->viaMenu && OpenChoice(d->Root())) {
                    if (!RestingChoice(250)) return TooLong(w, "the choice");
                    w->text = kChoicePage;
                    if (!Post("save")) return TooLong(w, "the player");
                    Next(w);
                    return false;
                }
                AVG_TextWindow* text = w->menu.phase == 0 ? RestingPage(250) : nullptr;
                if (!text && w->menu.phase == 0) return TooLong(w, "the page");
                if (text) w->text = text->GetLastText();
                if (w->viaMenu) {
                    if (!ChooseFromSystemMenu(w, text, SystemMenuCommand::Save, "save"))
                        return TooLong(w, "the system menu");
                } else if (!Post("save")) {
                    return TooLong(w, "the player");
                }
                Next(w);
                return false;
            }
            case 1: {  // the folder page (first save) or the save page
                AvgSaveListMenu2* list = AnyList();
                if (!list || !Calm()) return TooLong(w, "the save screen");
                if (auto* data = dynamic_cast<AvgSaveDataListMenu*>(list)) {
                    AvgSaveMenuItem2* fresh = NewEntry(data);
                    if (!fresh) return TooLong(w, "the entry for a new save");
                    if (!w->captured) d->Capture("save" + std::to_string(m_saved.size() + 1) + "_page");
                    w->captured = true;
                    ClickOn(fresh);
                    w->phase = 4;
                } else {
                    if (!list->GetSaveItem(0)) return TooLong(w, "the folders");
                    ClickOn(list->GetSaveItem(0));  // SAVEDATA01
                    Next(w);
                }
                return false;
            }
            case 2:    // the panel's open button
            case 4: {  // the panel's save button
                if (!PressPanelButton(w, AnyList(), w->phase, 1, false)) return TooLong(w, "the panel's button");
                Next(w);
                return false;
            }
            case 3:  // the save page opens
                w->phase = 1;
                return false;
            case 5:  // the question
                if (!AnswerYes()) return TooLong(w, "the question");
                Next(w);
                return false;
            case 6: {  // the notice, held until it was seen at rest (its time would run out
                       // on a machine too slow to come to rest within it)
                AvgPopupWindow* notice = FindJob<AvgPopupWindow>(d->Root());
                if (notice) notice->Hold(true);
                if (!notice || !PopupShown(d->Root()) || notice->GetPhase() != PopupPhase::Shown || !Calm(300))
                    return TooLong(w, "the notice");
                m_saved.push_back(w->text);
                d->Log("saved " + std::to_string(m_saved.size()) + " " + w->text);
                d->Capture("save" + std::to_string(m_saved.size()) + "_done");
                if (const std::string covered = NoticeOverButton(d->Root()); !covered.empty()) {
                    d->Log("save route: the " + covered);
                    d->ok = false;
                } else {
                    d->Log("notice clear of the buttons");
                }
                notice->Hold(false);
                d->Key(SDL_SCANCODE_ESCAPE);  // up to the folder page
                Next(w);
                return false;
            }
            case 7: {  // the folder page, which must tell of the save, then close
                AvgSaveFolderListMenu* folders = ShownList<AvgSaveFolderListMenu>();
                if (!folders || !Calm(200)) return TooLong(w, "the folder page");
                AvgSaveMenuItem2* first = folders->GetSaveItem(0);
                const bool unused = !first || first->GetInfoText2() == "[未使用]";
                d->Log(std::string("folder page: the first folder ") + (unused ? "unused" : "used"));
                if (unused) d->ok = false;
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            }
            default:  // back in the story
                if (AnyList()) return TooLong(w, "the story");
                if (w->text == kChoicePage ? !RestingChoice(250) : !RestingPage(250)) return TooLong(w, "the story");
                return true;
        }
    }

    // At the title: its load button once it rests, then the load screen as Load has it.
    bool TitleLoad(Walk* w) {
        if (w->phase > 0) return Load(w);
        TitleButtonManager* buttons = FindJob<TitleButtonManager>(d->Root());
        AvgTitleButton* load = buttons && buttons->IsAttached() ? buttons->GetButton(2) : nullptr;
        if (!load || load->GetAppearPhase() != TitleButtonPhase::Shown || !Calm(400)) return TooLong(w, "the title");
        if (w->which < 1 || size_t(w->which) > m_saved.size()) {
            d->Log("load route: no save " + std::to_string(w->which));
            d->ok = false;
            return true;
        }
        d->Capture("title_load");
        d->Log("title load button");
        ClickOn(load);
        Next(w);
        return false;
    }

    bool Load(Walk* w) {
        switch (w->phase) {
            case 0: {
                AVG_TextWindow* text = nullptr;
                if (w->menu.phase == 0) {
                    const bool rests = !w->viaMenu && OpenChoice(d->Root()) ? RestingChoice(250) != nullptr
                                                                            : (text = RestingPage(250)) != nullptr;
                    if (!rests) return TooLong(w, "the page");
                }
                if (!w->earlier && (w->which < 1 || size_t(w->which) > m_saved.size())) {
                    d->Log("load route: no save " + std::to_string(w->which));
                    d->ok = false;
                    return true;
                }
                if (text) {
                    w->text = text->GetLastText();
                    w->replaced.Reset(text);
                }
                if (w->viaMenu) {
                    if (!ChooseFromSystemMenu(w, text, SystemMenuCommand::Load, "load"))
                        return TooLong(w, "the system menu");
                } else if (!Post("load")) {
                    return TooLong(w, "the player");
                }
                Next(w);
                return false;
            }
            case 1: {  // the save page of the last folder, saves oldest first
                AvgSaveDataListMenu* list = ShownList<AvgSaveDataListMenu>();
                if (!list || !Calm()) return TooLong(w, "the load screen");
                d->Capture("load_page");
                AvgSaveMenuItem2* item = list->GetSaveItem(w->which - 1);
                if (!item) {
                    d->Log("load route: the list has no save " + std::to_string(w->which));
                    d->ok = false;
                    return true;
                }
                ClickOn(item);
                Next(w);
                return false;
            }
            case 2: {
                AvgSaveDataListMenu* list = ShownList<AvgSaveDataListMenu>();
                AVGPtButton* load = list ? list->GetOpenButton() : nullptr;
                if (!load || !load->IsVisible() || !Calm(200)) return TooLong(w, "the load button");
                ClickOn(load);
                Next(w);
                return false;
            }
            case 3:
                if (!AnswerYes()) return TooLong(w, "the question");
                Next(w);
                return false;
            default: {  // the story again, on the saved page
                const std::string saved = w->earlier ? std::string() : m_saved[size_t(w->which - 1)];
                if (saved == kChoicePage) {
                    // The choice is back, and with it the text window and its buttons.
                    if (!LoadedChoice(w)) return TooLong(w, "the loaded choice");
                    const bool window = TextWindowShown();
                    d->Log(std::string("resumed ") + kChoicePage + (window ? " with" : " without") +
                           " the text window");
                    if (!window) d->ok = false;
                    d->Capture("loaded");
                    return true;
                }
                if (StillThePageLoadedFrom(w)) return TooLong(w, "the loaded game's text window");
                AVG_TextWindow* text = AnyList() ? nullptr : RestingPage(400);
                if (!text) return TooLong(w, "the loaded story");
                // The capture waits for the wait cursor's first frame, as the story's do.
                AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
                if (cursor && cursor->GetFrame() != 0) return TooLong(w, "the wait cursor");
                d->Log("resumed " + text->GetLastText());
                if (!w->earlier && text->GetLastText() != saved) {
                    d->Log("load route: expected the page " + saved);
                    d->ok = false;
                }
                d->Capture("loaded");
                return true;
            }
        }
    }

    // Load's way up to the load button, then the box instead of the question.
    bool RefusedLoad(Walk* w) {
        if (w->phase < 3) return Load(w);
        switch (w->phase) {
            case 3:
                if (FindJob<AvgCommonYesNo>(d->Root())) {
                    d->Log("load route: asked to load a save that will not load");
                    d->ok = false;
                    return true;
                }
                if (!AnswerMessageBox(d, "badload_box")) return TooLong(w, "the message box");
                Next(w);
                return false;
            case 4:  // the save page stays
                if (FindJob<AvgCommonMsgBox>(d->Root()) || !ShownList<AvgSaveDataListMenu>() || !Calm(300))
                    return TooLong(w, "the save page after the box");
                d->Capture("badload_screen");
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            case 5:
                if (!ShownList<AvgSaveFolderListMenu>() || !Calm(200)) return TooLong(w, "the folder page");
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            default: {
                const char* waiting = nullptr;
                if (!StoryBackAfterBox(w, "load route", &waiting)) return TooLong(w, waiting);
                d->Capture("badload_after");
                return true;
            }
        }
    }

    // The first row of the quick-save column over a text window button, or "".
    static std::string RowOverAButton(const std::vector<QSaveDataSelectSprite*>& rows, AVG_TextWindow* text) {
        for (size_t i = 0; text && i < rows.size(); ++i) {
            const RECT r = ScreenRect(rows[i]);
            for (int32_t id = 0; id < TextWindowButton::Count; ++id) {
                AVG_TextWindowMenuBtn* button = text->GetButton(id);
                if (!button || !button->IsVisible()) continue;
                const RECT b = ScreenRect(button);
                if (r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom)
                    return "row " + std::to_string(i + 1) + " covers the " + AVG_TextWindowMenuBtn::NameOfId(id) +
                           " button";
            }
        }
        return {};
    }

    bool QuickSlots(Walk* w) {
        std::vector<QSaveDataSelectSprite*> rows;
        FindJobs(d->Root(), &rows);
        switch (w->phase) {
            case 0:
                if (!RestingPage(250)) return TooLong(w, "the page");
                d->Key(SDL_SCANCODE_F5);
                Next(w);
                return false;
            case 1: {  // (the page's wait cursor, under the column, is still left out)
                // Drawn once, then at rest (found before its first frame, the column has
                // changed nothing on the screen yet).
                bool drawn = rows.size() == 10;
                for (QSaveDataSelectSprite* row : rows) drawn = drawn && row->GetDrawState()->width > 0;
                if (!drawn || !Calm(300)) return TooLong(w, "the quick-save column");
                d->Capture("qslots");
                const std::string covered = RowOverAButton(rows, ShownTextWindow(d->Root()));
                d->Log(covered.empty() ? "quick-save column clear of the buttons" : "quick-save " + covered);
                if (!covered.empty()) d->ok = false;
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            }
            default:
                if (!rows.empty() || !RestingPage(250)) return TooLong(w, "the page after the column");
                return true;
        }
    }

    // The page or the choice at rest: its text, or kChoicePage; empty while it does not rest.
    std::string RestingStory(uint32_t ms) {
        if (OpenChoice(d->Root())) return RestingChoice(ms) ? kChoicePage : "";
        AVG_TextWindow* text = RestingPage(ms);
        return text ? text->GetLastText() : "";
    }

    // The slot column of F1 or F5 drawn and at rest: its row of slot (1-10), or null.
    QSaveDataSelectSprite* RestingSlot(int32_t slot) {
        std::vector<QSaveDataSelectSprite*> rows;
        FindJobs(d->Root(), &rows);
        bool drawn = rows.size() == 10;
        for (QSaveDataSelectSprite* row : rows) drawn = drawn && row->GetDrawState()->width > 0;
        return drawn && slot >= 1 && slot <= 10 && Calm(300) ? rows[size_t(slot - 1)] : nullptr;
    }

    // The first two phases of qsave_keys and qload_keys: the key on the page (or the
    // choice) at rest, whose text is remembered, then a click on the step's slot of the
    // column once it rests (in load mode, the column is captured as qload_slots and the
    // slot's title logged first). The step's answer while they run.
    bool KeyToSlot(Walk* w, SDL_Scancode key) {
        if (w->phase == 0) {
            w->text = RestingStory(250);
            if (w->text.empty()) return TooLong(w, "the page");
            d->Key(key);
        } else {
            QSaveDataSelectSprite* slot = RestingSlot(w->which);
            if (!slot) return TooLong(w, "the slot column");
            if (key == SDL_SCANCODE_F5) {
                d->Log("quick-load slot " + std::to_string(w->which) + ": " + slot->GetTitle());
                d->Capture("qload_slots");
                ShowQuickSave(w->which);
            }
            ClickOn(slot);
        }
        Next(w);
        return false;
    }

    // What the quick save of slot (1-10) shows on the save screens, read from its file:
    // the text of the page it was made on ("quick save <slot> shows <text>") and its
    // picture, written as qsave<slot>_picture.png.
    void ShowQuickSave(int32_t slot) {
        const game::GameServices services = game::MakeGameServices();
        const std::string path = game::QuickSavePath(services.userFolder ? services.userFolder() : "", slot);
        IQScPlayer* player = GetScenarioPlayer();
        IQBg* picture = nullptr;
        IQCDBNode* info = nullptr;
        const bool read =
            !path.empty() && player && QLibSucceeded(player->ReadSaveInfoFile(path.c_str(), nullptr, &picture, &info));
        ref_ptr<IQBg> keptPicture;
        ref_ptr<IQCDBNode> keptInfo;
        keptPicture.Reset(picture);
        keptInfo.Reset(info);
        if (picture) picture->Release();
        if (info) info->Release();
        const std::string name = "qsave" + std::to_string(slot) + "_picture";
        if (!read || !keptPicture || !keptInfo ||
            !windowcheck::SavePng(keptPicture.Get(), d->OutFolder() + "/" + name + ".png")) {
            d->Log("save route: the quick save " + std::to_string(slot) + " could not be read or its picture written");
            d->ok = false;
            return;
        }
        d->Log("quick save " + std::to_string(slot) + " shows " + ReadCDBText(keptInfo.Get(), "page/text/text"));
    }

    // F1 on the page or the choice at rest, the step's slot of the column clicked (yes to
    // the question when the slot holds a save); done once the notice has shown and the
    // story rests again. The page is remembered as the quick save's.
    bool QuickSaveByKey(Walk* w) {
        if (w->phase < 2) return KeyToSlot(w, SDL_SCANCODE_F1);
        if (w->phase == 2) {  // the notice (after the question, when there was one)
            if (FindJob<AvgCommonYesNo>(d->Root()) && AnswerYes()) return false;
            if (!FindJob<AvgPopupWindow>(d->Root()) || !PopupShown(d->Root())) return TooLong(w, "the notice");
            m_quickSaved = w->text;
            d->Log("quick saved by key " + w->text);
            Next(w);
            return false;
        }
        return !RestingStory(250).empty() || TooLong(w, "the story after the notice");
    }

    // F1 on the page at rest, the step's slot of the column clicked (yes to the question
    // when the slot holds a save); the box of the failure answered; done once the same
    // page rests again.
    bool FailedQuickSaveByKey(Walk* w) {
        if (w->phase < 2) return KeyToSlot(w, SDL_SCANCODE_F1);
        if (w->phase == 2) {  // the box (after the question, when there was one)
            if (FindJob<AvgCommonYesNo>(d->Root()) && AnswerYes()) return false;
            if (!AnswerMessageBox(d, "qsave_failed_box")) return TooLong(w, "the box of the failed quick save");
            Next(w);
            return false;
        }
        if (FindJob<AvgCommonMsgBox>(d->Root())) return TooLong(w, "the box to close");
        const std::string shown = RestingStory(250);
        if (shown.empty()) return TooLong(w, "the story after the box");
        d->Log("quick save failed on " + shown);
        if (shown != w->text) {
            d->Log("save route: expected the page " + w->text);
            d->ok = false;
        }
        return true;
    }

    // F5 on the page or the choice at rest, the step's slot of the column clicked and yes
    // to the question; done once the story shows the quick-saved page (or choice) again.
    bool QuickLoadByKey(Walk* w) {
        if (w->phase < 2) return KeyToSlot(w, SDL_SCANCODE_F5);
        if (w->phase == 2) {
            if (!AnswerYes()) return TooLong(w, "the question");
            w->replaced.Reset(FindJob<AVG_TextWindow>(d->Root()));
            Next(w);
            return false;
        }
        if (FindJob<AvgCommonYesNo>(d->Root())) return TooLong(w, "the question to close");
        if (m_quickSaved != kChoicePage && StillThePageLoadedFrom(w))
            return TooLong(w, "the loaded game's text window");
        const std::string shown =
            m_quickSaved == kChoicePage ? (LoadedChoice(w) ? kChoicePage : "") : RestingStory(400);
        if (shown.empty() || (shown == kChoicePage && !TextWindowShown())) return TooLong(w, "the loaded story");
        d->Log("quick loaded by key " + shown);
        d->Capture("qloaded");
        if (shown != m_quickSaved) {
            d->Log("save route: expected the page " + m_quickSaved);
            d->ok = false;
        }
        return true;
    }

    // The page or the choice at rest, captured as name, with the stands' drawing order
    // ("stand order <name> shiori mitsuki kaito" in the log).
    bool StandsShot(const std::string& name, int32_t* frames) {
        if (RestingStory(400).empty() || (OpenChoice(d->Root()) && !TextWindowShown())) {
            if (++*frames < 60 * 20) return false;
            d->Log("save route: gave up waiting for the page to capture as " + name);
            d->ok = false;
            return true;
        }
        d->Log("stand order " + name + " " + StandDrawingOrder(d->Root()));
        d->Capture(name);
        return true;
    }

    // The information tree of every save in the first folder damaged on disk: a byte of
    // its second record's type word changed (the tree's header takes 16 bytes, each
    // record 24), so the tree no longer loads while the record's sizes stay true.
    bool DamageInfo(Walk* w) {
        if (!RestingPage(250)) return TooLong(w, "the page");
        const game::GameServices services = game::MakeGameServices();
        int32_t damaged = 0;
        for (const SaveFileEntry& file : ListSaveFiles(GetSaveFolderPath(SaveStoreOf(services), 0, false))) {
            ref_ptr<QLibFileStream> stream = MakeRef<QLibFileStream>();
            std::vector<uint8_t> bytes;
            if (stream->Open(file.path.c_str(), "rb")) bytes = saverecord::StreamBytes(stream.Get());
            stream.Reset();
            saverecord::SaveRecordHeader header;
            constexpr uint32_t kTypeWord = 16 + 24 + 12;
            if (bytes.size() < saverecord::kHeaderSize) continue;
            std::memcpy(header.bytes, bytes.data(), saverecord::kHeaderSize);
            if (header.InfoSize() <= kTypeWord || bytes.size() < saverecord::kHeaderSize + header.InfoSize()) continue;
            bytes[saverecord::kHeaderSize + kTypeWord] ^= 0x40;
            stream = MakeRef<QLibFileStream>();
            if (!stream->Open(file.path.c_str(), "wb") ||
                stream->Write(bytes.data(), uint32_t(bytes.size())) != bytes.size())
                continue;
            stream.Reset();
            // The damage must show: the information no longer loads.
            stream = MakeRef<QLibFileStream>();
            ref_ptr<IQCDBNode> info;
            std::string problem;  // not for a box
            if (!stream->Open(file.path.c_str(), "rb") ||
                QLibFailed(saverecord::ReadSaveHeader(GetScenarioPlayer(), stream.Get(), header)) ||
                QLibSucceeded(saverecord::ReadSaveInfoPart(stream.Get(), header, false, &info, &problem)))
                continue;
            ++damaged;
        }
        d->Log("damaged the information of " + std::to_string(damaged) + " saves");
        if (damaged == 0) d->ok = false;
        return true;
    }

    std::string FirstFolder() {
        const game::GameServices services = game::MakeGameServices();
        return QLibHostPath(GetSaveFolderPath(SaveStoreOf(services), 0, false).c_str());
    }

    bool LockFirstFolder(Walk* w) {
        if (!RestingPage(250)) return TooLong(w, "the page");
        const std::string folder = FirstFolder();
        const bool locked = !folder.empty() && ::chmod(folder.c_str(), 0) == 0;
        d->Log(locked ? "locked the first folder" : "could not lock the first folder " + folder);
        if (!locked) d->ok = false;
        return true;
    }

    // fill_first_folder:N (w->which saves in all).
    bool FillFirstFolder(Walk* w) {
        if (!RestingPage(250)) return TooLong(w, "the page");
        const std::string folder = FirstFolder();
        std::string first;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".sav") first = e.path().string();
        time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        const int year = local.tm_year + 1900 - 1;
        local = tm{};
        local.tm_year = year - 1900, local.tm_mon = 11, local.tm_mday = 1, local.tm_hour = 12, local.tm_isdst = -1;
        const time_t dated = std::mktime(&local);
        const int kSaves = w->which;
        bool ok = !first.empty() && kSaves >= 1;
        for (int i = 1; ok && i < kSaves; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/save%04d%010d0.sav", year, i);
            ok = ::link(first.c_str(), (folder + name).c_str()) == 0;
        }
        const timespec times[2] = {{dated, 0}, {dated, 0}};
        ok = ok && ::utimensat(AT_FDCWD, first.c_str(), times, 0) == 0;
        d->Log(ok ? "filled the first folder: " + std::to_string(kSaves) + " saves of " + std::to_string(year) + "/12"
                  : "could not fill the first folder " + folder);
        if (!ok) d->ok = false;
        return true;
    }

    bool FillSecondFolder(Walk* w) {
        if (!RestingPage(250)) return TooLong(w, "the page");
        const std::string first = FirstFolder();
        const game::GameServices services = game::MakeGameServices();
        const std::string second = QLibHostPath(GetSaveFolderPath(SaveStoreOf(services), 1, false).c_str());
        std::string save;
        for (const auto& e : std::filesystem::directory_iterator(first))
            if (e.path().extension() == ".sav") save = e.path().string();
        constexpr int kSaves = 30000;
        bool ok = !save.empty() && !second.empty();
        for (int i = 0; ok && i < kSaves; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/save2025%010d1.sav", i);
            ok = ::link(save.c_str(), (second + name).c_str()) == 0;
        }
        d->Log(ok ? "filled the second folder: " + std::to_string(kSaves) + " saves"
                  : "could not fill the second folder " + second);
        if (!ok) d->ok = false;
        return true;
    }

    // The saves of a folder by name (".sav", no temporary file).
    static std::set<std::string> SaveNames(const std::string& folder) {
        std::set<std::string> names;
        std::error_code ec;
        for (auto e = std::filesystem::directory_iterator(folder, ec);
             !ec && e != std::filesystem::directory_iterator(); e.increment(ec))
            if (e->path().extension() == ".sav") names.insert(e->path().filename().string());
        return names;
    }

    // A termination request from a thread of its own, delayMs after now, noted as
    // NoteTerminationRequest notes it.
    static void TerminateLater(const std::string& out, int32_t delayMs) {
        std::thread([out, delayMs] {
            ::usleep(useconds_t(delayMs) * 1000);
            NoteTerminationRequest(out);
            ::kill(::getpid(), SIGTERM);
        }).detach();
    }

    // The entry a confirmed save goes to: the last of the list (overwrite_last) or the one
    // for a new save (save_new); -1 while there is none.
    int32_t ConfirmedEntry(Walk* w, AvgSaveDataListMenu* data) {
        if (!w->fresh) {
            const int32_t last = data->GetItemCount() - 1;
            AvgSaveMenuItem2* item = data->GetSaveItem(last);
            return item && item->GetState() != "new" ? last : -1;
        }
        for (int32_t i = 0; i < data->GetItemCount(); ++i)
            if (AvgSaveMenuItem2* item = data->GetSaveItem(i); item && item->GetState() == "new") return i;
        return -1;
    }

    // overwrite_last and save_new.
    bool ConfirmedSave(Walk* w) {
        switch (w->phase) {
            case 0: {  // the page at rest, then the request
                AVG_TextWindow* text = RestingPage(250);
                if (!text) return TooLong(w, "the page");
                w->text = text->GetLastText();
                if (!Post("save")) return TooLong(w, "the player");
                Next(w);
                return false;
            }
            case 1: {  // the folder page (its first folder opened), then the entry, in view
                AvgSaveListMenu2* list = AnyList();
                if (!list || !Calm()) return TooLong(w, "the save screen");
                auto* data = dynamic_cast<AvgSaveDataListMenu*>(list);
                if (!data) {
                    if (!list->GetSaveItem(0)) return TooLong(w, "the folders");
                    ClickOn(list->GetSaveItem(0));  // SAVEDATA01
                    w->phase = 2;
                    w->frames = 0;
                    return false;
                }
                const int32_t entry = ConfirmedEntry(w, data);
                if (entry < 0) return TooLong(w, w->fresh ? "the entry for a new save" : "a save to overwrite");
                if (!w->captured) {  // scrolled there first, then clicked once it rests
                    data->EnsureVisible(entry, false);
                    w->captured = true;
                    return false;
                }
                const std::string saves = std::to_string(data->GetItemCount() - (NewEntry(data) ? 1 : 0));
                d->Log(w->fresh ? "new save beside " + saves + " saves"
                                : "overwrite entry " + std::to_string(entry + 1) + " of " +
                                      std::to_string(data->GetItemCount()) + " (" + saves + " saves)");
                d->Capture(w->fresh ? "save_new_page" : "overwrite_page");
                ClickOn(data->GetSaveItem(entry));
                w->count = entry;
                w->phase = 4;
                w->frames = 0;
                return false;
            }
            case 2:    // the panel's open button
            case 4: {  // the panel's save button
                if (!PressPanelButton(w, AnyList(), w->phase, 1, false)) return TooLong(w, "the panel's button");
                Next(w);
                return false;
            }
            case 3:  // the save page opens
                w->phase = 1;
                return false;
            case 5: {  // yes to the question; the file it goes to (the entry's once the
                       // save button chose it)
                if (!AnswerYes()) return TooLong(w, "the question");
                auto* data = ShownList<AvgSaveDataListMenu>();
                auto* item = data ? dynamic_cast<AvgSaveDataItem2*>(data->GetSaveItem(w->count)) : nullptr;
                const std::string path = item ? QLibHostPath(item->GetPath().c_str()) : std::string();
                d->Log(std::string(w->fresh ? "confirmed the new save " : "confirmed the overwrite of ") +
                       std::filesystem::path(path).filename().string());
                const std::string note = d->OutFolder() + (w->fresh ? "/new_save.txt" : "/overwrite.txt");
                if (FILE* f = std::fopen(note.c_str(), "wb")) {
                    std::fprintf(f, "%s\n", path.c_str());
                    std::fclose(f);
                }
                Next(w);
                return false;
            }
            case 6: {  // with a delay: the request, counted from the frame the question took
                       // the yes in (the yes is the player's from then on)
                if (w->which < 0) {
                    Next(w);
                    return false;
                }
                AvgCommonYesNo* box = FindJob<AvgCommonYesNo>(d->Root());
                if (box && box->GetAnswer() == -1) return TooLong(w, "the question to take the yes");
                if (box && box->GetAnswer() != 1) {
                    d->Log("save route: the question took no");
                    d->ok = false;
                    return true;
                }
                d->Log("the question took the yes");
                d->Capture(w->fresh ? "save_new_yes" : "overwrite_yes");
                d->WriteFiles();  // the watch may end the process without returning
                TerminateLater(d->OutFolder(), w->which);
                Next(w);
                return false;
            }
            default: {  // the notice (or the end the request brings)
                if (w->which >= 0) return false;
                AvgPopupWindow* notice = FindJob<AvgPopupWindow>(d->Root());
                if (!notice || !PopupShown(d->Root())) return TooLong(w, "the notice");
                d->Log(w->fresh ? "saved anew" : "overwritten");
                return true;
            }
        }
    }

    bool TerminateAfterSave(int32_t delayMs) {
        const std::string folder = FirstFolder(), out = d->OutFolder();
        d->Log("terminate after the next save");
        d->WriteFiles();  // the watch may end the process without returning
        std::thread([folder, out, before = SaveNames(folder), delayMs] {
            for (;;) {
                const std::set<std::string> now = SaveNames(folder);
                if (std::any_of(now.begin(), now.end(), [&](const std::string& n) { return !before.count(n); })) break;
                ::usleep(2000);
            }
            ::usleep(useconds_t(delayMs) * 1000);
            NoteTerminationRequest(out);
            ::kill(::getpid(), SIGTERM);
        }).detach();
        return true;
    }

    // What a text sprite shows, and whether it lies whole on one line of its area.
    static std::string Shown(QLibTextSprite* text) {
        if (!text) return "(none)";
        std::string shown;
        for (const TextCharEntry& e : text->GetEntries())
            if (e.IsBody())
                shown += e.code >= 0x100 ? std::string{char(e.code >> 8), char(e.code & 0xFF)}
                                         : std::string(1, char(e.code));
        const bool whole =
            text->GetLines().size() == 1 && !text->IsOverflow() && text->GetFittingChars() == text->GetAllChars();
        return shown + (whole ? ", one line" : ", cut");
    }

    // A walk's first phase: on the page at rest, the system menu's command chosen; false
    // until it is (or TooLong).
    bool ByMenuFromThePage(Walk* w, int32_t command, const char* name) {
        AVG_TextWindow* text = w->menu.phase == 0 ? RestingPage(250) : nullptr;
        if (!text && w->menu.phase == 0) return TooLong(w, "the page");
        if (!ChooseFromSystemMenu(w, text, command, name)) return TooLong(w, "the system menu");
        Next(w);
        return false;
    }

    bool FoldersByMenu(Walk* w) {
        switch (w->phase) {
            case 0: return ByMenuFromThePage(w, SystemMenuCommand::Load, "load");
            case 1:
                if (!RestingSavePage()) return TooLong(w, "the save page");
                return EscapeThenNext(w);
            case 2: {  // the folder page: the row, clicked
                if (!LogFirstFolderRow(w, nullptr)) return TooLong(w, "the folder page");
                if (!d->ok) return true;
                ClickOn(ShownList<AvgSaveFolderListMenu>()->GetSaveItem(w->count));
                d->WatchRestPaused(false);
                Next(w);
                return false;
            }
            case 3: {  // the panel at rest, showing the row
                AvgSaveFolderListMenu* folders = ShownList<AvgSaveFolderListMenu>();
                QLibTextSprite* line = folders ? folders->GetInfoText(1) : nullptr;
                if (!line || !line->IsVisible() || line->GetEntries().empty() || !Calm(300))
                    return TooLong(w, "the panel");
                auto* row = static_cast<AvgSaveFolderItem2*>(folders->GetSaveItem(w->count));
                d->Log("folder row shown: " + Shown(row ? row->GetInformationSprite() : nullptr));
                d->Log("folder panel shown: " + Shown(folders->GetInfoText(1)));
                d->Capture("folders");
                return EscapeThenNext(w);
            }
            default:
                if (AnyList() || !RestingPage(250)) return TooLong(w, "the story");
                return true;
        }
    }

    // The folder page at rest: logs the first folder's row (unless captured is set);
    // false while it is not there.
    bool LogFirstFolderRow(Walk* w, const char* capture) {
        AvgSaveFolderListMenu* folders = ShownList<AvgSaveFolderListMenu>();
        if (!folders || FindJob<AvgCommonMsgBox>(d->Root()) || !Calm(200)) return false;
        for (int32_t i = 0; i < folders->GetItemCount(); ++i)
            if (AvgSaveMenuItem2* row = folders->GetSaveItem(i); row && row->GetItemNumber() == 0) {
                // The page comes back from the save page in the frame the check runs in:
                // its rest counts from its first drawing.
                if (ScreenCentre(row) == kNowhere) {
                    d->WatchRestPaused(false);
                    return false;
                }
                if (!w->captured) d->Log("folder row: " + row->GetInfoText2());
                if (capture) d->Capture(capture);
                w->count = i;
                return true;
            }
        d->Log("save route: no row of the first folder");
        d->ok = false;
        return true;
    }

    // The save page at rest under no box; null while it is not there.
    AvgSaveDataListMenu* RestingSavePage() {
        AvgSaveDataListMenu* list = ShownList<AvgSaveDataListMenu>();
        return list && !FindJob<AvgCommonMsgBox>(d->Root()) && Calm(200) ? list : nullptr;
    }

    // A key that changes the screen: the rest is measured anew from it.
    void KeyAnew(SDL_Scancode code) {
        d->Key(code);
        d->WatchRestPaused(false);
    }
    // Phase 0 of the walks that begin on the page at rest and open the load screen through
    // the system menu: the page's text kept, the menu's load command chosen. The step's
    // answer.
    bool PageToLoadScreen(Walk* w) {
        AVG_TextWindow* text = w->menu.phase == 0 ? RestingPage(250) : nullptr;
        if (!text && w->menu.phase == 0) return TooLong(w, "the page");
        if (text) w->text = text->GetLastText();
        if (!ChooseFromSystemMenu(w, text, SystemMenuCommand::Load, "load")) return TooLong(w, "the system menu");
        Next(w);
        return false;
    }

    // The story at rest again after a load screen's box, its wait cursor at its first
    // frame: logged ("resumed after the box <text>"), and it must be the page the walk
    // began on ("<route>: expected the page <text>" fails the check). False while it is
    // not there yet, with *waiting naming what is awaited.
    bool StoryBackAfterBox(Walk* w, const char* route, const char** waiting) {
        AVG_TextWindow* text = AnyList() ? nullptr : RestingPage(400);
        *waiting = "the story after the load screen";
        if (!text) return false;
        AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
        *waiting = "the wait cursor";
        if (cursor && cursor->GetFrame() != 0) return false;
        d->Log("resumed after the box " + text->GetLastText());
        if (text->GetLastText() != w->text) {
            d->Log(std::string(route) + ": expected the page " + w->text);
            d->ok = false;
        }
        return true;
    }

    // Escape (up a page or out of the screen), and the walk's next phase.
    bool EscapeThenNext(Walk* w) {
        KeyAnew(SDL_SCANCODE_ESCAPE);
        Next(w);
        return false;
    }

    bool LockedLoad(Walk* w) {
        switch (w->phase) {
            case 0: return PageToLoadScreen(w);
            case 1:  // the screen opens on the folder (the game's error box says why)
                Next(w);
                return false;
            case 2: {
                AvgSaveDataListMenu* list = RestingSavePage();
                if (!list) return TooLong(w, "the save page");
                d->Log("locked page: " + std::to_string(list->GetItemCount()) + " entries");
                KeyAnew(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            }
            case 3:  // the folder page: the row (once), then a click on it
                if (!LogFirstFolderRow(w, w->captured ? nullptr : "locked_folders"))
                    return TooLong(w, "the folder page");
                w->captured = true;
                if (!d->ok) return true;
                ClickOn(ShownList<AvgSaveFolderListMenu>()->GetSaveItem(w->count));
                Next(w);
                return false;
            case 4: {  // the panel's open button
                if (!PressPanelButton(w, ShownList<AvgSaveFolderListMenu>(), 2, 3, true))
                    return TooLong(w, "the panel's open button");
                d->WatchRestPaused(false);
                Next(w);
                return false;
            }
            case 5:  // the error box again
                Next(w);
                return false;
            case 6:
                if (!RestingSavePage()) return TooLong(w, "the save page");
                d->Log("opened the locked folder");
                KeyAnew(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            case 7:
                if (!ShownList<AvgSaveFolderListMenu>() || !Calm(200)) return TooLong(w, "the folder page");
                KeyAnew(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            default:
                if (AnyList() || !RestingPage(250)) return TooLong(w, "the story");
                return true;
        }
    }

    bool LockedSave(Walk* w) {
        switch (w->phase) {
            case 0: return ByMenuFromThePage(w, SystemMenuCommand::Save, "save");
            case 1:  // the screen opens on the folder (the error box again)
                Next(w);
                return false;
            case 2: {  // the entry for a new save
                AvgSaveDataListMenu* list = RestingSavePage();
                AvgSaveMenuItem2* fresh = list ? NewEntry(list) : nullptr;
                if (!fresh) return TooLong(w, "the entry for a new save");
                ClickOn(fresh);
                Next(w);
                return false;
            }
            case 3: {  // the panel's save button
                if (!PressPanelButton(w, ShownList<AvgSaveDataListMenu>(), 4, 2, true))
                    return TooLong(w, "the panel's save button");
                d->WatchRestPaused(false);
                Next(w);
                return false;
            }
            case 4:
                if (!AnswerYes()) return TooLong(w, "the question");
                Next(w);
                return false;
            case 5:  // the save fails: why, in a box
                if (!AnswerMessageBox(d, "locked_save_box")) return TooLong(w, "the box of the failed save");
                Next(w);
                return false;
            case 6:
                if (!RestingSavePage()) return TooLong(w, "the save page");
                KeyAnew(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            case 7:
                if (!LogFirstFolderRow(w, nullptr)) return TooLong(w, "the folder page");
                KeyAnew(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            default:
                if (AnyList() || !RestingPage(250)) return TooLong(w, "the story");
                return true;
        }
    }

    bool RenameByMenu(Walk* w) { return ActOnSaveByMenu(w, SaveMenuCommand::Rename); }
    bool DeleteByMenu(Walk* w) { return ActOnSaveByMenu(w, SaveMenuCommand::Delete); }

    // The load screen through the system menu, the which-th save's right-click menu and
    // a command of it (rename: a name typed into the dialog; delete: yes to the
    // question), then back to the story.
    bool ActOnSaveByMenu(Walk* w, int32_t command) {
        static const char* const kNames[] = {"open", "delete", "rename", "", "close"};
        const std::string entry = "entry " + std::to_string(w->which);
        AvgSaveDataListMenu* list = ShownList<AvgSaveDataListMenu>();
        AvgSaveMenuItem2* item = list ? list->GetSaveItem(w->which - 1) : nullptr;
        switch (w->phase) {
            case 0: return PageToLoadScreen(w);  // the page at rest, the load screen
            case 1:                              // the save page at rest: the entry
                if (!list || !Calm()) return TooLong(w, "the load screen");
                if (!item) {
                    d->Log("save route: the list has no save " + std::to_string(w->which));
                    d->ok = false;
                    return true;
                }
                w->count = list->GetItemCount();
                d->Log(entry + ": title '" + item->GetInfoText1() + "', " +
                       (item->CanOpen() ? "opens" : "does not open"));
                w->menu = SystemMenuWalk{};
                Next(w);
                return false;
            case 2: {  // its right-click menu, as offered, and the command
                if (!item) return TooLong(w, "the entry");
                AvgCommonMenu* menu = FindJob<AvgCommonMenu>(d->Root());
                if (w->menu.phase == 1 && !w->captured && menu && menu->IsAttached() && !menu->IsEffectRunning()) {
                    std::string rows;
                    for (const CommonMenuItem& row : menu->GetItems())
                        rows += std::string(" ") + (row.id >= 0 && row.id <= 4 ? kNames[row.id] : "?");
                    d->Log("right-click menu:" + rows);
                    w->captured = true;
                }
                if (!playercheck::ChooseFromSystemMenu(d, &w->menu, ScreenCentre(item), command, kNames[command]))
                    return TooLong(w, "the entry's menu");
                if (!d->ok) return true;
                Next(w);
                return false;
            }
            case 3:  // rename: the dialog; delete: the question
                if (command == SaveMenuCommand::Delete) {
                    if (!AnswerYes()) return TooLong(w, "the question");
                    Next(w);
                    return false;
                }
                if (!platform::UiHoldsInput()) return TooLong(w, "the rename dialog");
                if (++w->retries < 30) return false;
                d->Type("Renamed");
                w->retries = 0;
                Next(w);
                return false;
            case 4:  // the name typed: Enter takes it; the entry deleted: the list one shorter
                if (command == SaveMenuCommand::Rename) {
                    if (++w->retries < 30) return false;
                    d->Key(SDL_SCANCODE_RETURN);
                    w->retries = 0;
                    Next(w);
                    return false;
                }
                if (!list || list->GetItemCount() != w->count - 1 || !Calm(200)) return TooLong(w, "the shorter list");
                d->Log("deleted " + entry + ", " + std::to_string(list->GetItemCount()) + " left");
                d->Capture("deleted");
                d->Key(SDL_SCANCODE_ESCAPE);
                w->phase = 6;
                w->frames = 0;
                return false;
            case 5:  // the new name in the entry, then drawn (the rest measured from then on)
                if (platform::UiHoldsInput() || !item || item->GetInfoText1() != "Renamed") {
                    w->retries = 0;
                    return TooLong(w, "the new name");
                }
                d->IgnoreWhileResting(RECT{});
                if (++w->retries < 10 || !Calm(300)) return TooLong(w, "the screen with the new name");
                d->Log("renamed " + entry + " to 'Renamed'");
                d->Capture("renamed");
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            case 6: {  // the folder page: closed
                AvgSaveFolderListMenu* folders = ShownList<AvgSaveFolderListMenu>();
                if (!folders || !Calm(200)) return TooLong(w, "the folder page");
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            }
            default:
                if (AnyList() || !RestingPage(250)) return TooLong(w, "the story");
                return true;
        }
    }

    std::string QuickFolder() {
        const game::GameServices services = game::MakeGameServices();
        return QLibHostPath(GetQuickSaveFolderPath(SaveStoreOf(services), false).c_str());
    }

    // What a text sprite shows, and whether all of it lies in its area (on as many lines
    // as it takes).
    static std::string ShownWhole(QLibTextSprite* text) {
        if (!text) return "(none)";
        const std::string shown = Shown(text);
        const bool whole = !text->IsOverflow() && text->GetFittingChars() == text->GetAllChars();
        return shown.substr(0, shown.rfind(", ")) + (whole ? ", whole" : ", cut");
    }

    // The first phases of the walks into the quick-save folder: the page at rest and the
    // load screen through the system menu (phase 0), up to the folder page (1), the
    // quick-save folder's row clicked (2), the panel's open button (3), the first slot's
    // entry clicked once its page rests (4); then phase 5. True when the step ends
    // (given up).
    bool IntoQuickFolder(Walk* w) {
        switch (w->phase) {
            case 0: return PageToLoadScreen(w);
            case 1: {  // the folder page (a save page first goes up to it)
                if (RestingSavePage()) {
                    KeyAnew(SDL_SCANCODE_ESCAPE);
                    return false;
                }
                AvgSaveFolderListMenu* folders = ShownList<AvgSaveFolderListMenu>();
                if (!folders || FindJob<AvgCommonMsgBox>(d->Root()) || !Calm(200)) return TooLong(w, "the folder page");
                for (int32_t i = 0; i < folders->GetItemCount(); ++i)
                    if (AvgSaveMenuItem2* row = folders->GetSaveItem(i);
                        row && row->GetItemNumber() == SaveFolder::Quick) {
                        // The page's rest counts from its first drawing.
                        if (ScreenCentre(row) == kNowhere) {
                            d->WatchRestPaused(false);
                            return false;
                        }
                        w->count = i;
                        Next(w);
                        return false;
                    }
                d->Log("save route: no row of the quick-save folder");
                d->ok = false;
                return true;
            }
            case 2:
                ClickOn(ShownList<AvgSaveFolderListMenu>()->GetSaveItem(w->count));
                Next(w);
                return false;
            case 3: {  // the panel's open button, once the panel shows the row
                AvgSaveFolderListMenu* folders = ShownList<AvgSaveFolderListMenu>();
                AVGPtButton* open = folders ? folders->GetOpenButton() : nullptr;
                const bool shown = folders && folders->GetInfoItem() == w->count;
                if (open && open->IsVisible() && shown && Calm(200)) {
                    ClickOn(open);
                    d->WatchRestPaused(false);
                    Next(w);
                    return false;
                }
                // A click the row did not take (the screen still settling) is made again.
                if (folders && !shown && ++w->frames > 240 && ++w->retries <= 5) {
                    d->Log("save route: clicking the row again");
                    w->phase = 2;
                    w->frames = 0;
                    return false;
                }
                return TooLong(w, "the panel's open button");
            }
            default: {  // the slots' page: the step's slot's entry (the first when none)
                AvgSaveDataListMenu* list = RestingSavePage();
                AvgSaveMenuItem2* first = list ? list->GetSaveItem(std::max(w->which - 1, 0)) : nullptr;
                if (!first || ScreenCentre(first) == kNowhere) return TooLong(w, "the quick saves' page");
                ClickOn(first);
                Next(w);
                return false;
            }
        }
    }

    // The page after a walk into the quick-save folder: Escape up to the folder page
    // (phase n), Escape out of the screen (n + 1), then the story at rest on the page the
    // screen was opened on. True when done.
    bool OutOfQuickFolder(Walk* w, int32_t n) {
        if (w->phase == n) {
            if (!RestingSavePage()) return TooLong(w, "the save page");
            return EscapeThenNext(w);
        }
        if (w->phase == n + 1) {
            if (!ShownList<AvgSaveFolderListMenu>() || !Calm(200)) return TooLong(w, "the folder page");
            return EscapeThenNext(w);
        }
        const char* waiting = nullptr;
        return StoryBackAfterBox(w, "save route", &waiting) || TooLong(w, waiting);
    }

    bool LockedQuickLoad(Walk* w) {
        if (w->phase < 5) return IntoQuickFolder(w);
        switch (w->phase) {
            case 5: {  // the panel's load button shown for the slot: the folder locked, the button
                AvgSaveDataListMenu* list = RestingSavePage();
                AVGPtButton* load = list ? list->GetOpenButton() : nullptr;
                if (!load || !load->IsVisible() || list->GetInfoItem() != 0 || !Calm(200))
                    return TooLong(w, "the load button");
                const std::string folder = QuickFolder();
                const bool locked = !folder.empty() && ::chmod(folder.c_str(), 0) == 0;
                d->Log(locked ? "locked the quick-save folder" : "could not lock the quick-save folder " + folder);
                if (!locked) {
                    d->ok = false;
                    return true;
                }
                ClickOn(load);
                d->WatchRestPaused(false);
                Next(w);
                return false;
            }
            case 6:  // no question: the box that says why
                if (FindJob<AvgCommonYesNo>(d->Root())) {
                    d->Log("save route: asked to load a save that cannot be read");
                    d->ok = false;
                    return true;
                }
                if (!AnswerMessageBox(d, "lockedq_box")) return TooLong(w, "the message box");
                Next(w);
                return false;
            default: return OutOfQuickFolder(w, 7);
        }
    }

    bool OversizeQuickTrailer(Walk* w) {
        if (!RestingPage(250)) return TooLong(w, "the page");
        const std::string path = QuickFolder() + "/qsave01.sav";
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(path, ec);
        constexpr uint32_t kTrailer = (64u << 20) + 1;
        bool ok = !ec;
        if (ok) {
            // The record's own trailer is dropped: the declared one follows its game state.
            std::vector<uint8_t> bytes(size_t(size), 0);
            const int in = ::open(path.c_str(), O_RDONLY);
            ok = in >= 0 && ::pread(in, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
            if (in >= 0) ::close(in);
            uint64_t end = 0;
            if (ok && bytes.size() >= saverecord::kHeaderSize) {
                saverecord::SaveRecordHeader header;
                std::memcpy(header.bytes, bytes.data(), saverecord::kHeaderSize);
                const uint64_t thumbnailAt = uint64_t(saverecord::kHeaderSize) + header.InfoSize();
                if (thumbnailAt + 4 <= bytes.size()) {
                    const uint8_t* t = bytes.data() + thumbnailAt;
                    const uint32_t thumbnail =
                        uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
                    end = thumbnailAt + 4 + thumbnail + header.StoredBodySize();
                }
            }
            ok = ok && end > 0 && end <= size;
            const int fd = ok ? ::open(path.c_str(), O_WRONLY) : -1;
            const uint8_t word[4] = {uint8_t(kTrailer), uint8_t(kTrailer >> 8), uint8_t(kTrailer >> 16),
                                     uint8_t(kTrailer >> 24)};
            ok = fd >= 0 && ::ftruncate(fd, off_t(end)) == 0 && ::pwrite(fd, word, 4, off_t(end)) == 4 &&
                 ::ftruncate(fd, off_t(end + 4 + kTrailer)) == 0;
            if (fd >= 0) ::close(fd);
        }
        d->Log(ok ? "oversized the trailer of qsave01.sav" : "could not oversize the trailer of " + path);
        if (!ok) d->ok = false;
        return true;
    }

    // Slot's file: the first slot's header declaring a game state of 4294967295 bytes.
    bool OversizeQuickState(Walk* w) {
        if (!RestingPage(250)) return TooLong(w, "the page");
        const std::string folder = QuickFolder();
        const std::string name = QuickSaveFileName(w->which - 1);
        saverecord::SaveRecordHeader header;
        std::ifstream first(folder + "/qsave01.sav", std::ios::binary);
        bool ok = bool(first.read(reinterpret_cast<char*>(header.bytes), saverecord::kHeaderSize));
        const auto put = [&header](uint32_t offset, uint32_t value) {
            for (int i = 0; i < 4; ++i) header.bytes[offset + i] = uint8_t(value >> (8 * i));
        };
        put(saverecord::kStoredBodySizeOffset, 0xFFFFFFFFu);
        put(saverecord::kChecksumOffset, saverecord::HeaderChecksum(header.bytes));
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        ok = ok && out.write(reinterpret_cast<const char*>(header.bytes), saverecord::kHeaderSize).good();
        out.close();
        ok = ok && out.good();
        d->Log(ok ? "oversized the game state of " + name : "could not oversize the game state of " + name);
        if (!ok) d->ok = false;
        return true;
    }

    // A click on a slot of F5's column that cannot be loaded: the box, then the column.
    bool UnreadableSlotClick(Walk* w) {
        std::vector<QSaveDataSelectSprite*> rows;
        FindJobs(d->Root(), &rows);
        switch (w->phase) {
            case 0:
                if (!RestingPage(250)) return TooLong(w, "the page");
                d->Key(SDL_SCANCODE_F5);
                Next(w);
                return false;
            case 1: {
                QSaveDataSelectSprite* slot = RestingSlot(w->which);
                if (!slot) return TooLong(w, "the quick-save column");
                ClickOn(slot);
                Next(w);
                return false;
            }
            case 2:
                if (FindJob<AvgCommonYesNo>(d->Root())) {
                    d->Log("save route: asked to load a quick save that will not load");
                    d->ok = false;
                    return true;
                }
                if (!AnswerMessageBox(d, "qslot_unreadable_box")) return TooLong(w, "the message box");
                Next(w);
                return false;
            case 3:
                if (FindJob<AvgCommonMsgBox>(d->Root()) || !RestingSlot(1))
                    return TooLong(w, "the column after the box");
                d->Log("the column stays after the box");
                d->Capture("qslot_unreadable_after");
                d->Key(SDL_SCANCODE_ESCAPE);
                Next(w);
                return false;
            default: return (rows.empty() && RestingPage(250)) || TooLong(w, "the page after the column");
        }
    }

    // The second to fourth quick-save slots made from the first one's save: a file of 10
    // bytes, the save cut to 2,000 bytes, a link to it.
    bool DamageQuickSaves(Walk* w) {
        if (!RestingPage(250)) return TooLong(w, "the page");
        // Native paths, read and written as they stand.
        const std::string folder = QuickFolder();
        std::error_code ec;
        std::string record;
        {
            std::ifstream first(folder + "/qsave01.sav", std::ios::binary);
            record.assign(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>());
        }
        const auto write = [](const std::string& path, const std::string& bytes) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            out.close();
            return out.good();
        };
        const bool ok = record.size() > 2000 && write(folder + "/qsave02.sav", "0123456789") &&
                        write(folder + "/qsave03.sav", record.substr(0, 2000)) &&
                        (std::filesystem::create_symlink(folder + "/qsave01.sav", folder + "/qsave04.sav", ec), !ec);
        d->Log(ok ? "damaged quick saves 2 3 4" : "could not damage the quick saves in " + folder);
        if (!ok) d->ok = false;
        return true;
    }

    // F5's column: each slot's title, date and whether it can be chosen.
    bool JudgedSlots(Walk* w) {
        if (w->phase == 0) {
            if (!RestingPage(250)) return TooLong(w, "the page");
            d->Key(SDL_SCANCODE_F5);
            Next(w);
            return false;
        }
        if (w->phase == 1) {
            if (!RestingSlot(1)) return TooLong(w, "the quick-save column");
            std::vector<QSaveDataSelectSprite*> rows;
            FindJobs(d->Root(), &rows);
            for (size_t i = 0; i < rows.size(); ++i)
                d->Log("slot " + std::to_string(i + 1) + ": " + rows[i]->GetTitle() + " | " + rows[i]->GetDate() +
                       " | " + rows[i]->GetWhy() + (rows[i]->IsEnabled() ? " | chosen" : " | not chosen") +
                       " | shown " + ShownWhole(rows[i]->GetTitleText()) + " / " + ShownWhole(rows[i]->GetDateText()));
            d->Capture("qslots_judged");
            d->Key(SDL_SCANCODE_ESCAPE);
            Next(w);
            return false;
        }
        std::vector<QSaveDataSelectSprite*> rows;
        FindJobs(d->Root(), &rows);
        return (rows.empty() && RestingPage(250)) || TooLong(w, "the page after the column");
    }

    bool UnreadableQuick(Walk* w) {
        if (w->phase < 5) return IntoQuickFolder(w);
        if (w->phase == 5) {  // the panel at rest, showing the slot
            const int32_t index = std::max(w->which - 1, 0);
            AvgSaveDataListMenu* list = RestingSavePage();
            auto* entry = list ? static_cast<AvgSaveDataItem2*>(list->GetSaveItem(index)) : nullptr;
            QLibTextSprite* why = list ? list->GetInfoText(2) : nullptr;
            if (!entry || list->GetInfoItem() != index || !why || !why->IsVisible() || !Calm(300))
                return TooLong(w, "the panel");
            d->Log("unreadable entry: " + ShownWhole(entry->GetTitleSprite()) + " | " +
                   ShownWhole(entry->GetDateSprite()));
            d->Log("unreadable panel: " + ShownWhole(list->GetInfoText(0)) + " | " + ShownWhole(list->GetInfoText(1)) +
                   " | " + ShownWhole(why));
            d->Capture(index == 0 ? std::string("unreadable_quick") : "unreadable_quick" + std::to_string(index + 1));
            return EscapeThenNext(w);
        }
        if (w->phase == 6) {
            if (!ShownList<AvgSaveFolderListMenu>() || !Calm(200)) return TooLong(w, "the folder page");
            return EscapeThenNext(w);
        }
        return (!AnyList() && RestingPage(250)) || TooLong(w, "the story");
    }

    // The quick saves' page counted: its entries, those in the job tree and shown, its
    // saves and its empty slots.
    std::string QuickPageCount(AvgSaveDataListMenu* list) {
        int32_t shown = 0, saves = 0, empty = 0;
        for (int32_t i = 0; i < list->GetItemCount(); ++i) {
            AvgSaveMenuItem2* item = list->GetSaveItem(i);
            if (!item) continue;
            shown += item->GetParent() == list && item->IsVisible() && ScreenCentre(item) != kNowhere;
            saves += item->GetState() == SaveItemState::Normal;
            empty += item->GetState() == SaveItemState::Disable;
        }
        return std::to_string(list->GetItemCount()) + " entries, " + std::to_string(shown) + " shown, " +
               std::to_string(saves) + " saves, " + std::to_string(empty) + " empty";
    }

    bool DeleteQuick(Walk* w) {
        if (w->phase < 5) return IntoQuickFolder(w);
        const int32_t index = std::max(w->which - 1, 0);
        // At rest where the page is looked at; the menu and the question come over it.
        AvgSaveDataListMenu* list =
            w->phase == 5 || w->phase == 8 ? RestingSavePage() : ShownList<AvgSaveDataListMenu>();
        AvgSaveMenuItem2* item = list ? list->GetSaveItem(index) : nullptr;
        char file[32];
        std::snprintf(file, sizeof file, "/qsave%02d.sav", int(index + 1));
        switch (w->phase) {
            case 5:  // the panel at rest, showing the slot: counted, then its menu
                if (!item || list->GetInfoItem() != index) return TooLong(w, "the panel");
                d->Log("quick page: " + QuickPageCount(list));
                w->menu = SystemMenuWalk{};
                Next(w);
                return false;
            case 6:
                if (!item) return TooLong(w, "the entry");
                if (!playercheck::ChooseFromSystemMenu(d, &w->menu, ScreenCentre(item), SaveMenuCommand::Delete,
                                                       "delete"))
                    return TooLong(w, "the entry's menu");
                if (!d->ok) return true;
                Next(w);
                return false;
            case 7:
                if (!AnswerYes()) return TooLong(w, "the question");
                d->WatchRestPaused(false);
                Next(w);
                return false;
            case 8:  // the save gone, the page at rest: counted again
                if (std::filesystem::exists(QuickFolder() + file) || !list || !Calm(400))
                    return TooLong(w, "the page after the delete");
                d->Log("quick page after the delete: " + QuickPageCount(list) + ", slot " + std::to_string(index + 1) +
                       " " + (item ? item->GetState() : std::string("missing")));
                d->Capture("quick_deleted");
                Next(w);
                return false;
            default: return OutOfQuickFolder(w, 9);
        }
    }

    bool FullFolderSave(Walk* w) {
        AvgSaveDataListMenu* list = w->phase == 1 || w->phase == 2 ? RestingSavePage() : nullptr;
        auto* first = list ? dynamic_cast<AvgSaveDataItem2*>(list->GetSaveItem(0)) : nullptr;
        switch (w->phase) {
            case 0: return ByMenuFromThePage(w, SystemMenuCommand::Save, "save");
            case 1: {  // the page at rest: its first entry, then a click on it
                if (!first || !first->GetTitleSprite() || ScreenCentre(first) == kNowhere)
                    return TooLong(w, "the save page");
                d->Log("full entry: " + first->GetState() + " | " + ShownWhole(first->GetTitleSprite()) + " | " +
                       ShownWhole(first->GetDateSprite()));
                d->Log("new entries: " + std::to_string(NewEntry(list) ? 1 : 0));
                ClickOn(first);
                d->WatchRestPaused(false);
                Next(w);
                return false;
            }
            case 2: {  // the panel at rest, showing it
                QLibTextSprite* advice = list ? list->GetInfoText(2) : nullptr;
                if (!list || list->GetInfoItem() != 0 || !advice || !advice->IsVisible())
                    return TooLong(w, "the panel");
                d->Log("full panel: " + ShownWhole(list->GetInfoText(0)) + " | " + ShownWhole(list->GetInfoText(1)) +
                       " | " + ShownWhole(advice) + " | save button " +
                       (list->GetOpenButton()->IsVisible() ? "shown" : "hidden"));
                d->Capture("full_folder");
                return EscapeThenNext(w);
            }
            case 3:
                if (!ShownList<AvgSaveFolderListMenu>() || !Calm(200)) return TooLong(w, "the folder page");
                return EscapeThenNext(w);
            default:
                if (AnyList() || !RestingPage(250)) return TooLong(w, "the story");
                return true;
        }
    }

    // Presses the panel's button once it shows (and, with shownFirst, once the panel shows
    // the row or entry clicked last: PanelShowsClicked's kind). A click the row did not
    // take (it came while the screen was still settling: the panel does not show it) is
    // made again from phase back; one it took is waited for, however slowly the panel
    // comes: a second click would make a double click of it. True when pressed.
    bool PressPanelButton(Walk* w, AvgSaveListMenu2* list, int32_t kind, int32_t back, bool shownFirst) {
        AVGPtButton* button = list ? list->GetOpenButton() : nullptr;
        const bool shown = PanelShowsClicked(list, kind);
        if (button && button->IsVisible() && Calm(200) && (shown || !shownFirst)) {
            ClickOn(button);
            return true;
        }
        if (list && !shown && ++w->frames > 240 && ++w->retries <= 5) {
            d->Log("save route: clicking the row again");
            w->phase = back;
            w->frames = 0;
        }
        return false;
    }

    // Whether the panel shows the entry the step clicked last: the first folder (phase 2)
    // or the entry for a new save (phase 4).
    static bool PanelShowsClicked(AvgSaveListMenu2* list, int32_t phase) {
        if (!list || list->GetInfoItem() < 0) return false;
        AvgSaveMenuItem2* shown = list->GetSaveItem(list->GetInfoItem());
        if (!shown) return false;
        if (phase == 2) return shown->GetKind() == "folder" && shown->GetItemNumber() == 0;
        return shown->GetState() == "new";
    }

    // The save list's entry for a new save.
    static AvgSaveMenuItem2* NewEntry(AvgSaveDataListMenu* list) {
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            if (AvgSaveMenuItem2* item = list->GetSaveItem(i); item && item->GetState() == "new") return item;
        return nullptr;
    }

    Driver* d;
    std::vector<std::string> m_saved;
    std::string m_quickSaved;  // the page of the last quick save by key  // the pages' texts, oldest first
};

}  // namespace playercheck
