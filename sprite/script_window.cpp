/*
 * Runs one named effect at a time for a window: StartEffect sets the name, Update times it and
 * passes the time to OnEffect, and ClearEffect ends it.
 */
#include "sprite/script_window.h"

#include "core/diagnostics.h"

QLibScWindow::QLibScWindow() { SetFlags(JobFlags::Sprite | JobFlags::UI | JobFlags::MouseBlock); }

QLibScWindow::~QLibScWindow() = default;

HRESULT QLibScWindow::StartEffect(const char* name) {
    if (IsEffectRunning()) QLibErrorChannel().Printf("%s", "エフェクトの終了を待つ必要があります");
    // The name doubles as the running flag, so a null or empty name leaves no effect running.
    m_effectName = name ? name : "";
    m_done = false;
    return QLIB_S_OK;
}

const std::string& QLibScWindow::GetEffectName() { return m_effectName; }

bool QLibScWindow::IsEffectRunning() { return !m_effectName.empty(); }

void QLibScWindow::SetEffectDone(uint32_t) { m_done = true; }

// Without an override, an effect lasts until the next Update.
void QLibScWindow::OnEffect(int32_t) { ClearEffect(); }

void QLibScWindow::ClearEffect() {
    m_done = false;
    m_effectName.clear();
    m_effectClock.Start(0, 0);
}

void QLibScWindow::Update() {
    QLibUISprite::Update();
    if (IsEffectRunning()) {
        // Timed from the effect's first frame, not from StartEffect.
        if (m_effectClock.GetPhase() == 0) m_effectClock.Start(0, 1);
    } else {
        m_effectClock.Start(0, 0);
    }
    OnEffect(m_effectClock.GetTime());
}
