// AVG_NameWindow: the name plate above the text window, a frame picture with the
// speaker's name on it. A script window whose effects animate it: "open" fades the
// frame in to the stored opacity and the name to 255 over 400 ms, "close" fades both
// out over 100 ms and hides them; both ramps are linear. The open flag changes in an
// effect's first frame, so an OpenPlate followed by a ClosePlate before the next frame opens the
// plate. The text window owns the plate and drives it. Main thread only.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/script_window.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"

class AVG_NameWindow : public QLibScWindow {
public:
    AVG_NameWindow();
    ~AVG_NameWindow() override;

    // The frame sprite shows frame `frame` of the picture (none: nothing drawn); the
    // plate takes its size, and frame and name are clipped to the plate.
    void SetFramePicture(IQBg* picture, int32_t frame);
    // Adds the name sprite as a child over the frame; the effects place it at (x, y).
    void SetNameSprite(const ref_ptr<QLibTextSprite>& sprite, int32_t x, int32_t y);
    // Starts "open" unless the plate is open (a running effect is ended first).
    void OpenPlate();
    // Starts "close" when the plate is open. (Close() stays the job's own: it takes the
    // plate out of the job tree.)
    void ClosePlate();
    bool IsOpen() const { return m_open; }
    // Reaches the frame sprite only; the plate and the name keep theirs.
    void SetVisible(uint8_t visible) override;
    // Stores the frame's opacity, applied by the effects and by idle frames while open.
    void SetAlpha(uint8_t alpha) override;
    uint8_t GetOpacity() const { return m_opacity; }

    void OnEffect(int32_t elapsed) override;

    QLibSpriteBg* GetFrameSprite() { return m_frame.Get(); }
    QLibTextSprite* GetNameSprite() { return m_name.Get(); }

private:
    void ClipToPlate();

    bool m_open = false;
    ref_ptr<QLibSpriteBg> m_frame;
    ref_ptr<QLibTextSprite> m_name;
    int32_t m_nameX = 0, m_nameY = 0;
    uint8_t m_opacity = 255;
};
