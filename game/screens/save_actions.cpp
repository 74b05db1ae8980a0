#include "game/screens/save_actions.h"

#include <algorithm>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/ref_ptr.h"
#include "game/common_menu.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/screens/save_items.h"
#include "game/system_requests.h"
#include "platform/folders.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sprite/root_job.h"
#include "stage/transition.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

const char* const kSaveQuestion = "セーブしてもよろしいですか？";
const char* const kOverwriteQuestion = "上書きセーブしてもよろしいですか？";
const char* const kSavedNotice = "セーブしました。";
const char* const kSaveFailedNotice = "セーブに失敗しました。";
const char* const kLoadQuestion = "ロードしてもよろしいですか？";
const char* const kNoSaveInReplayNotice = "回想中ですのでセーブできません。";

namespace {

constexpr int32_t kPopupPriority = 1001;
constexpr int32_t kSavedMs = 2000, kFailedMs = 3000;
constexpr int32_t kMenuPriority = 300;

bool Ask(game::GameServices& services, const char* question) { return services.askYesNo(question, 0); }

void Notice(game::GameServices& services, const char* text, int32_t ms) {
    services.postNotice(text, ms, kPopupPriority);
}

bool ConfigFlag(IQScPlayer* player, const char* path) { return ReadTreeLong(player->GetConfigCDB(), path) != 0; }

// Whether a file is there, asked of the file system itself (a mounted archive holding
// the same name must not turn a new save into an overwrite, or the other way round).
bool FileExists(const std::string& path) { return platform::PathExists(QLibHostPath(path.c_str())); }

bool InReplay(IQScPlayer* player) {
    return player->IsVariableDefined("%memory%") && player->GetVariable("%memory%") != 0;
}

// Closes the menu however the run ends (the quit exception unwinds through it).
struct MenuCloser {
    AvgCommonMenu* menu;
    ~MenuCloser() { menu->Close(); }
};

}  // namespace

bool IsScreenFolder(int32_t folder, int32_t mode) {
    if (folder >= 0 && folder <= 9) return true;
    return mode == 1 && (folder == -10 || folder == -11);
}

namespace {

// A confirmed save, written: the record, checked, and the folder remembered. A failure
// leaves its line in the system log here, at once (a request to end may take the program
// before the player is told); telling it waits for the question to have left.
struct SaveWrite {
    bool saved = false;
    std::string boxText;  // a cause the player can act on, for a box; else the notice tells it
};

SaveWrite WriteSave(IQScPlayer* player, const std::string& chosen, int32_t folder, bool fresh, std::string* used) {
    SaveWrite write;
    // The record replaces the old file only once it is complete; a new save replaces no
    // file at all, and takes the next free name when another writer (another player of
    // the same folder) took the one chosen. It counts as saved only when it also reads
    // back as a save of this game.
    std::string path = chosen;
    if (fresh) {
        std::string written;
        write.saved = QLibSucceeded(player->SaveNewGameFile(NewSaveNames(chosen), nullptr, &written));
        if (!written.empty()) path = written;
    } else {
        write.saved = QLibSucceeded(player->SaveGameFile(path.c_str(), nullptr));
    }
    write.saved = write.saved && QLibSucceeded(player->CheckSaveFile(path.c_str()));
    if (used) *used = path;
    if (write.saved) {
        // Before any frame: the global data written at the end holds it too.
        if (IsScreenFolder(folder, 0))
            if (IQCDBNode* global = player->GetGlobalCDB())
                if (IQCDBDataLong* item = global->CreateLong(treepath::kSystemSaveLastsavefolder)) item->Set(folder);
    } else if (const std::string why = game::SaveFolderProblem(path); !why.empty()) {
        write.boxText = game::SaveFailureText(kSaveFailedNotice, path, &why);  // logs it
    } else {
        QLibSystemLog().Printf("%s %s", kSaveFailedNotice, game::ShownPath(path).c_str());
    }
    return write;
}

}  // namespace

