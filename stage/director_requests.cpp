// The request handlers and the director's per-frame job.
#include "stage/director.h"

QLIB_SC_SEQ_RESULT QLibScDirector::OnWinHide(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT QLibScDirector::OnQuit(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_EXIT; }
QLIB_SC_SEQ_RESULT QLibScDirector::OnSkipToMenu(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT QLibScDirector::OnAutoPlayBegin(const char*, const char*, IQScPlayer*) {
    return QLIB_SC_SEQ_CONTINUE;
}
QLIB_SC_SEQ_RESULT QLibScDirector::OnAutoPlayEnd(const char*, const char*, IQScPlayer*) {
    return QLIB_SC_SEQ_CONTINUE;
}
QLIB_SC_SEQ_RESULT QLibScDirector::OnAutoPlay(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT QLibScDirector::OnHistory(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }
QLIB_SC_SEQ_RESULT QLibScDirector::OnMute(const char*, const char*, IQScPlayer*) { return QLIB_SC_SEQ_CONTINUE; }

QLibScDirector::ManagerJob::ManagerJob(QLibScDirector* director) : m_director(director) {
    m_duck.Start(0, 0);
    m_wheel.Start(0, 0);
}

void QLibScDirector::ManagerJob::Update() {}
void QLibScDirector::ManagerJob::ServeSkipToMenu(IQScPlayer*) {}
void QLibScDirector::ManagerJob::ServeShortcuts(IQScPlayer*) {}
void QLibScDirector::ManagerJob::ServeMusicDuck(IQScPlayer*) {}
