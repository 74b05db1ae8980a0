// The commands of the game's menu bar. In a game they post requests that the game's
// director serves while it waits for the user; on the title screen they hand their
// command to the title through the system tree; outside a game the configuration
// dialog opens at once.
#include <string>

#include "core/app_base.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "core/string_util.h"
#include "game/abort_save.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/shell/app_class.h"
#include "game/shell/menubar.h"
#include "game/shell/menubar_internal.h"
#include "game/system_requests.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/display.h"
#include "shell/window.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

using namespace menubar;
namespace request = game::request;

const char* menubar::ProgramVersion() { return QLIB_VERSION; }

namespace {

void Post(const char* request, const char* param = nullptr) {
    if (IQScPlayer* player = GetScenarioPlayer()) player->PostRequest(request, param);
}

// Whether the title screen runs and takes its commands from the system tree.
bool TitleRuns(IQScPlayer* player) { return ReadTreeLong(player->GetSystemCDB(), treepath::kTitlescreenExec) != 0; }

void SetTitleCommand(IQScPlayer* player, const char* command) {
    WriteCDBText(player->GetSystemCDB(), treepath::kTitlescreenCommandname, command);
}

// Hands the command to the title screen when it runs, else posts the request to the game.
void TitleCommandOrRequest(IQScPlayer* player, const char* command, const char* request, const char* param) {
    if (TitleRuns(player))
        SetTitleCommand(player, command);
    else
        player->PostRequest(request, param);
}

}  // namespace

void AVGMenubar::OpenConfig(const char* request, const char* page) {
    const int32_t state = GetState();
    if (state == kGame || state == kReplay) {
        Post(request);
        return;
    }
    game::OpenConfigDialog(m_services, page);
}

void AVGMenubar::OnNewGame(unsigned long, IQCDBNode*) {
    if (IQScPlayer* player = GetScenarioPlayer()) TitleCommandOrRequest(player, "newgame", request::kReturn, "newgame");
}

void AVGMenubar::OnSuspendGame(unsigned long, IQCDBNode*) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    const bool bypass = ReadTreeLong(player->GetConfigCDB(), treepath::kControlBypassConfAbort) != 0;
    // Any replay value counts: a replay's state must never become the suspended game.
    const bool replay = player->GetVariable("%memory%") != 0;
    const char* question = replay ? "回想を終了します。\nよろしいですか？"
                                  : "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";
    if (!bypass && !m_services.askYesNo(question, 0)) return;
    // A game that could not be kept is left only when the player says so.
    if (!replay && !game::SaveAbortDataOrAsk(m_services, player, game::AbortLeave::Title)) return;
    player->PostRequest(request::kReturn, "abort");
}

void AVGMenubar::OnAutoPlay(unsigned long, IQCDBNode*) { Post("autoplay"); }

void AVGMenubar::OnSkipToMenu(unsigned long, IQCDBNode*) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    const bool skipping = ReadTreeLong(player->GetSystemCDB(), treepath::kAvgSkipToMenuState) != 0;
    player->PostRequest("skip_to_menu", skipping ? "stop" : "start");
}

void AVGMenubar::OnTextLog(unsigned long, IQCDBNode*) {
    IQScPlayer* player = GetScenarioPlayer();
    if (player && ReadTreeLong(player->GetLocalCDB(), treepath::kSystemHistoryActive) == 0)
        player->PostRequest(request::kHistory, nullptr);
}

void AVGMenubar::OnSettings(unsigned long, IQCDBNode*) { OpenConfig(request::kConfig, ""); }

void AVGMenubar::OnScreenCapture(unsigned long, IQCDBNode*) {
    if (IQScPlayer* player = GetScenarioPlayer()) player->TakeScreenshot();
}

void AVGMenubar::OnExit(unsigned long, IQCDBNode*) {
    // The window's close handling asks for confirmation when the settings say so.
    if (IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow)) window->Dispatch(WM_CLOSE, 0, 0);
}

