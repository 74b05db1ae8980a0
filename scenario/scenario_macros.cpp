// Macros, event replays and the pending load.
#include "core/string_util.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"

// Holds one stream for a load that is still to happen, and runs script labels as nested runs on
// top of whatever the player is doing. CallMacro and RunEvent first open a NestedRunScope, then
// jump with GoEx, and set up their own state only when the jump succeeds. If the player had no
// director before the call, the one passed in is started before the loop and ended after it. The
// scope's destructor then puts the player's state back.
bool QLibScenario::HasPendingLoad() { return bool(m_pendingLoad); }

HRESULT QLibScenario::SetPendingLoad(IQStream* stream) {
    m_pendingLoad.Reset();
    if (stream) m_pendingLoad.Reset(stream);
    return QLIB_S_OK;
}

HRESULT QLibScenario::GetPendingLoad(IQStream** out) {
    if (!m_pendingLoad || !out) return QLIB_E_FAIL;
    // This reference belongs to the caller. The player keeps its own, so the stream stays pending
    // until it is cleared or replaced.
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
    // The items are emptied, not removed: ExpandDefines still finds them in the local tree, so an
    // argument not passed expands to nothing.
    for (int n = 1; n <= 9; ++n) local->CreateString(QLibFormatString("define/arg%d", n).c_str())->Set("");
}
}  // namespace

// The state a nested run changes, put back on every way out, also when a quit
// raised by a frame step unwinds through the run: the director, the frame stack,
// the run depth, the checkpoint switch and, for an event replay, "%memory%" (which
// would otherwise reach the global save at Close).
class QLibScenario::NestedRunScope {
public:
    NestedRunScope(QLibScenario& player, IQScDirector* director)
        : m_player(player), m_kept(player.m_director), m_checkpoints(player.m_checkpointsEnabled) {
        if (director) m_player.m_director.Reset(director);
        m_player.PushFrameStack();
    }
    ~NestedRunScope() {
        if (m_clearArguments) ClearMacroArguments(m_player.m_local.Get());
        if (m_memorySet) m_player.SetVariable("%memory%", 0);
        m_player.m_checkpointsEnabled = m_checkpoints;
        // m_depth counts the raises not yet lowered: 1 when a run unwinds out of RunEvent's loop,
        // 0 when that loop returned normally.
        m_player.m_runDepth -= m_depth;
        m_player.PopFrameStack();
        m_player.m_director = m_kept;
    }
    NestedRunScope(const NestedRunScope&) = delete;
    NestedRunScope& operator=(const NestedRunScope&) = delete;

    void RaiseDepth() {
        ++m_player.m_runDepth;
        ++m_depth;
    }
    void LowerDepth() {
        --m_player.m_runDepth;
        --m_depth;
    }
    void ClearArgumentsOnExit() { m_clearArguments = true; }
    void SetMemory(int32_t value) {
        m_memorySet = true;
        m_player.SetVariable("%memory%", value);
    }

private:
    QLibScenario& m_player;
    ref_ptr<IQScDirector> m_kept;
    bool m_checkpoints;
    int32_t m_depth = 0;
    bool m_clearArguments = false;
    bool m_memorySet = false;
};

HRESULT QLibScenario::CallMacro(IQScDirector* director, const char* label, const char* arg1, const char* arg2,
                                const char* arg3, const char* arg4, const char* arg5, const char* arg6,
                                const char* arg7, const char* arg8, const char* arg9) {
    // Must be read before the scope is built, because the scope may install the new director.
    const bool hadDirector = bool(m_director);
    NestedRunScope scope(*this, director);
    scope.RaiseDepth();
    if (QLibSucceeded(GoEx(label))) {
        // Clearing before filling keeps an outer macro's arguments from showing through. They are
        // not saved: after a nested macro returns, the outer one reads its arguments as empty.
        ClearMacroArguments(m_local.Get());
        scope.ClearArgumentsOnExit();
        const char* args[9] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
        if (m_local)
            for (int n = 0; n < 9; ++n)
                if (args[n]) m_local->CreateString(QLibFormatString("define/arg%d", n + 1).c_str())->Set(args[n]);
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
    }
    return QLIB_S_OK;
}

HRESULT QLibScenario::RunEvent(IQScDirector* director, const char* label, bool flag) {
    const bool hadDirector = bool(m_director);
    NestedRunScope scope(*this, director);
    if (QLibSucceeded(GoEx(label))) {
        m_checkpointsEnabled = false;
        scope.SetMemory(flag ? 1 : 2);
        if (!hadDirector && m_director) {
            m_director->Start(this);
            StepFrame();
        }
        // The raised depth covers the loop alone, so the frame steps around it run at the outer
        // depth, unlike in CallMacro.
        scope.RaiseDepth();
        RunScenarioLoop();
        scope.LowerDepth();
        if (!hadDirector && m_director) {
            StepFrame();
            m_director->End();
        }
    }
    return QLIB_S_OK;
}
