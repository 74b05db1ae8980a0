/*
 * Supplies the base director with plain text and choice windows and fits the stands, fonts and
 * history screen to the screen size given at construction. OnOpen creates and installs the
 * windows, and OnClose takes them out again before the base class closes.
 */
#include "stage/plain_director.h"

#include "stage/stand_mng.h"

#include "stage/history_screen.h"

QLibPlainDirector::QLibPlainDirector(int32_t screenWidth, int32_t screenHeight)
    : m_width(screenWidth), m_height(screenHeight) {}

HRESULT QLibPlainDirector::Start(IQScPlayer* player) {
    const HRESULT hr = QLibScDirector::Start(player);
    if (QLibStandMng* stands = GetStandMng()) stands->SetArrangeWidth(m_width);
    return hr;
}

HRESULT QLibPlainDirector::OnOpen() {
    QLibScDirector::OnOpen();
    ref_ptr<QLibPlainTextWindow> text(new QLibPlainTextWindow(m_width, m_height));
    text->SetPlayer(GetPlayer());
    ref_ptr<QLibPlainMenuWindow> menu(new QLibPlainMenuWindow(m_width, m_height));
    // These are plain pointers without a reference of their own, valid only while the windows stay
    // installed, so OnClose resets them together with the window fields.
    m_text = text.Get();
    m_menu = menu.Get();
    SetTextWindow(text.Get());
    SetMenuWindow(menu.Get());
    return QLIB_S_OK;
}

HRESULT QLibPlainDirector::OnClose() {
    SetTextWindow(nullptr);
    SetMenuWindow(nullptr);
    m_text = nullptr;
    m_menu = nullptr;
    return QLibScDirector::OnClose();
}

void QLibPlainDirector::SetupFonts() { RegisterPlainWindowFonts(m_height); }

ref_ptr<HisotryTextJob> QLibPlainDirector::NewHistoryJob(IQCDBNode* history) {
    const FontDesc font = PlainWindowFontDesc(PlainWindowFont::kText, m_height);
    return ref_ptr<HisotryTextJob>(new HisotryTextJob(GetPlayer(), history, &font));
}