void AVGMenubar::OnSaveScreen(unsigned long, IQCDBNode*) { Post(request::kSave); }

void AVGMenubar::OnQuickSaveSlot(unsigned long slot, IQCDBNode*) {
    Post(request::kQuickSave, QLibFormatString("%d", int32_t(slot)).c_str());
}

void AVGMenubar::OnSaveSettings(unsigned long, IQCDBNode*) { OpenConfig(request::kSaveConfig, "system"); }

void AVGMenubar::OnLoadScreen(unsigned long, IQCDBNode*) {
    if (IQScPlayer* player = GetScenarioPlayer()) TitleCommandOrRequest(player, "load", request::kLoad, nullptr);
}

void AVGMenubar::OnQuickLoadSlot(unsigned long slot, IQCDBNode*) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    if (!TitleRuns(player)) {
        player->PostRequest(request::kQuickLoad, QLibFormatString("%d", int32_t(slot)).c_str());
        return;
    }
    const std::string path = QuickSaveFile(int32_t(slot));
    if (path.empty()) return;  // no user folder, or not a slot
    SetTitleCommand(player, "loadfile");
    WriteCDBText(player->GetSystemCDB(), treepath::kTitlescreenCommandparam,
                 QLibFormatString("q%02d", int32_t(slot)) + path);
}

void AVGMenubar::OnLoadAutoSave(unsigned long index, IQCDBNode*) {
    const auto it = m_autoSavePaths.find(int32_t(index));
    if (it != m_autoSavePaths.end()) Post(request::kLoadFile, ("a00" + it->second).c_str());
}

void AVGMenubar::OnLoadSpecial(unsigned long which, IQCDBNode*) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    if (which == kSuspendedSave) {
        TitleCommandOrRequest(player, "continue", request::kLoadAbort, nullptr);
    } else if (which == kLastAutoSave) {
        // Without a last automatic save there is nothing to load (the item is grey).
        const std::string path = FindLastAutoSave();
        if (!path.empty()) player->PostRequest(request::kLoadFile, ("a00" + path).c_str());
    }
}

void AVGMenubar::OnScreenMode(unsigned long fullScreen, IQCDBNode*) {
    IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
    int32_t width = 0, height = 0, depth = 32;
    bool full = false;
    if (!display || !detail::DisplayMode(&width, &height, &depth, &full)) return;
    if (fullScreen == 0 && full) {
        ShowMenu(false);
        display->SetMode(width, height, 0, 0);
    } else if (fullScreen == 1 && !full) {
        display->SetMode(width, height, 32, 1);
    }
}

void AVGMenubar::OnHideTextWindow(unsigned long, IQCDBNode*) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    IQCDBNode* local = player->GetLocalCDB();
    if (ReadTreeLong(local, treepath::kSystemHistoryActive) != 1) {
        player->PostRequest("win_hide", nullptr);
        return;
    }
    // The backlog screen hides itself when this key turns on.
    WriteCDBLong(local, treepath::kSystemHistoryInputHide,
                 ReadTreeLong(local, treepath::kSystemHistoryInputHide) == 0 ? 1 : 0);
}

void AVGMenubar::OnMute(unsigned long, IQCDBNode*) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    IQCDBNode* config = player->GetConfigCDB();
    WriteCDBLong(config, treepath::kSoundMute, ReadTreeLong(config, treepath::kSoundMute) == 0 ? 1 : 0);
    player->KeepGlobalCopy();  // a termination right after the click keeps it
    Refresh();
}

void AVGMenubar::OnVolume(unsigned long, IQCDBNode*) { OpenConfig(request::kVolume, "sound"); }

void AVGMenubar::OnVersionInfo(unsigned long, IQCDBNode*) {
    IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
    const std::string caption = std::string(kAppProduct) + " について";
    const std::string text =
        std::string(kAppProduct) + "\n" + "バージョン " + menubar::ProgramVersion() + "\n\n" + kAppCopyrightLine;
    platform::ShowMessageBox(caption.c_str(), text.c_str(), window ? window->GetHWND() : nullptr);
}
