#include "game/shell/app_class.h"

#include <algorithm>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/history_thumbnail_cache.h"
#include "game/jump_list.h"
#include "game/popup_mng.h"
#include "game/program_entry.h"
#include "game/save_files.h"
#include "game/shell/game_flow.h"
#include "game/system_requests.h"
#include "platform/ui_dialogs.h"
#include "platform/window.h"
#include "scenario/tree_paths.h"
#include "sound/music_mng.h"
#include "sprite/root_job.h"
#include "stage/sc_dev_host.h"
#include "stage/stage_startup.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
#include "storage/host_path.h"

namespace {

AppClass* g_app = nullptr;

// The notice that there is nothing to resume: shown as long as the autosave's notice.
constexpr int32_t kNoAbortSavePopupMs = 3000;
constexpr int32_t kNoAbortSavePopupPriority = 300;

}  // namespace

AppClass* GetAppClass() { return g_app; }

AppClass::AppClass() { g_app = this; }

AppClass::~AppClass() {
    if (g_app == this) g_app = nullptr;
    ReleasePlayer();
    m_terminationWatch.reset();
    m_pollCounter = nullptr;
    m_jumpList = nullptr;
    m_popupMng = nullptr;
}

void AppClass::Initialize() {
    m_jumpList = MakeRef<AvgJumpList>(kAppUserModelId);
    m_jumpList->SetCommandReader(m_commandReader);
    if (m_jumpListBackend) m_jumpList->SetBackend(std::move(m_jumpListBackend));
    m_jumpList->Init();
    QLibApp::Initialize();
    // Fonts, sound and the scenario player's services, which the game's screens and
    // the player need from here on.
    QLibStartStage(this);
    RegisterScDevHost(m_appInfo.title, [] {
        if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IID_IQMusicMng)) music->Stop(0);
    });
    m_popupMng.Reset(new AvgPopupMng);
    if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(m_popupMng.Get(), 0);
    RegisterPopupMng(m_popupMng.Get());
    m_inputStop.Reset(new QLibInputStop(platform::UiHoldsInput));
    if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(m_inputStop.Get(), QLibInputStop::kPriority);
    if (m_startedHook) m_startedHook(this);
}

void AppClass::Terminate() {
    // Asked to end by a signal: the global data is written first, once, as it is now,
    // then the settings with the screen mode in force, both before the screens, the
    // window and the sound close (a window manager or a sound device may hold them up
    // past the end limit); the player's own write when it is released, and the
    // termination watch's, then write nothing. A failure goes to the system log and
    // standard error: no box waits for an answer after a signal.
    if (platform::TerminationWatch::Requested()) {
        // A window system that went away asked for the end: the log says which way.
        switch (platform::WindowSystemEnded()) {
            case platform::WindowSystemEnd::kWindowClosed:
                QLibSystemLog().Printf("ウィンドウが他のプログラムによって閉じられたため、ゲームを終了します。");
                break;
            case platform::WindowSystemEnd::kConnectionLost:
                QLibSystemLog().Printf("Xサーバーとの接続が切れたため、ゲームを終了します。");
                break;
            case platform::WindowSystemEnd::kNone: break;
        }
        if (m_player) m_player->Saves().SaveGlobalDataLast();
        KeepScreenMode();
        WriteEndSettings();
    }
    QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, nullptr);
    // The jobs go first (with the windows that hold fonts and sounds), then the
    // services they used.
    QLibApp::Terminate();
    QLibStopStage();
    if (m_popupMng) {
        if (GetPopupMng() == m_popupMng.Get()) RegisterPopupMng(nullptr);
        m_popupMng = nullptr;
    }
    m_inputStop = nullptr;
    GetHistoryThumbnailCache().Clear();
    m_services = game::MakeGameServices();
}

void AppClass::WriteEndSettings() {
    if (m_endSettingsWritten || !m_endSettingsWriter) return;
    m_endSettingsWritten = true;
    m_endSettingsWriter();
}

void AppClass::DoFrame() {
    if (m_jumpList) {
        if (!m_pollCounter) {
            m_pollCounter = MakeRef<QLibTimeCounter>();
            m_pollCounter->Start(0, 0);
        }
        if (m_pollCounter->GetTime() > kCommandPollMs) {
            m_pollCounter->Start(0, 0);
            std::string command;
            if (m_jumpList->ReadCommandLine(&command)) HandleCommand(command);
        }
    }
    if (m_player && m_terminationWatch && ++m_framesSinceGlobalCopy >= kGlobalCopyFrames) {
        m_framesSinceGlobalCopy = 0;
        m_player->Saves().KeepGlobalCopy();
    }
    QLibApp::DoFrame();
}

