// The choice menu: the choice window on the stage above the text window while the
// user chooses, with its opening and closing effects; requests are served meanwhile.
#include "core/exception.h"
#include "stage/director.h"
#include "stage/transition.h"

namespace {

// Steps frames while the window's effect runs.
void WaitForEffect(QLibScWindow* window) {
    while (window->IsEffectRunning()) WaitFrame();
}

}  // namespace

QLIB_SC_SEQ_RESULT QLibScDirector::ShowMenu(IQCDBNode* menu) {
    QLIB_SC_SEQ_RESULT result = QLIB_SC_SEQ_CONTINUE;
    ref_ptr<QLibScMenuWindow> window = m_menuWindow;
    // Without a window, a stage or frames to step nobody could ever choose: the menu is
    // reported and left unanswered instead of waiting for ever.
    if (!window || !m_stage || !HasCurrentApp()) {
        ReportError("%s", window ? "選択肢を表示できません" : "選択肢ウインドウがありません");
        return result;
    }
    window->Setup(menu);
    m_stage->AddChild(window.Get(), 110);
    try {
        window->StartEffect("open");
        WaitForEffect(window.Get());
        while (!window->IsDecided()) {
            const QLIB_SC_SEQ_RESULT r = m_player ? m_player->DispatchRequest() : QLIB_SC_SEQ_CONTINUE;
            if (r == QLIB_SC_SEQ_EXIT) {
                result = QLIB_SC_SEQ_EXIT;
                break;
            }
            WaitFrame();
        }
        if (m_player) m_player->MakeThumbnailQuiet();
        window->StartEffect("close");
        WaitForEffect(window.Get());
        window->Close();
    } catch (...) {
        // The window leaves the stage before the exception (a quit, typically) goes on;
        // the frame that removes it may itself end in the same quit.
        window->Close();
        try {
            WaitFrame();
        } catch (...) {}
        throw;
    }
    WaitFrame();
    return result;
}
