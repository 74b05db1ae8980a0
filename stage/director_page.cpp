// Page play and page check. (Placeholder bodies until page play is built.)
#include "stage/director.h"

struct QLibScDirector::PageState {};

void QLibScDirector::PageStateDeleter::operator()(PageState* state) const { delete state; }

QLibScDirector::PageState& QLibScDirector::Page() {
    if (!m_pageState) m_pageState.reset(new PageState);
    return *m_pageState;
}

QLIB_SC_SEQ_RESULT QLibScDirector::PlayPage() { return QLIB_SC_SEQ_CONTINUE; }
HRESULT QLibScDirector::CheckPage(IQScPlayer*, IQCDBNode*, void*) { return QLIB_S_OK; }
