/*
 * Carries out those steps of the flow that need more than a plain call into AppClass. Questions,
 * messages and errors go straight to the shared widgets and the error channel. The gallery is
 * given callbacks into this host, so its directors and menu bar states come from the same
 * NewDirector and SetMenuState that the flow uses.
 */
#include "game/shell/app_flow_host.h"

#include "core/diagnostics.h"
#include "game/avg_director.h"
#include "game/common_msg_box.h"
#include "game/common_yes_no.h"
#include "game/game_services.h"
#include "game/save_scan.h"
#include "game/screens/memory_screen.h"
#include "game/shell/menubar.h"
#include "storage/stream_mng.h"

namespace {

constexpr int32_t kMessageCloseMs = 3000;
constexpr int32_t kMessagePriority = 300;

}  // namespace

bool AppFlowHost::AskYesNo(const char* question) { return ::AskYesNo(question, 0, kQuestionPriority, nullptr); }

ref_ptr<IQScDirector> AppFlowHost::NewDirector() {
    return ref_ptr<IQScDirector>(new AvgDirector(m_app->GetServices()));
}

void AppFlowHost::SetMenuState(int32_t state) {
    // Without a menu bar the state is dropped, not kept for later.
    if (AVGMenubar* menubar = GetGameMenubar()) menubar->SetState(state);
}

// A save is read as it stands at its path: a link is never followed.
ref_ptr<IQStream> AppFlowHost::OpenSave(const char* path) {
    ref_ptr<QLibFileStream> file = OpenSaveFile(path ? path : "");
    return file ? ref_ptr<IQStream>(file.Get()) : ref_ptr<IQStream>();
}

void AppFlowHost::ShowMessage(const char* text) { ShowMessageBox(text, 0, kMessageCloseMs, kMessagePriority); }

void AppFlowHost::ReportError(const char* text) { QLibErrorChannel().Printf("%s", text); }

void AppFlowHost::ReportLoggedError(const char* text) { QLibErrorChannel().ShowLogged(text); }

bool AppFlowHost::RunGallery() {
    AVGMemoryScreen gallery;
    // Both callbacks capture this host; the gallery is a local and ends before the host can.
    gallery.SetDirectorFactory([this] { return NewDirector(); });
    gallery.SetMenuStateHandler([this](int32_t state) { SetMenuState(state); });
    // A failed build returns before Run and TearDown.
    if (QLibFailed(gallery.Build(0))) return false;
    gallery.Run();
    gallery.TearDown();
    return true;
}

bool AppFlowHost::RunLoadScreen(std::string* path) {
    return game::OpenSaveLoadScreen(m_app->GetServices(), game::SaveLoadMode::Load, path);
}
