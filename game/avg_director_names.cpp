// AvgDirector::RunNameEntry: the protagonist's names through the name-entry dialog.
//
// The dialog starts from the names entered last (global tree, in any game). Names that
// equal the scenario's own ones (local "namemod/default/...") keep the defaults in use;
// any other names become the names in use in this game (local "namemod/current/..."),
// the last entered ones, and switch "namemod/enable" and the variable "%namemod%" on.
// A game that never asks (a scene replay) takes the last entered names the same way.
// While the dialog is open the system tree announces it ("win_dialog/active" and its
// small id in "win_dialog/hwnd"), so the application's message step serves it.
#include <string>
#include <utility>

#include "game/avg_director.h"
#include "game/game_player.h"
#include "game/name_entry_dialog.h"

namespace {

constexpr char kNameModVariable[] = "%namemod%";

AvgDirector::NameEntryDialogCalls& DialogCalls() {
    static AvgDirector::NameEntryDialogCalls calls;
    return calls;
}

}  // namespace

void AvgDirector::SetNameEntryDialog(NameEntryDialogCalls calls) { DialogCalls() = std::move(calls); }

void AvgDirector::RunNameEntry() {
    IQScPlayer* player = GetPlayer() ? GetPlayer() : GetScenarioPlayer();
    if (!player) return;
    IQCDBNode* global = player->GetGlobalCDB();
    IQCDBNode* system = player->GetSystemCDB();

    const std::string lastFirst = ReadTreeString(global, "namemod/last_enter/first");
    const std::string lastLast = ReadTreeString(global, "namemod/last_enter/last");

    // The family name (last) goes first.
    game::SetPlayerNames(lastLast, lastFirst);
    const NameEntryDialogCalls& calls = DialogCalls();
    const int32_t dialog = calls.open ? calls.open() : game::OpenNameEntryDialog();
    if (dialog != 0) {
        if (system) {
            system->CreateLong("win_dialog/active")->Set(1);
            system->CreateLong("win_dialog/hwnd")->Set(dialog);
        }
        if (calls.run)
            calls.run();
        else
            game::RunNameEntryDialog();
        if (system) {
            system->CreateLong("win_dialog/active")->Set(0);
            system->CreateLong("win_dialog/hwnd")->Set(0);
        }
    }

    // The dialog checks what it accepts; names it never saw (the last entered ones
    // when it could not open) are held to the same length here.
    const game::PlayerNameSet& names = game::PlayerNames();
    const std::string first = game::CutPlayerName(names.given);
    const std::string last = game::CutPlayerName(names.family);
    if (!UseNames(player, first, last)) return;
    if (global) {
        global->CreateString("namemod/last_enter/first")->Set(first.c_str());
        global->CreateString("namemod/last_enter/last")->Set(last.c_str());
    }
}

bool AvgDirector::UseNames(IQScPlayer* player, const std::string& first, const std::string& last) {
    if (!player) return false;
    IQCDBNode* local = player->GetLocalCDB();
    if (first == ReadTreeString(local, "namemod/default/first") &&
        last == ReadTreeString(local, "namemod/default/last")) {
        if (local) local->CreateLong("namemod/enable")->Set(0);
        player->SetVariable(kNameModVariable, 0);
        return false;
    }
    if (local) {
        local->CreateLong("namemod/enable")->Set(1);
        local->CreateString("namemod/current/first")->Set(first.c_str());
        local->CreateString("namemod/current/last")->Set(last.c_str());
    }
    player->SetVariable(kNameModVariable, 1);
    return true;
}

void AvgDirector::UseLastEnteredNames(IQScPlayer* player) {
    if (!player) return;
    IQCDBNode* global = player->GetGlobalCDB();
    const std::string first = ReadTreeString(global, "namemod/last_enter/first");
    const std::string last = ReadTreeString(global, "namemod/last_enter/last");
    // Never entered: the scenario's own names, as the new game left them.
    if (first.empty() && last.empty()) return;
    UseNames(player, first, last);
}

const char* const* AvgDirector::SetVariables() {
    static const char* const names[] = {kNameModVariable, nullptr};
    return names;
}
