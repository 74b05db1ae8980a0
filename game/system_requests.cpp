#include "game/system_requests.h"

#include "core/callback.h"
#include "core/ref_ptr.h"
#include "scenario/scenario_player.h"

namespace game {

namespace {

using Handler = QLIB_SC_SEQ_RESULT (*)(const char*, const char*, IQScPlayer*);

struct NamedHandler {
    const char* name;
    Handler handler;
};

constexpr NamedHandler kHandlers[] = {
    {"return", &OnReturnRequest},       {"save", &OnSaveRequest},         {"load", &OnLoadRequest},
    {"config", &OnConfigRequest},       {"volume", &OnVolumeRequest},     {"saveconfig", &OnSaveConfigRequest},
    {"qsave", &OnQuickSaveRequest},     {"qload", &OnQuickLoadRequest},   {"qloadex", &OnQuickLoadFileRequest},
    {"loadabort", &OnLoadAbortRequest}, {"loadfile", &OnLoadFileRequest}, {"backlastauto", &OnBackLastAutoRequest},
};

SystemRequestEnv& Env() {
    static SystemRequestEnv env;
    return env;
}

}  // namespace

void SetSystemRequestEnv(SystemRequestEnv env) { Env() = std::move(env); }

void RegisterSystemRequests(IQScPlayer* player) {
    if (!player) return;
    for (const NamedHandler& h : kHandlers) {
        ref_ptr<QLibScRequestHandler> proc(
            new QLibClassCallBackProc_gr3<QLIB_SC_SEQ_RESULT, const char*, const char*, IQScPlayer*>(h.handler));
        player->RegisterRequest(h.name, proc.Get());
    }
}

void UnregisterSystemRequests(IQScPlayer* player) {
    if (!player) return;
    for (const NamedHandler& h : kHandlers) player->RegisterRequest(h.name, nullptr);
}

QLIB_SC_SEQ_RESULT OnReturnRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_EXIT; }
QLIB_SC_SEQ_RESULT OnSaveRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnLoadRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnConfigRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnVolumeRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnSaveConfigRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnQuickSaveRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnQuickLoadRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnQuickLoadFileRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnLoadAbortRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnLoadFileRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT OnBackLastAutoRequest(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }

std::string QuickSavePath(const std::string&, int32_t) { return {}; }
bool IsSaveFileRequestPath(const std::string&, const std::string&) { return false; }

}  // namespace game
