// The main flow and the title loop (see game_flow.h).
#include <cstring>
#include <string>
#include <utility>

#include "core/counter.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/jump_list.h"
#include "game/program_entry.h"
#include "game/screens/screen_transitions.h"
#include "game/shell/app_flow_host.h"
#include "game/shell/game_flow.h"
#include "platform/text_encoding.h"
#include "platform/window.h"
#include "scenario/saves.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "stage/transition.h"

namespace gameflow {

const char* const kResumeQuestion = "前回中断したゲームを再開しますか？";
const char* const kNoAbortSaveMessage = "中断したゲームはありません。";

namespace {

// The wait after the opening that any input ends.
constexpr int32_t kAfterOpeningMs = 1600;
constexpr uint32_t kNewGameFadeMs = 2000;
constexpr uint32_t kGameFadeMs = 1200;
constexpr uint32_t kOtherFadeMs = 700;
constexpr int32_t kNewGameMusicFadeMs = 8000;
constexpr const char* kAbortKind = "abort";

bool AnyInput() {
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    return input && input->AnyPressed();
}

// The offer to resume the interrupted game: true when it is to be resumed now.
bool OfferResume(GameFlowHost& host) {
    IQScPlayer* player = host.Player();
    if (!player || QLibFailed(player->BeginFindAutoSave(kAbortKind))) return false;
    bool resume = false;
    QLibAutoSaveResult found{};
    if (player->FindNextAutoSave(&found)) {
        const std::string mode = ReadTreeString(player->GetConfigCDB(), treepath::kSystemResumeOnBoot);
        if (mode == "auto")
            resume = true;
        else if (mode == "confirm")
            resume = host.AskYesNo(kResumeQuestion);
    }
    player->EndFindAutoSave();
    return resume;
}

}  // namespace

StartCommand ParseStartCommand(const std::string& commandLine) {
    StartCommand start;
    if (commandLine == "start_newgame") {
        start.code = kNewGame;
        start.clearCommandLine = true;
    } else if (commandLine == "load_abortdata") {
        start.code = kResume;
        start.clearCommandLine = true;
    } else if (std::string path = game::LoadCommandPath(commandLine); !path.empty()) {
        start.code = kLoadFile;
        start.loadPath = std::move(path);
    }
    return start;
}

void RunMainFlow(GameFlowHost& host) {
    QLibTimeCounter counter;
    counter.Start(0, 0);
    if (QLibFailed(host.InitGame())) return;
    host.Opening();
    while (counter.GetTime() < kAfterOpeningMs && !AnyInput())
        if (!StepGameFrame()) break;

    int32_t code = 0;
    bool skipTitle = false;
    std::string loadPath;
    if (const std::string commandLine = host.CommandLine(); !commandLine.empty()) {
        StartCommand start = ParseStartCommand(commandLine);
        // The first start's own command line meets the rule a later start's hand-over
        // meets: a save is loaded only from the game's save folders.
        // The player is told why, as for a load the desktop hands over.
        if (const std::string refused = start.code == kLoadFile ? host.LoadRefusalText(commandLine) : std::string();
            !refused.empty()) {
            // The refusal is in the system log already (LoadRefusalText wrote it).
            host.ReportLoggedError(refused.c_str());
            host.ClearCommandLine();
            start = {};
        }
        if (start.code != 0) {
            code = start.code;
            skipTitle = true;
            loadPath = start.loadPath;
            if (start.clearCommandLine) host.ClearCommandLine();
        }
    }
    if (!skipTitle && OfferResume(host)) {
        code = kResume;
        skipTitle = true;
    }

    // Without an application no frame would ever show the title.
    while (HasCurrentApp()) {
        if (!skipTitle) code = host.TitleScreen(code);
        skipTitle = false;
        switch (code) {
            case kNewGame:
                StopGameMusic(kNewGameMusicFadeMs);
                RunCrossFade(kNewGameFadeMs);
                host.RunGame(nullptr);
                break;
            case kResume: {
                const std::string path = FirstAbortSavePath(host.Player());
                RunCrossFade(kGameFadeMs);
                if (!path.empty())
                    host.RunGame(path.c_str());
                else  // the desktop's resume action is there whether a game was interrupted or not
                    host.ShowMessage(kNoAbortSaveMessage);
                break;
            }
            case kLoadScreen: {
                RunCrossFade(kGameFadeMs);
                std::string path;
                if (!host.RunLoadScreen(&path) && !path.empty()) host.RunGame(path.c_str());
                break;
            }
            case kLoadFile:
                RunCrossFade(kGameFadeMs);
                if (!loadPath.empty()) {
                    const std::string path = std::move(loadPath);
                    loadPath.clear();
                    host.RunGame(path.c_str());
                } else {
                    // A command the title took: the application let only checked
                    // paths through.
                    IQCDBNode* system = host.Player() ? host.Player()->GetSystemCDB() : nullptr;
                    const std::string name = ReadTreeString(system, treepath::kTitlescreenCommandname);
                    const std::string param = ReadTreeString(system, treepath::kTitlescreenCommandparam);
                    if (name == "loadfile" && param.size() > 3) host.RunGame(param.substr(3).c_str());
                }
                break;
            case kGallery:
                // As after a game run that asked for it: a fresh game state under the
                // gallery, whose scene replays may mark more as seen.
                RunCrossFade(kOtherFadeMs);
                if (IQScPlayer* player = host.Player()) player->NewGame(nullptr);
                if (!host.RunGallery()) host.ReportError(kGalleryFailedMessage);
                if (IQScPlayer* player = host.Player()) player->SaveGlobalData();
                break;
            case kQuit:
                RunCrossFade(kGameFadeMs);
                if (IQScPlayer* player = host.Player()) player->Close();
                host.ReleasePlayer();
                return;
            default:
                PrepareTransition();
                RunCrossFade(kOtherFadeMs);
                break;
        }
    }
}

}  // namespace gameflow

void AppClass::Main() {
    // Without a window nobody could see the game or answer it: the run ends at once
    // and says why, where a window-less run would wait for input that never comes.
    if (!GetWindow()) {
        QLibErrorChannel().Printf("ウィンドウを作成できません。プログラムを終了します。\n%s",
                                  platform::Utf8ToCp932(platform::VideoError()).c_str());
        m_startFailed = true;
        return;
    }
    AppFlowHost host(this);
    gameflow::RunMainFlow(host);
}
