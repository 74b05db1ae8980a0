/*
 * Animates the title's picture and buttons from time counters that start below zero, so a negative
 * time is a wait. For a picture, each Update rebuilds the draw state, lets the phase's hook change
 * it, then hands it to the child sprite. The button manager uses its fade counter only as a
 * trigger: the first Update in the fading phase passes the remaining wait to the buttons, whose
 * own counters then drive opacity and scale. Button places must be set before that Update, because
 * the stagger order is worked out from them there.
 */
#include "game/screens/title_parts.h"

#include <algorithm>

#include "game/parts_picture.h"
#include "sprite/pattern_sprite.h"
#include "sprite/sprite_matrix.h"

namespace {

// Pattern frames of the title buttons: frame 0 only when off and unfocused.
const int32_t kButtonFrames[6] = {0, 1, 1, 1, 1, 1};

bool IsPlainScale(float sx, float sy, float rotation) { return sx == 1.0f && sy == 1.0f && rotation == 0.0f; }

}  // namespace

TitleParts::TitleParts() = default;

TitleParts::TitleParts(IQBg* picture) : m_picture(NewPictureSprite()) {
    if (!m_picture) return;
    if (picture) m_picture->SetBg(picture);
    m_picture->SetVisible(false);
    AddChild(m_picture.Get(), 0);
}

TitleParts::~TitleParts() = default;

void TitleParts::StartFadeIn(int32_t duration, int32_t delay) {
    // A delay of 500 starts the counter at -500, so the fade proper begins when it reaches 0.
    m_fade.Start(-delay, TitleFadePhase::FadingIn);
    m_fadeDuration = duration;
}

void TitleParts::SetBasePositionFromLayer(IQBg* picture, const char* layer, int32_t index) {
    RECT r{};
    if (!FindLayerRect(picture, layer, index, &r)) r = RECT{};
    SetBasePosition(r.left, r.top);
}

void TitleParts::SetBasePosition(int32_t x, int32_t y) {
    m_baseX = x;
    m_baseY = y;
}

void TitleParts::ResetDrawState() {
    // Time and phase are read once per Update, so the hooks and ApplyDrawState work from the same
    // values.
    m_time = m_fade.GetTime();
    m_phase = m_fade.GetPhase();
    m_visible = false;
    m_x = m_baseX;
    m_y = m_baseY;
    m_alpha = 255;
    m_scaleX = m_scaleY = 1.0f;
    m_rotation = 0.0f;
}

void TitleParts::ApplyDrawState() {
    if (m_picture) {
        m_picture->SetVisible(m_visible);
        m_picture->SetPosition(m_x, m_y, 0);
        m_picture->SetAlpha(m_alpha);
        if (IsPlainScale(m_scaleX, m_scaleY, m_rotation)) {
            // Clears the matrix an earlier scaled or rotated frame may have left on the sprite.
            m_picture->SetTransform(nullptr);
        } else {
            QLibSpriteMatrix& m = m_picture->GetSpriteMatrix();
            m.scaleX = m_scaleX;
            m.scaleY = m_scaleY;
            m.angle1 = m_rotation;
            m.Build(m_picture.Get());
        }
    }
    // At a time equal to the duration the opacity is already 255, so switching only past it causes
    // no jump. OnShown is first called in the next Update.
    if (m_phase == TitleFadePhase::FadingIn && m_time > m_fadeDuration) m_fade.Start(0, TitleFadePhase::Shown);
}

uint8_t TitleParts::FadeAlpha(int32_t t, int32_t duration) {
    if (t < 0) return 0;
    // Also catches a duration of 0, which would otherwise reach the division below. For a duration
    // of 500, time 250 gives 127.
    if (t >= duration) return 255;
    return uint8_t(int32_t(double(t) * 255.0 / double(duration)));
}

void TitleParts::Update() {
    ResetDrawState();
    switch (m_phase) {
        case TitleFadePhase::Hidden: OnHidden(); break;
        case TitleFadePhase::FadingIn:
            // Set during the delay too; the opacity of 0 is what hides the picture until the time
            // reaches 0.
            m_visible = true;
            m_alpha = FadeAlpha(m_time, m_fadeDuration);
            OnFadingIn();
            break;
        case TitleFadePhase::Shown:
            m_visible = true;
            OnShown();
            break;
        default: break;
    }
    // Runs after the hook, so an override can still change position, opacity or scale for this
    // frame.
    ApplyDrawState();
}

AvgTitleButton::AvgTitleButton(int32_t index) : QLibBasicButton(nullptr, ButtonType::Push, false), m_index(index) {
    ref_ptr<IQBg> sheet = LoadPartsPicture(kPicture);
    ref_ptr<QLibSpriteParts> parts(new QLibSpritePatternEx(sheet.Get(), index, kButtonFrames, true));
    SetPartsSprite(parts.Get());
    m_appear.Start(0, TitleButtonPhase::Hidden);
    SetPivotMode(SpritePivot::Center);
    Show(false, 0, 1.0f);
}

AvgTitleButton::~AvgTitleButton() = default;

// Needs t within 0 to kAppearMs, or the result no longer fits the byte. At 400 ms it gives 127.
uint8_t AvgTitleButton::AppearAlpha(int32_t t) { return uint8_t(t * 255 / kAppearMs); }

