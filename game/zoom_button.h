// Two further buttons of the game.
//
// AVGZoomButton is the parts button made resizable: at the size of one frame it shows
// the parts picture's frames directly; at any other size it builds one picture per
// pattern frame (at most six) by keeping the frame's borders outside "%zoom" and
// stretching or repeating the rest. The "%zoom" option says which: "<edges>" or
// "<edges>,<middle>", each "true" to stretch and any other word to repeat (an empty
// option stretches both). With a "%tile" layer the built pictures are whole tiles
// large (the button's own size, its hit area, stays as given). A "%tile" or "%zoom"
// rectangle that cannot be used (no width or height, or borders wider than the frame)
// is treated as absent or cut to the frame.
//
// AVGBgButton is drawn from up to six separate pictures, one per state, each shown by
// a picture sprite of its own; missing looks fall back as the parts button's do.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "image/bg.h"
#include "sprite/button.h"
#include "sprite/sprite_bg.h"

// The stretch flags of a "%zoom" option for the zoom button.
struct ZoomButtonOption {
    bool edges = true;
    bool middle = true;
};
ZoomButtonOption ParseZoomButtonOption(const char* option);

class AVGZoomButton : public AVGPtButton {
public:
    AVGZoomButton(IQBg* picture, uint32_t type = ButtonType::Push, bool actOnRelease = true);
    ~AVGZoomButton() override;

    // Nothing for no picture; otherwise the looks, the base and overlay sprites and the
    // frame size from the picture.
    void SetZoomParts(IQBg* picture);
    // The button's own size; the frame pictures are rebuilt unless it is the frame size.
    void SetSize(int32_t width, int32_t height) override;
    void SetSizePair(const int32_t* widthHeight) override;
    void OnUpdate() override;
    // Replaces frame picture index (0 .. 5); false for any other index.
    bool SetStateImage(int32_t index, IQBg* picture);

    bool IsZoomed() const { return m_zoomed; }
    IQBg* GetFramePicture(int32_t index) const { return index >= 0 && index < 6 ? m_frames[index].Get() : nullptr; }
    const StatePart& GetCurrentLook() const { return m_look; }
    // The picture given at construction (its frames are the unstretched looks).
    ref_ptr<IQBg> GetPartsPicture() const { return m_picture; }

protected:
    // For buttons that make their frame pictures themselves (through SetStateImage):
    // on draws those pictures, off the parts picture's own frames.
    void SetZoomed(bool zoomed) { m_zoomed = zoomed; }

private:
    void ShowFrame(QLibSpriteBg* sprite, int32_t frame);

    bool m_zoomed = false;
    StatePart m_look;
    ref_ptr<IQBg> m_picture;
    ref_ptr<IQBg> m_frames[6];
};

class AVGBgButton : public QLibUIButton {
public:
    // pictures in state order (off, on, off focus, on focus, off disable, on disable);
    // the off picture is required, the others may be null.
    AVGBgButton(IQBg* const pictures[6], uint32_t type = ButtonType::Push, bool actOnRelease = true);
    ~AVGBgButton() override;

    virtual int32_t GetStateIndex(uint32_t status) { return PtStateIndex(status); }
    // Shows that state's sprite and hides the others; nothing for an index above 5.
    virtual void ShowState(int32_t index);
    void OnUpdate() override { ShowState(GetStateIndex(GetStatus())); }

    QLibSpriteBg* GetStateSprite(int32_t index) { return index >= 0 && index < 6 ? m_sprites[index].Get() : nullptr; }

private:
    ref_ptr<QLibSpriteBg> m_sprites[6];
};
