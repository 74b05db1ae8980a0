// Effect lines, continual effects and the effect parameters. (Placeholder bodies until
// the effects are built.)
#include "stage/director.h"

struct QLibScDirector::EffectState {};

void QLibScDirector::EffectStateDeleter::operator()(EffectState* state) const { delete state; }

QLibScDirector::EffectState& QLibScDirector::Effects() {
    if (!m_effectState) m_effectState.reset(new EffectState);
    return *m_effectState;
}

void QLibScDirector::ExecEffectLine(IQCDBNode*, IQCDBNode*, bool) {}
void QLibScDirector::RunContinualEffects(IQCDBNode*) {}
void QLibScDirector::CreateEffect(IQCDBNode*) {}