float AvgTitleButton::AppearScale(int32_t t) {
    // u runs from -1 to 0, so the scale is 2 at 0 ms, 1.25 at 400 ms and 1 at 800 ms, slowing
    // towards the end.
    const float u = float(t - kAppearMs) / float(kAppearMs);
    const float e = 1.0f - u * u;
    return 2.0f - e;
}

// Works on the parts sprite inside the button; the button's own visibility is switched separately
// by TitleButtonManager.
void AvgTitleButton::Show(bool visible, uint8_t alpha, float scale) {
    QLibSpriteParts* parts = GetPartsSprite();
    if (!parts) return;
    parts->SetVisible(visible);
    parts->SetPosition(0, 0, 0);
    parts->SetAlpha(alpha);
    if (scale == 1.0f) {
        parts->SetTransform(nullptr);
        return;
    }
    // A uniform scale about the button's centre (the parts sprite lies at its origin).
    QLibSpriteMatrix m;
    m.scaleX = m.scaleY = scale;
    float matrix[16];
    m.BuildMatrix(matrix, GetPivotPoint(), parts->GetPosition(), 0, 0);
    parts->SetTransform(matrix);
}

void AvgTitleButton::OnUpdate() {
    QLibBasicButton::OnUpdate();
    // While locked, the code below neither changes the look nor moves the appearance on to its
    // next phase.
    if (IsLocked() || (GetStatus() & ButtonStatus::Locked)) return;
    const int32_t t = m_appear.GetTime();
    switch (m_appear.GetPhase()) {
        case TitleButtonPhase::Appearing:
            if (t < 0) {
                Show(false, 0, 1.0f);
            } else if (t < kAppearMs) {
                Show(true, AppearAlpha(t), AppearScale(t));
            } else {
                m_appear.Start(0, TitleButtonPhase::Shown);
                Show(true, 255, 1.0f);
            }
            break;
        case TitleButtonPhase::Shown: Show(true, 255, 1.0f); break;
        default: Show(false, 0, 1.0f); break;
    }
}

TitleButtonManager::TitleButtonManager() {
    // Every direction: the nearest button that way.
    const FocusLink nearest = FocusLink::Code(FocusLink::kNearest);
    const FocusLinks links{nearest, nearest, nearest, nearest};
    const int32_t count =
        std::clamp(LayerCount(LoadPartsPicture(AvgTitleButton::kPicture).Get(), "%parts"), 1, kMaxButtons);
    // The clamp makes at least one button even when the sheet has no "%parts" layer.
    for (int32_t i = 0; i < count; ++i) {
        ref_ptr<AvgTitleButton> button(new AvgTitleButton(i));
        AddChild(button.Get(), 0);
        button->SetVisible(false);
        button->SetFocusLinks(&links);
        m_buttons.push_back(button);
    }
    // Kept the same length as m_buttons, since the placement loops index both with one counter.
    m_places.assign(m_buttons.size(), POINT{0, 0});
}

TitleButtonManager::~TitleButtonManager() = default;

void TitleButtonManager::SetButtonPlacement(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    for (int32_t i = 0; i < GetButtonCount(); ++i) m_places[i] = POINT{x + dx * i, y + dy * i};
}

void TitleButtonManager::SetButtonPlace(int32_t i, int32_t x, int32_t y) {
    if (i >= 0 && i < GetButtonCount()) m_places[i] = POINT{x, y};
}

void TitleButtonManager::PlaceButtons() {
    for (int32_t i = 0; i < GetButtonCount(); ++i) m_buttons[i]->SetPosition(m_places[i].x, m_places[i].y, 0);
}

void TitleButtonManager::Update() {
    const int32_t t = m_fade.GetTime();
    switch (m_fade.GetPhase()) {
        case TitleFadePhase::FadingIn: {
            // What is left of the delay, as a positive number, or 0 once it has run out.
            const int32_t delay = std::max(0, -t);
            const int32_t count = GetButtonCount();
            for (int32_t i = 0; i < count; ++i) {
                // Staggered from the top: by the button's row among the buttons (its index
                // when they stand one step apart).
                int32_t row = 0;
                // Equal heights are ordered by index, so each button gets a different row.
                for (int32_t j = 0; j < count; ++j)
                    if (m_places[j].y < m_places[i].y || (m_places[j].y == m_places[i].y && j < i)) ++row;
                // With a duration of 600, three buttons and 200 ms of delay left, the rows start
                // at -200, -400 and -600.
                m_buttons[i]->StartAppear(-(m_fadeDuration * row / count + delay));
                m_buttons[i]->SetVisible(true);
            }
            PlaceButtons();
            // Leaving the fading phase at once keeps the next Update from restarting the buttons'
            // counters.
            m_fade.Start(0, TitleFadePhase::Shown);
            break;
        }
        // Placing again each frame lets a changed place take effect after the buttons have
        // appeared.
        case TitleFadePhase::Shown: PlaceButtons(); break;
        default: break;
    }
}

std::string TitleButtonManager::GetPressedCommand() {
    // The lowest index wins when several buttons are on. The size checks matter because the sheet
    // may yield fewer than three.
    if (!m_buttons.empty() && m_buttons[0]->IsOn()) return kStartCommand;
    if (m_buttons.size() > 1 && m_buttons[1]->IsOn()) return kGalleryCommand;
    if (m_buttons.size() > 2 && m_buttons[2]->IsOn()) return kLoadCommand;
    return {};
}

void TitleButtonManager::SetButtonsOn(bool on) {
    for (auto& b : m_buttons) b->SetOn(on);
}
