/*
 * Fades the plate in and out through two named effects, which OnEffect interprets frame by frame.
 * OpenPlate and ClosePlate merely start an effect; OnEffect changes m_open, computes both fades
 * and ends the effect by clearing it. With no effect running, OnEffect keeps applying the stored
 * opacity while the plate is open. The picture and name setters resize the plate first and then
 * renew the clipping.
 */
#include "game/name_plate.h"

#include "sprite/sprite_factories.h"
#include "stage/ease.h"

namespace {
constexpr int32_t kOpenTime = 400;
constexpr int32_t kCloseTime = 100;
}  // namespace

AVG_NameWindow::AVG_NameWindow() {
    // Creation can yield nothing, so the frame is tested wherever it is used.
    m_frame = CreateSpriteBg();
    if (m_frame) AddChild(m_frame.Get(), 0);
}

AVG_NameWindow::~AVG_NameWindow() = default;

void AVG_NameWindow::SetFramePicture(IQBg* picture, int32_t frame) {
    if (!m_frame) return;
    if (picture) {
        m_frame->SetBg(picture);
        m_frame->SetFrame(frame);
    }
    SetSizePair(m_frame->GetSize());
    // Has to follow SetSizePair, since the clip is computed from the plate's size.
    ClipToPlate();
}

void AVG_NameWindow::SetNameSprite(const ref_ptr<QLibTextSprite>& sprite, int32_t x, int32_t y) {
    if (!sprite) return;
    AddChild(sprite.Get(), 0);
    m_name = sprite;
    m_nameX = x;
    m_nameY = y;
    if (m_frame) SetSizePair(m_frame->GetSize());
    ClipToPlate();
}

// Frame and name are cut at the plate's edges. A plate without a picture has no size;
// its name is then left uncut rather than cut away entirely.
void AVG_NameWindow::ClipToPlate() {
    int32_t width = 0, height = 0;
    QLibSprite::GetSize(&width, &height);
    const RECT clip{0, 0, width, height};
    const RECT* rect = (width > 0 && height > 0) ? &clip : nullptr;
    if (m_frame) m_frame->SetClipRect(rect);
    if (m_name) m_name->SetClipRect(rect);
}

void AVG_NameWindow::OpenPlate() {
    if (m_open) return;
    ClearEffect();
    StartEffect("open");
}

void AVG_NameWindow::ClosePlate() {
    if (!m_open) return;
    ClearEffect();
    StartEffect("close");
}

// Hiding lasts for a closed plate; while it is open, the next OnEffect shows the frame again.
void AVG_NameWindow::SetVisible(uint8_t visible) {
    if (m_frame) m_frame->SetVisible(visible);
}

void AVG_NameWindow::SetAlpha(uint8_t alpha) { m_opacity = alpha; }

void AVG_NameWindow::OnEffect(int32_t elapsed) {
    const std::string& effect = GetEffectName();
    if (effect.empty()) {
        // SetAlpha merely stores its value, so a change made between effects reaches the frame
        // here.
        if (m_open && m_frame) {
            m_frame->SetVisible(1);
            m_frame->SetAlpha(m_opacity);
        }
        return;
    }
    if (effect == "open") {
        // Set from the first frame on, so an OpenPlate during the fade returns early instead of
        // restarting it.
        m_open = true;
        const bool running = elapsed <= kOpenTime && !IsEffectDone();
        if (m_frame) {
            m_frame->SetVisible(1);
            m_frame->SetPosition(0, 0, 0);
            // With opacity 200 the ramp gives 50 at 100 ms. Once the time is over, the exact end
            // value is set before the effect is cleared.
            m_frame->SetAlpha(running ? uint8_t(Ease(0, kOpenTime, elapsed, 0, m_opacity)) : m_opacity);
        }
        if (m_name) {
            m_name->SetPosition(m_nameX, m_nameY, 0);
            m_name->SetAlpha(running ? uint8_t(Ease(0, kOpenTime, elapsed, 0, 255)) : 255);
            m_name->SetVisible(1);
        }
        if (!running) ClearEffect();
        return;
    }
    if (effect == "close") {
        m_open = false;
        if (elapsed <= kCloseTime && !IsEffectDone()) {
            if (m_frame) {
                m_frame->SetVisible(1);
                m_frame->SetPosition(0, 0, 0);
                m_frame->SetAlpha(uint8_t(Ease(0, kCloseTime, elapsed, m_opacity, 0)));
            }
            if (m_name) {
                m_name->SetVisible(1);
                m_name->SetAlpha(uint8_t(Ease(0, kCloseTime, elapsed, 255, 0)));
                m_name->SetPosition(m_nameX, m_nameY, 0);
            }
            return;
        }
        if (m_frame) {
            m_frame->SetVisible(0);
            m_frame->SetAlpha(0);
        }
        if (m_name) m_name->SetVisible(0);
        ClearEffect();
        return;
    }
    // An effect with another name is dropped, which returns the plate to idle.
    ClearEffect();
}
