#include "game/avg_director.h"

#include "game/choice_window.h"
#include "game/text_window.h"

namespace {
AvgDirector::SystemMenuHook& SystemMenuHookSlot() {
    static AvgDirector::SystemMenuHook hook;
    return hook;
}
AvgDirector::CloseHook& CloseHookSlot() {
    static AvgDirector::CloseHook hook;
    return hook;
}
}  // namespace

const char* const AvgDirector::kGameRequestNames[14] = {
    "system", "save",   "load",  "config",    "volume",    "saveconfig",   "return",
    "qsave",  "qload", "qloadex", "loadabort", "loadfile", "backlastauto", "repvoc"};

void AvgDirector::SetSystemMenuHook(SystemMenuHook hook) { SystemMenuHookSlot() = std::move(hook); }
void AvgDirector::SetCloseHook(CloseHook hook) { CloseHookSlot() = std::move(hook); }

AvgDirector::AvgDirector() = default;

AvgDirector::~AvgDirector() {
    UnregisterGameRequests();
    if (m_historyJob && m_historyJob->IsAttached()) m_historyJob->Close();
    m_historyJob.Release();
    m_avgMenuWindow.Release();
    m_avgTextWindow.Release();
}

HRESULT AvgDirector::Start(IQScPlayer* player) { return QLibScDirector::Start(player); }
HRESULT AvgDirector::End() {
    UnregisterGameRequests();
    return QLibScDirector::End();
}
HRESULT AvgDirector::OnSaveInfo(IQCDBNode* info) { return QLibScDirector::OnSaveInfo(info); }
HRESULT AvgDirector::OnEnterLabel(const char* label) { return QLibScDirector::OnEnterLabel(label); }
QLIB_SC_SEQ_RESULT AvgDirector::ShowMenu(IQCDBNode* menu) { return QLibScDirector::ShowMenu(menu); }
HRESULT AvgDirector::ExecSequence(IQCDBNode* command, bool checkOnly) {
    return QLibScDirector::ExecSequence(command, checkOnly);
}
HRESULT AvgDirector::ShowHistory(IQCDBNode* backlog, int32_t mode) { return QLibScDirector::ShowHistory(backlog, mode); }
void AvgDirector::OnConfigChanged() { QLibScDirector::OnConfigChanged(); }
HRESULT AvgDirector::OnOpen() { return QLibScDirector::OnOpen(); }
HRESULT AvgDirector::OnClose() { return QLibScDirector::OnClose(); }
QLIB_SC_SEQ_RESULT AvgDirector::OnAutoPlayBegin(const char* name, const char* param, IQScPlayer* player) {
    return QLibScDirector::OnAutoPlayBegin(name, param, player);
}
QLIB_SC_SEQ_RESULT AvgDirector::OnAutoPlayEnd(const char* name, const char* param, IQScPlayer* player) {
    return QLibScDirector::OnAutoPlayEnd(name, param, player);
}
QLIB_SC_SEQ_RESULT AvgDirector::OnSystemCommand(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT AvgDirector::OnRepeatVoice(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
void AvgDirector::ClearHistory() {}
void AvgDirector::SetTitle(const char*) {}
void AvgDirector::RegisterGameRequests(IQScPlayer*) {}
void AvgDirector::UnregisterGameRequests() { m_gameRequestPlayer.Release(); }

bool ParseRepeatVoiceParam(const char*, RepeatVoiceParam*) { return false; }
bool EqualsIgnoreAsciiCase(const char*, const char*) { return false; }
