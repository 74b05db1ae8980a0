// QLibPlainDirector: the engine's director with its plain text and choice windows
// (stage/plain_windows.h), for programs and checks that have no game windows. Open
// makes the windows for the given screen size; Close drops them.
#pragma once
#include <cstdint>

#include "stage/director.h"
#include "stage/plain_windows.h"

class QLibPlainDirector : public QLibScDirector {
public:
    QLibPlainDirector(int32_t screenWidth, int32_t screenHeight);

    // The stand manager spreads the stands across this director's screen width.
    HRESULT Start(IQScPlayer* player) override;
    HRESULT OnOpen() override;
    HRESULT OnClose() override;
    // Registers the plain windows' font settings again.
    void SetupFonts() override;

    QLibPlainTextWindow* GetPlainTextWindow() { return m_text; }
    QLibPlainMenuWindow* GetPlainMenuWindow() { return m_menu; }

protected:
    // The history screen writes with the plain text window's font.
    ref_ptr<HisotryTextJob> NewHistoryJob(IQCDBNode* history) override;

private:
    int32_t m_width, m_height;
    QLibPlainTextWindow* m_text = nullptr;  // held by the director's window fields
    QLibPlainMenuWindow* m_menu = nullptr;
};
