// The game run and its small operations (see game_flow.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/if_singleton.h"
#include "game/game_player.h"
#include "game/program_entry.h"
#include "game/save_files.h"
#include "game/screens/screen_transitions.h"
#include "game/shell/app_flow_host.h"
#include "game/shell/game_flow.h"
#include "platform/clock.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

namespace gameflow {

const char* const kBadScenarioMessage = "シナリオ不適合です。ゲームを開始できません。";
const char* const kGalleryFailedMessage = "サブタイトルへの復帰に失敗しました。タイトル画面へ戻ります。";

namespace {

constexpr int32_t kStartMusicFadeMs = 2000;
constexpr int32_t kEndMusicFadeMs = 1000;
constexpr uint32_t kGalleryFadeMs = 700;
constexpr uint32_t kEndFadeMs = 1000;

// Starts the game of a pass: from the stream when there is one, else a new game at
// the entry label. False when it could not start (the user has been told).
bool StartPass(GameFlowHost& host, IQScPlayer* player, IQStream* stream, const std::string& path) {
    if (stream) {
        player->NewGame(nullptr);
        if (QLibFailed(player->LoadGame(stream))) {
            // The file and why it failed, as far as the record tells.
            host.ShowMessage(game::LoadFailureText(game::SaveRecordProblem(player, stream), path).c_str());
            player->SaveGlobalData();
            return false;
        }
        return true;
    }
    IQCDBNode* system = player->GetSystemCDB();
    std::string label = ReadTreeString(system, "avg/exec/entrypoint");
    if (label.empty())
        label = kDefaultEntryLabel;
    else
        WriteCDBText(system, "avg/exec/entrypoint", "");  // used by one new game only
    if (QLibFailed(player->NewGame(label.c_str()))) {
        host.ShowMessage(kBadScenarioMessage);
        return false;
    }
    WriteGameUid(player->GetLocalCDB());
    return true;
}

}  // namespace

void WriteGameUid(IQCDBNode* local) {
    const uint64_t now = platform::FileTimeNow();
    char uid[17];
    std::snprintf(uid, sizeof uid, "%08X%08X", unsigned(uint32_t(now)), unsigned(uint32_t(now >> 32)));
    WriteCDBText(local, treepath::kGameUid, uid);
    WriteCDBText(local, treepath::kGameChaptorTitle, "");
    WriteCDBText(local, treepath::kAutosaveLastloadSaveuid, "00000000");
    WriteCDBLong(local, treepath::kNamemodEnable, 0);
}

int32_t GetExitCount(IQCDBNode* global) { return ReadTreeLong(global, "exitcount"); }

void CountExit(IQCDBNode* global, const char* exitCode) {
    if (!exitCode) return;
    const int32_t count = GetExitCount(global);
    const char* route = nullptr;
    for (const char* name : {"kaho", "tova", "harem"})
        if (std::strstr(exitCode, name)) route = name;
    if (!route) return;
    const std::string key = std::string("exitflags/") + route;
    WriteCDBLong(global, key.c_str(), ReadTreeLong(global, key.c_str()) + 1);
    WriteCDBLong(global, "exitcount", count >= kExitCountCap - 1 ? kExitCountCap : count + 1);
}

HRESULT RunGameFlow(GameFlowHost& host, const char* path) {
    IQScPlayer* player = host.Player();
    if (!player) return QLIB_E_FAIL;
    host.LoadMenuFonts();
    StopGameMusic(kStartMusicFadeMs);

    ref_ptr<IQStream> stream;
    std::string loadPath = path ? path : "";  // the file a pass loads, when known
    if (path) {
        stream = host.OpenSave(path);
        // A save the user asked for is never replaced by a new game.
        if (!stream) {
            std::string cause = game::SaveOpenProblem(path);
            if (cause.empty()) cause = "ファイルを開けません。";  // a file the game's file layer refuses
            host.ShowMessage(game::LoadFailureText(cause, path).c_str());
            return QLIB_E_FAIL;
        }
    }

    for (;;) {
        if (!StartPass(host, player, stream.Get(), loadPath)) return QLIB_E_FAIL;
        stream.Reset();
        loadPath.clear();

        IQCDBNode* system = player->GetSystemCDB();
        std::string exitCode;
        {
            ref_ptr<IQScDirector> director = host.NewDirector();
            if (director) director->Open();
            WriteCDBText(system, treepath::kExitCode, "");
            host.SetMenuState(kMenuInGame);
            player->Run(director.Get());
            host.SetMenuState(kMenuOutOfGame);
            exitCode = ReadTreeString(system, treepath::kExitCode);
            PrepareTransition();
            if (director) director->Close();
        }

        if (exitCode == kExitForGallery) {
            RunCrossFade(kGalleryFadeMs);
            player->NewGame(nullptr);
            if (!host.RunGallery()) host.ReportError(kGalleryFailedMessage);
        } else if (exitCode == kExitForNewGame) {
            StopGameMusic(kEndMusicFadeMs);
            RunCrossFade(kEndFadeMs);
            player->EnableRequests(true);
            player->ClearPendingLoad();
            continue;
        } else if (exitCode.empty() || exitCode == "error" || exitCode == "bad") {
            StopGameMusic(kEndMusicFadeMs);
            RunCrossFade(kEndFadeMs);
            player->EnableRequests(true);
        } else {
            // A route end: counted, the route-end transition (the same for a first
            // ending and a later one), then the title whatever a request left pending.
            CountExit(player->GetGlobalCDB(), exitCode.c_str());
            RouteEndTransition();
            StopGameMusic(kEndMusicFadeMs);
            player->EnableRequests(true);
            break;
        }

        // A load a request left pending runs in a new pass.
        if (!player->HasPendingLoad()) break;
        IQStream* raw = nullptr;
        if (QLibSucceeded(player->GetPendingLoad(&raw)) && raw) {
            stream.Reset(raw);
            raw->Release();
            // A load request opens the file it names.
            if (auto* file = dynamic_cast<QLibFileStream*>(stream.Get()); file && file->GetPath())
                loadPath = file->GetPath();
        }
        player->ClearPendingLoad();
        if (!stream) {
            host.ShowMessage(game::LoadFailureText("ファイルを開けません。", "").c_str());
            break;
        }
    }
    player->SaveGlobalData();
    return QLIB_S_OK;
}

}  // namespace gameflow

HRESULT AppClass::RunGame(const char* savePath) {
    AppFlowHost host(this);
    return gameflow::RunGameFlow(host, savePath);
}

int32_t AppClass::GetExitCount() { return gameflow::GetExitCount(m_player ? m_player->GetGlobalCDB() : nullptr); }

void AppClass::CountExit(const char* exitCode) {
    if (m_player) gameflow::CountExit(m_player->GetGlobalCDB(), exitCode);
}

void CreateGameUid() {
    AppClass* app = GetAppClass();
    if (app && app->GetPlayer()) gameflow::WriteGameUid(app->GetPlayer()->GetLocalCDB());
}
