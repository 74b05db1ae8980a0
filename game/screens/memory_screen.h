// The gallery screen: the event pictures and scenes the player has seen, to look at
// and to replay. Its screen is built by Build (mode 0: the gallery), shown by Run
// until the user leaves it, and taken down by TearDown.
#pragma once
#include <list>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/result.h"
#include "game/pt_button.h"
#include "sprite/sprite.h"

class AVGMemoryScreen : public QLibObject {
public:
    AVGMemoryScreen() = default;
    ~AVGMemoryScreen() override;

    // Builds the screen; QLIB_E_FAIL until the gallery exists.
    virtual HRESULT Build(int32_t mode);
    // Shows the screen until the user leaves it; returns at once without a screen.
    virtual HRESULT Run();
    virtual void TearDown();

protected:
    ref_ptr<QLibSprite> m_base;
    ref_ptr<QLibSprite> m_pageBase;
    std::list<ref_ptr<QLibSprite>> m_pages;
    ref_ptr<AVGPtButton> m_pageButton;
    std::list<ref_ptr<QLibSprite>> m_thumbnails;
    std::list<ref_ptr<QLibSprite>> m_frames;
    std::list<ref_ptr<AVGPtButton>> m_buttons;
    std::list<ref_ptr<QLibSprite>> m_marks;
    ref_ptr<AVGPtButton> m_backButton;
};