bool SaveAction(game::GameServices& services, const std::string& path, int32_t folder, bool fresh,
                std::string* savedPath) {
    if (savedPath) savedPath->clear();
    IQScPlayer* player = GetScenarioPlayer();
    if (path.empty() || !player) return false;
    if (InReplay(player)) {
        Notice(services, kNoSaveInReplayNotice, kFailedMs);
        return false;
    }
    const bool bypass = ConfigFlag(player, treepath::kControlBypassConfSave);
    // A new save overwrites nothing, whatever took its name since it was chosen.
    const char* question = !fresh && FileExists(path) ? kOverwriteQuestion : kSaveQuestion;
    // The save is written at the answer, while the question still shows.
    SaveWrite write;
    std::string used;
    const auto save = [&] { write = WriteSave(player, path, folder, fresh, &used); };
    if (bypass)
        save();
    else if (!game::AskYesNoThen(services, question, 0, save))
        return false;

    if (!write.saved) {
        // A cause the player can act on is told in a box with the folder; any other
        // failure in the notice (the system log has both).
        if (!write.boxText.empty())
            services.showMessage(write.boxText.c_str());
        else
            Notice(services, kSaveFailedNotice, kFailedMs);
        return false;
    }
    if (savedPath) *savedPath = used;
    Notice(services, kSavedNotice, kSavedMs);
    WaitFrame();
    WaitFrame();
    game::NotifySavesChanged(services);
    return true;
}

bool LoadAction(game::GameServices& services, std::string* pathToLoad, const std::string& path) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!pathToLoad || path.empty()) return false;
    // A save that will not load is told here, as every refused load is (a box with the
    // cause and the file, one line in the system log), and the screen stays: the game it
    // would replace is not left for it. That includes a save that cannot be reached any
    // more (gone since the list was made, or in a folder that can no longer be read).
    if (player ? !game::OpenSaveToLoad(services, player, path) : !FileExists(path)) return false;
    const bool bypass = player && ConfigFlag(player, treepath::kControlBypassConfLoad);
    if (!bypass && !Ask(services, kLoadQuestion)) return false;
    if (pathToLoad != &path) *pathToLoad = path;
    return true;
}

std::vector<std::pair<int32_t, std::string>> SaveContextMenuRows(int32_t mode, const SaveEntryCaps* entry) {
    std::vector<std::pair<int32_t, std::string>> rows;
    const bool load = mode == 1;
    if (entry) {
        if (entry->kind == "folder")
            rows.emplace_back(SaveMenuCommand::Open, "フォルダを開く");
        else if (entry->kind == "data" && entry->canOpen)
            rows.emplace_back(SaveMenuCommand::Open, load ? "ロードする" : "セーブする");
        if (entry->canDelete) rows.emplace_back(SaveMenuCommand::Delete, "削除");
        if (entry->canRename) rows.emplace_back(SaveMenuCommand::Rename, "名前の変更");
    }
    rows.emplace_back(SaveMenuCommand::Close, load ? "ロード画面閉じる" : "セーブ画面閉じる");
    return rows;
}

int32_t ShowSaveContextMenu(int32_t mode, const SaveEntryCaps* entry) {
    QLibRootJob* root = QLibGetRootJob();
    if (!root || !HasCurrentApp()) return SaveMenuCommand::None;
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);

    // The menu draws straight over the screen (a sprite effector's layer beneath it
    // would take the menu's drawing into its own target instead).
    ref_ptr<AvgCommonMenu> menu(new AvgCommonMenu);
    for (const auto& [id, text] : SaveContextMenuRows(mode, entry)) menu->AddItem(id, text.c_str());
    root->AddChild(menu.Get(), kMenuPriority);
    MenuCloser closer{menu.Get()};
    menu->Layout();

    // At the pointer, moved left and up as far as the right and bottom edges need.
    int32_t w = 0, h = 0;
    menu->GetSize(&w, &h);
    const SIZE screen = GetGameScreenSize();
    const POINT* pointer = input ? input->GetMousePos() : nullptr;
    const int32_t x = std::min(pointer ? pointer->x : 0, screen.cx - w);
    const int32_t y = std::min(pointer ? pointer->y : 0, screen.cy - h);
    menu->SetPosition(x, y, 0);

    menu->StartEffect("open");
    while (menu->IsEffectRunning()) WaitFrame();
    int32_t choice = SaveMenuCommand::None;
    for (;;) {
        choice = menu->GetSelectedId();
        if (choice != SaveMenuCommand::None || menu->IsCancelled()) break;
        if (ButtonReleased(input, ScButton::Cancel)) break;
        WaitFrame();
    }
    menu->StartEffect("close");
    while (menu->IsEffectRunning()) WaitFrame();
    return choice;
}

int32_t ShowSaveContextMenu(int32_t mode, AvgSaveMenuItem2* entry) {
    if (!entry) return ShowSaveContextMenu(mode, static_cast<const SaveEntryCaps*>(nullptr));
    const SaveEntryCaps caps{entry->GetKind(), entry->CanOpen(), entry->CanDelete(), entry->CanRename()};
    return ShowSaveContextMenu(mode, &caps);
}