void AppClass::HandleCommand(const std::string& command) {
    if (command == game::kShowActiveCommand) {
        if (HWND window = GetWindowHandle()) {
            if (window->IsMinimized()) window->Restore();
            window->Show(true);
            window->SetTopMost(true);
            window->SetTopMost(false);
            window->Raise();
        }
        return;
    }
    IQScPlayer* player = m_player.Get();
    if (!player) return;
    // Told in the window (and the log): a choice on the desktop that changed nothing on
    // the screen would leave the user guessing.
    if (const std::string refused = LoadRefusalText(command); !refused.empty()) {
        // The system log has it already (LoadRefusalText wrote it); one box at a time.
        if (m_refusalShown) return;
        m_refusalShown = true;
        struct Shown {
            bool& flag;
            ~Shown() { flag = false; }
        } shown{m_refusalShown};
        m_services.showMessage(refused.c_str());
        return;
    }
    const char* name = nullptr;
    const char* param = nullptr;
    const char* titleName = nullptr;
    std::string rest;
    if (command == kNewGameCommand) {
        name = game::request::kReturn, param = "newgame", titleName = "newgame";
    } else if (command == kResumeCommand) {
        name = game::request::kLoadAbort, titleName = "continue";
    } else if (command.starts_with("load:")) {
        rest = command.substr(5);
        name = game::request::kLoadFile, param = rest.c_str(), titleName = "loadfile";
    } else {
        return;
    }
    IQCDBNode* system = player->GetSystemCDB();
    if (ReadCDBLong(system, treepath::kTitlescreenExec) == 0) {
        // The desktop offers the resume whether or not a game was interrupted.
        if (command == kResumeCommand && FirstAbortSavePath(player).empty())
            PostPopup(gameflow::kNoAbortSaveMessage, kNoAbortSavePopupMs, kNoAbortSavePopupPriority);
        player->PostRequest(name, param);
    } else if (system) {
        system->CreateString(treepath::kTitlescreenCommandname)->Set(titleName);
        system->CreateString(treepath::kTitlescreenCommandparam)->Set(rest.c_str());
    }
}

int32_t AppClass::AddDialogRoute(DialogRoute route) {
    const int32_t id = m_nextDialogId++;
    m_dialogRoutes[id] = std::move(route);
    return id;
}

void AppClass::RemoveDialogRoute(int32_t id) { m_dialogRoutes.erase(id); }

void AppClass::ProcessMessage(const platform::Message& message) {
    if (IQScPlayer* player = m_player.Get()) {
        IQCDBNode* system = player->GetSystemCDB();
        if (ReadCDBLong(system, treepath::kWinDialogActive) != 0) {
            const auto it = m_dialogRoutes.find(ReadCDBLong(system, treepath::kWinDialogHwnd));
            if (it != m_dialogRoutes.end() && it->second && it->second(message)) return;
        }
    }
    QLibApp::ProcessMessage(message);
}

void AppClass::SetLogicalScreenSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    m_appInfo.width = width;
    m_appInfo.height = height;
}

void AppClass::SetFullScreen(bool fullScreen) {
    m_screen.fullScreen = fullScreen ? 1 : 0;
    m_screen.colorDepth = 32;
}

void AppClass::ReleasePlayer() {
    if (!m_player) return;
    if (GetScenarioPlayer() == m_player.Get()) {
        SetScenarioPlayer(nullptr);
        m_services = game::MakeGameServices();
    }
    m_player = nullptr;
}

void AppClass::SetGameFolder(const std::string& folder) {
    m_gameFolder = folder;
    if (!m_gameFolder.empty() && !EndsWithEngineSeparator(m_gameFolder)) m_gameFolder += '/';
}

std::string AppClass::MainArchivePath() const { return m_gameFolder + kMainArchive; }

std::vector<std::string> AppClass::SaveFolders() {
    std::vector<std::string> folders;
    if (!m_specialFolder) return folders;
    const std::string root = m_specialFolder->GetPath("");
    if (root.empty()) return folders;
    for (const char* name : game::kSaveFolderNames) folders.push_back(QLibHostPath((root + name).c_str()));
    return folders;
}

bool AppClass::IsLoadCommandAllowed(const std::string& command) {
    return CheckLoadCommand(command) == game::LoadRefusal::None;
}

game::LoadRefusal AppClass::CheckLoadCommand(const std::string& command) {
    if (!command.starts_with("load:")) return game::LoadRefusal::None;
    // A load names a file by its engine path; the check compares file-system paths.
    const std::string loadPath = game::LoadCommandPath(command);
    if (loadPath.empty()) return game::LoadRefusal::OutsideSaveFolders;
    const std::string hostCommand = command.substr(0, 8) + QLibHostPath(loadPath.c_str());
    const std::vector<std::string> folders = SaveFolders();
    // A name the game cannot read names no file of a save folder: that is what is wrong
    // with it, not where it lies.
    if (std::find(m_unusableLoadNames.begin(), m_unusableLoadNames.end(), command) != m_unusableLoadNames.end() &&
        game::IsCommandAllowed(hostCommand, folders))
        return game::LoadRefusal::UnusableName;
    return game::CheckCommandOnDisk(hostCommand, folders);
}

void AppClass::NoteUnusableLoadName(const std::string& command) {
    constexpr size_t kKept = 8;
    if (m_unusableLoadNames.size() >= kKept) m_unusableLoadNames.erase(m_unusableLoadNames.begin());
    m_unusableLoadNames.push_back(command);
}

std::string AppClass::LoadRefusalText(const std::string& command) {
    const game::LoadRefusal refusal = CheckLoadCommand(command);
    if (refusal == game::LoadRefusal::None) return {};
    const std::string userFolder = m_services.userFolder ? m_services.userFolder() : std::string();
    return game::LoadRefusalText(refusal, game::LoadCommandPath(command), userFolder);
}

HWND AppClass::GetWindowHandle() { return m_window ? m_window->GetHWND() : nullptr; }

IQMusicMng* AppClass::GetMusicMng() { return QLibIfSingleton<IQMusicMng>::Get(IID_IQMusicMng); }
