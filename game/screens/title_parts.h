// The sprites of the title screen.
//
// TitleParts shows one picture and fades it in after a delay: StartFadeIn(duration,
// delay) starts its fade counter at -delay; the picture stays hidden while the time is
// negative, then its opacity rises linearly to 255 over the duration. Every frame the
// draw state (visibility, position, opacity, scale, rotation) is rebuilt from the base
// position and the counter, then handed to the picture sprite.
//
// TitleButtonManager is a TitleParts without a picture that owns the title's buttons,
// one per "%parts" layer of the button sheet (at most three): the start button (index
// 0), the gallery button (index 1) and the load button (index 2). Starting its fade-in
// starts the buttons' appearance once the delay has run out, staggered by the fade
// duration over the buttons from the top down; it places button i at (x + dx * i,
// y + dy * i) unless a place of its own was given.
//
// AvgTitleButton is a push button (acting on press) drawn from one "%parts" rectangle
// of the title's button sheet: frame 0 when off and unfocused, frame 1 otherwise. When
// it appears it fades in over 800 ms while it shrinks from twice its size to its size
// (quadratic ease-out) about its centre. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/button.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

// Phases of a TitleParts fade counter.
namespace TitleFadePhase {
enum : int32_t { Hidden = 0, FadingIn = 1, Shown = 2 };
}
// Phases of a title button's appear counter.
namespace TitleButtonPhase {
enum : int32_t { Appearing = 0, Shown = 1, Hidden = 2 };
}

class TitleParts : public QLibSprite {
public:
    // Without a picture (the button manager's base).
    TitleParts();
    // Shows picture through a child picture sprite (priority 0); a null picture leaves
    // the child empty.
    explicit TitleParts(IQBg* picture);
    ~TitleParts() override;

    // The fade counter restarts at -delay in the fading phase.
    virtual void StartFadeIn(int32_t duration, int32_t delay);
    // The base position becomes the top-left corner of the layer's rectangle (0, 0
    // when the picture has no such layer).
    virtual void SetBasePositionFromLayer(IQBg* picture, const char* layer, int32_t index);
    virtual void SetBasePosition(int32_t x, int32_t y);
    // Reads the counter; hidden, at the base position, opaque, unscaled, unrotated.
    virtual void ResetDrawState();
    // Hands the state to the picture sprite; ends the fade once its time is past the
    // duration.
    virtual void ApplyDrawState();
    virtual void OnHidden() {}
    virtual void OnFadingIn() {}
    virtual void OnShown() {}

    void Update() override;

    // The opacity of a fade of duration at time t: 0 before it starts, then linear
    // (truncated) up to 255 at the duration.
    static uint8_t FadeAlpha(int32_t t, int32_t duration);

    QLibSpriteBg* GetPictureSprite() { return m_picture.Get(); }
    int32_t GetFadePhase() const { return m_fade.GetPhase(); }
    int32_t GetFadeDuration() const { return m_fadeDuration; }

protected:
    bool m_visible = false;
    int32_t m_x = 0, m_y = 0;
    uint8_t m_alpha = 255;
    float m_scaleX = 1.0f, m_scaleY = 1.0f;
    float m_rotation = 0.0f;
    ref_ptr<QLibSpriteBg> m_picture;
    int32_t m_baseX = 0, m_baseY = 0;
    QLibTimeCounter m_fade;
    int32_t m_fadeDuration = 0;
    int32_t m_time = 0;
    int32_t m_phase = TitleFadePhase::Hidden;
};

class AvgTitleButton : public QLibBasicButton {
public:
    static constexpr int32_t kAppearMs = 800;
    static constexpr const char* kPicture = "pic/parts/title/title_btn.png";

    // The button cut from kPicture's "%parts" layer of that index; hidden until its
    // appearance starts.
    explicit AvgTitleButton(int32_t index);
    ~AvgTitleButton() override;

    void OnUpdate() override;

    // The appear counter restarts at time in the appearing phase.
    void StartAppear(int32_t time) { m_appear.Start(time, TitleButtonPhase::Appearing); }
    int32_t GetIndex() const { return m_index; }
    int32_t GetAppearPhase() const { return m_appear.GetPhase(); }

    // The look of the appearance at time t (0 <= t < kAppearMs): opacity and scale.
    static uint8_t AppearAlpha(int32_t t);
    static float AppearScale(int32_t t);

private:
    void Show(bool visible, uint8_t alpha, float scale);

    int32_t m_index;
    QLibTimeCounter m_appear;
};

class TitleButtonManager : public TitleParts {
public:
    // The start button's command name.
    static constexpr const char* kStartCommand = "start";
    static constexpr const char* kGalleryCommand = "gallery";
    static constexpr const char* kLoadCommand = "load";
    static constexpr int32_t kMaxButtons = 3;

    TitleButtonManager();
    ~TitleButtonManager() override;

    void Update() override;

    // "start" when button 0 is on, "gallery" when button 1 is, "load" when button 2
    // is, otherwise empty.
    std::string GetPressedCommand();
    void SetButtonsOn(bool on);
    // Where the buttons go: button i at (x + dx * i, y + dy * i) in the manager's
    // coordinates; it forgets the places given to single buttons.
    void SetButtonPlacement(int32_t x, int32_t y, int32_t dx, int32_t dy);
    // A place of its own for button i (ignored for a button that does not exist).
    void SetButtonPlace(int32_t i, int32_t x, int32_t y);

    int32_t GetButtonCount() const { return int32_t(m_buttons.size()); }
    AvgTitleButton* GetButton(int32_t i) { return i >= 0 && i < GetButtonCount() ? m_buttons[i].Get() : nullptr; }

private:
    void PlaceButtons();

    std::vector<ref_ptr<AvgTitleButton>> m_buttons;
    std::vector<POINT> m_places;
};
