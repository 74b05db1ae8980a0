#include "game/screens/memory_screen.h"

// The members go in reverse order of their declaration.
AVGMemoryScreen::~AVGMemoryScreen() = default;

HRESULT AVGMemoryScreen::Build(int32_t) { return QLIB_E_FAIL; }

HRESULT AVGMemoryScreen::Run() { return QLIB_S_OK; }

void AVGMemoryScreen::TearDown() {
    m_backButton = nullptr;
    m_marks.clear();
    m_buttons.clear();
    m_frames.clear();
    m_thumbnails.clear();
    m_pageButton = nullptr;
    m_pages.clear();
    m_pageBase = nullptr;
    m_base = nullptr;
}
