// Macros, event replays and the pending load.
#include "core/string_util.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"

bool QLibScenario::HasPendingLoad() { return bool(m_pendingLoad); }

HRESULT QLibScenario::SetPendingLoad(IQStream* stream) {
    m_pendingLoad.Reset();
    if (stream) m_pendingLoad.Reset(stream);
    return QLIB_S_OK;
}

HRESULT QLibScenario::GetPendingLoad(IQStream** out) {
    if (!m_pendingLoad || !out) return QLIB_E_FAIL;
    m_pendingLoad->AddRef();
    *out = m_pendingLoad.Get();
    return QLIB_S_OK;
}

HRESULT QLibScenario::ClearPendingLoad() {
    m_pendingLoad.Reset();
    return QLIB_S_OK;
}

namespace {
void ClearMacroArguments(IQCDBNode* local) {
    if (!local) return;
    for (int n = 1; n <= 9; ++n) local->CreateString(QLibFormatString("define/arg%d", n).c_str())->Set("");
}
}  // namespace

HRESULT QLibScenario::CallMacro(IQScDirector* director, const char* label, const char* arg1, const char* arg2,
                                const char* arg3, const char* arg4, const char* arg5, const char* arg6,
                                const char* arg7, const char* arg8, const char* arg9) {
    bool hadDirector = bool(m_director);
    ref_ptr<IQScDirector> kept = m_director;
    if (director) m_director.Reset(director);
    PushFrameStack();
    ++m_runDepth;
    if (QLibSucceeded(GoEx(label))) {
        ClearMacroArguments(m_local.Get());
        const char* args[9] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
        if (m_local)
            for (int n = 0; n < 9; ++n)
                if (args[n]) m_local->CreateString(QLibFormatString("define/arg%d", n + 1).c_str())->Set(args[n]);
        bool checkpoints = m_checkpointsEnabled;
        m_checkpointsEnabled = false;
        if (!hadDirector && m_director) {
            m_director->Start(this);
            StepFrame();
        }
        RunScenarioLoop();
        if (!hadDirector && m_director) {
            StepFrame();
            m_director->End();
        }
        m_checkpointsEnabled = checkpoints;
        ClearMacroArguments(m_local.Get());
    }
    PopFrameStack();
    --m_runDepth;
    m_director = kept;
    return QLIB_S_OK;
}

HRESULT QLibScenario::RunEvent(IQScDirector* director, const char* label, bool flag) {
    bool hadDirector = bool(m_director);
    ref_ptr<IQScDirector> kept = m_director;
    if (director) m_director.Reset(director);
    PushFrameStack();
    if (QLibSucceeded(GoEx(label))) {
        bool checkpoints = m_checkpointsEnabled;
        m_checkpointsEnabled = false;
        SetVariable("%memory%", flag ? 1 : 2);
        if (!hadDirector && m_director) {
            m_director->Start(this);
            StepFrame();
        }
        ++m_runDepth;
        RunScenarioLoop();
        --m_runDepth;
        if (!hadDirector && m_director) {
            StepFrame();
            m_director->End();
        }
        SetVariable("%memory%", 0);
        m_checkpointsEnabled = checkpoints;
    }
    PopFrameStack();
    m_director = kept;
    return QLIB_S_OK;
}
