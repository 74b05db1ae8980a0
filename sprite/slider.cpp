/*
 * Turns mouse drags and key presses into the place of a knob on a track with a horizontal and a
 * vertical axis. Each axis keeps a fraction from 0 to 1 as its leading state; UpdateKnob settles
 * it to a valid step, derives the value and computes the knob's rectangle. OnInput starts, follows
 * and ends a pick, which holds the widget capture, and reports through status bits and callbacks.
 * Update then places the parts and chooses their look from that status. Code that changes a
 * fraction must call UpdateKnob before the value or the rectangle is read.
 */
#include "sprite/slider.h"

#include <algorithm>
#include <cmath>

#include "sprite/widget_input.h"

namespace {

constexpr uint32_t kKeyPressedNow = 0x1;
constexpr uint32_t kKeyPressedOrRepeat = 0x10;
constexpr uint32_t kKeyHeld = 0x100;
// Logical buttons: the three mouse buttons and the Shift key.
constexpr uint32_t kMouseButtons[] = {1, 4, 2};
constexpr uint32_t kModifierButton = 0x10;

const char kOff[] = "off";
const char kFocusOn[] = "focus|on";
const char kFocusOff[] = "focus|off";
const char kOffFocus[] = "off|focus";

// Rounds half away from zero, held to the range of an int32 (NaN gives 0).
int32_t RoundToInt(double v) {
    if (!(v == v)) return 0;
    v = std::round(v);
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Truncates toward zero; false for a value that is not finite or beyond +-2^30.
bool TruncateCoordinate(float v, int32_t* out) {
    if (!(std::fabs(v) < 1073741824.0f)) return false;
    *out = int32_t(v);
    return true;
}

}  // namespace

// ---- one axis

float QLibBasicSlider::Snap(float v, float min, float max, float step) {
    // A step of 0 returns the value as it is, not even held to the range. Otherwise steps count
    // from the lower end and halves go up: in 0..10 with step 4, 5 gives 4 and 6 gives 8. The
    // upper end is always reachable, so 10 stays 10 although it is no multiple.
    if (step == 0) return v;
    const float lo = std::min(min, max), hi = std::max(min, max);
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    const float d = v - lo;
    const float r = std::fmod(d, step);
    float snapped = step * 0.5f > r ? d - r : d + (step - r);
    snapped += lo;
    if (snapped <= lo) return lo;
    if (snapped >= hi) return hi;
    return snapped;
}

HRESULT QLibBasicSlider::Axis::SetRange(float lo, float hi, float s) {
    min = lo;
    max = hi;
    step = s;
    // The fraction is left alone, so the knob keeps its relative place: 0.5 means 5 in 0..10 and,
    // once settled, 50 in 0..100.
    active = lo != hi;
    return QLIB_S_OK;
}

// Changes the fraction only; the value follows in Settle. With step 0 the fraction may pass 1
// until then: 15 in 0..10 gives 1.5, which Settle cuts to 1.
void QLibBasicSlider::Axis::SetValue(float v) {
    fraction = max == min ? 0.0f : (Snap(v, min, max, step) - min) / (max - min);
}

void QLibBasicSlider::Axis::Settle() {
    float f = fraction == fraction ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    // Goes through the value to find the nearest step: in 0..10 with step 4, 0.6 becomes 6, snaps
    // to 8 and is stored as 0.8. The comparisons of f with itself turn NaN into 0.
    f = max == min ? 0.0f : (Snap(min + (max - min) * f, min, max, step) - min) / (max - min);
    fraction = f == f ? f : 0.0f;
    value = (max - min) * fraction + min;
}

void QLibBasicSlider::Axis::Move(float delta, bool forward) {
    // Forward means towards max, even when the range runs backwards: from 10 to 0 with step 1, a
    // forward move takes 5 to 4. It starts from value, so the axis must be settled first.
    SetValue((max > min) == forward ? value + delta : value - delta);
}

// ---- construction and parts

QLibBasicSlider::QLibBasicSlider(QLibSpriteParts* bar, QLibSpriteParts* knob, bool modifierPages) {
    SetParts(bar, knob, modifierPages);
}

QLibBasicSlider::~QLibBasicSlider() = default;

HRESULT QLibBasicSlider::SetParts(QLibSpriteParts* bar, QLibSpriteParts* knob, bool modifierPages) {
    for (ref_ptr<QLibSpriteParts>* held : {&m_bar, &m_knob}) {
        if (*held && (*held)->GetParent()) (*held)->Close();
        held->Reset();
    }
    // Forgets the looks last shown, so the next Update dresses the new parts.
    m_barShown = m_knobShown = nullptr;
    if (bar) {
        m_bar.Reset(bar);
        AddChild(bar, 0);
    }
    if (knob) {
        m_knob.Reset(knob);
    } else {
        // A knob always exists from here on; this one-pixel part takes its place when none is
        // given.
        m_knob.Reset(new QLibSpriteParts);
        m_knob->SetSize(1, 1);
    }
    AddChild(m_knob.Get(), 1);
    m_knob->GetSize(&m_knobWidth, &m_knobHeight);
    if (m_bar) {
        int32_t w = 0, h = 0;
        m_bar->GetSize(&w, &h);
        QLibUISprite::SetSize(w, h);
    }
    m_modifierPages = modifierPages;
    // Returns the track to the whole slider, so a track of its own has to be set after the parts
    // and after any change of size.
    SetTrackRect(nullptr);
    return QLIB_S_OK;
}

void QLibBasicSlider::SetSize(int32_t width, int32_t height) {
    // With a bar, the bar alone gives the slider its size.
    if (m_bar) return;
    QLibUISprite::SetSize(width, height);
    SetTrackRect(nullptr);
}

void QLibBasicSlider::SetSizePair(const int32_t* widthHeight) {
    if (widthHeight) SetSize(widthHeight[0], widthHeight[1]);
}

HRESULT QLibBasicSlider::SetTrackRect(const RECT* rect) {
    if (rect) {
        m_track = *rect;
    } else {
        int32_t w = 0, h = 0;
        GetSize(&w, &h);
        m_track = RECT{0, 0, w, h};
    }
    return QLIB_S_OK;
}

// ---- ranges and values

HRESULT QLibBasicSlider::Put(int32_t* out, float v) {
    if (out) *out = RoundToInt(v);
    return QLIB_S_OK;
}

HRESULT QLibBasicSlider::Put(float* out, float v) {
    if (out) *out = v;
    return QLIB_S_OK;
}

HRESULT QLibBasicSlider::SetValue(Axis* axis, float v) {
    axis->SetValue(v);
    UpdateKnob();
    return QLIB_S_OK;
}

// Right and down are the forward directions, so the vertical value runs towards max as the knob
// goes down. Other directions do nothing.
HRESULT QLibBasicSlider::MoveByKey(int32_t direction, int32_t steps, int32_t pages) {
    Axis* axis = direction == 4 || direction == 6 ? &m_x : direction == 8 || direction == 2 ? &m_y : nullptr;
    if (!axis) return QLIB_S_OK;
    const float delta = float(steps) * axis->step + float(pages) * axis->page;
    axis->Move(delta, direction == 6 || direction == 2);
    UpdateKnob();
    return QLIB_S_OK;
}

// ---- knob geometry

float QLibBasicSlider::KnobToFraction(float p, int64_t free, float current) {
    // The inverse of KnobStart: 50 pixels into 100 of free travel is 0.5. Without room to travel
    // the current fraction stays, which also avoids a division by zero.
    return free > 0 ? p / float(free) : current;
}

int32_t QLibBasicSlider::KnobStart(int32_t trackStart, int64_t free, const Axis& axis) {
    // An axis whose range is a single value puts the knob at 0, not at the start of the track.
    if (!axis.active) return 0;
    return RoundToInt(double(trackStart) + RoundToInt(double(free) * double(axis.fraction)));
}

void QLibBasicSlider::UpdateKnob() {
    m_x.Settle();
    m_y.Settle();
    m_knobRect.left = KnobStart(m_track.left, FreeX(), m_x);
    m_knobRect.right = m_knobRect.left + m_knobWidth;
    m_knobRect.top = KnobStart(m_track.top, FreeY(), m_y);
    m_knobRect.bottom = m_knobRect.top + m_knobHeight;
}

void QLibBasicSlider::GetKnobPosition(float* xyz) {
    if (!xyz) return;
    const float* p = m_knob ? m_knob->GetPosition() : nullptr;
    for (int i = 0; i < 3; ++i) xyz[i] = p ? p[i] : 0.0f;
}

// ---- picking

void QLibBasicSlider::StartPick(bool byMouse) {
    // Kept so that CancelPick, or OnEnd in the middle of a pick, can put the old place back.
    m_x.saved = m_x.fraction;
    m_y.saved = m_y.fraction;
    m_picking = true;
    m_pickByMouse = byMouse;
    SetWidgetCapture(this, true);
    m_status |= SliderStatus::PickStart | (byMouse ? uint32_t(SliderStatus::PickByMouse) : 0u);
}

void QLibBasicSlider::EndPick() {
    SetWidgetCapture(this, false);
    m_status |= SliderStatus::PickEnd;
    m_picking = false;
}

void QLibBasicSlider::CancelPick() {
    SetWidgetCapture(this, false);
    m_status |= SliderStatus::PickEnd | SliderStatus::PickCancel;
    m_x.fraction = m_x.saved;
    m_y.fraction = m_y.saved;
    m_picking = false;
}

// Subtracts half the knob: with the track at 10 and a knob 20 wide, a cursor at 70 puts the knob's
// left edge 50 into the track. The fraction may leave 0..1 here; the UpdateKnob near the end of
// OnInput settles it.
void QLibBasicSlider::ApplyDrag(int32_t lx, int32_t ly) {
    // The knob's centre follows the cursor.
    m_x.fraction = KnobToFractionX(float(int64_t(lx) - m_track.left - m_knobWidth / 2));
    m_y.fraction = KnobToFractionY(float(int64_t(ly) - m_track.top - m_knobHeight / 2));
}

// A pick still open is undone as a cancel would, but sets no status bits and runs no pick
// callback.
void QLibBasicSlider::OnEnd() {
    if (m_picking) {
        SetWidgetCapture(this, false);
        m_x.fraction = m_x.saved;
        m_y.fraction = m_y.saved;
        m_picking = false;
        UpdateKnob();
    }
    QLibUISprite::OnEnd();
}

bool QLibBasicSlider::OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) {
    (void)uiFlags;
    // The status is rebuilt on each call; the previous one is needed to find the frames where the
    // focus comes or goes.
    m_prevStatus = m_status;
    const float startX = m_x.fraction, startY = m_y.fraction;
    m_status = 0;

    // The cursor in the slider's own coordinates; false when it has no such place.
    int32_t lx = 0, ly = 0;
    auto cursor = [&]() {
        const POINT* pos = mouse ? mouse->GetPos() : nullptr;
        if (!pos) return false;
        const float screen[3] = {float(pos->x), float(pos->y), 0.0f};
        float local[3];
        ScreenToLocal(local, screen);
        return TruncateCoordinate(local[0], &lx) && TruncateCoordinate(local[1], &ly);
    };

    bool handled = false;
    if (IsFocused()) {
        m_status |= SliderStatus::Focused;
        handled = true;
        if (!m_picking) {
            if (mouse && cursor()) {
                const int32_t* size = GetSize();
                if (lx >= 0 && lx < size[0] && ly >= 0 && ly < size[1] && (mouse->GetButton(0) & QLIB_MOUSE_DOWN))
                    StartPick(true);
            }
            if (!m_picking && input && (input->GetState(QLIB_INPUT_DECIDE) & kKeyPressedNow)) StartPick(false);
        } else if (m_pickByMouse) {
            m_status |= SliderStatus::PickByMouse | SliderStatus::Picking;
            if (!mouse) {
                CancelPick();
            } else {
                const bool placed = cursor();
                const uint32_t flags = mouse->GetButton(0);
                if (flags & QLIB_MOUSE_UP) {
                    EndPick();
                    // The place of release still counts, as ending a pick does not restore the
                    // saved fractions.
                    if (placed) ApplyDrag(lx, ly);
                } else if (flags & QLIB_MOUSE_FORCED_UP) {
                    if (placed) ApplyDrag(lx, ly);
                    // Comes after the drag, so the saved fractions have the last word.
                    CancelPick();
                } else if (placed) {
                    ApplyDrag(lx, ly);
                }
            }
        } else {
            m_status |= SliderStatus::Picking;
            bool mouseButtonPressed = false;
            if (input)
                for (uint32_t b : kMouseButtons) mouseButtonPressed |= (input->GetState(b) & kKeyPressedNow) != 0;
            if (!input) {
                CancelPick();
            } else if (input->GetState(QLIB_INPUT_DECIDE) & kKeyPressedNow) {
                // Tested before cancel, so when both are pressed in one frame the pick is kept.
                EndPick();
            } else if (input->GetState(QLIB_INPUT_CANCEL) != 0 || mouseButtonPressed) {
                CancelPick();
            } else {
                int32_t steps = 1, pages = 0;
                if (input->GetState(kModifierButton) & kKeyHeld) {
                    // With the modifier held, a key moves by one page or by five steps, depending
                    // on how the parts were set up.
                    steps = m_modifierPages ? 0 : 5;
                    pages = m_modifierPages ? 1 : 0;
                }
                static constexpr struct {
                    uint32_t key;
                    int32_t direction;
                } kMoves[] = {{QLIB_INPUT_LEFT, 4}, {QLIB_INPUT_RIGHT, 6}, {QLIB_INPUT_UP, 8}, {QLIB_INPUT_DOWN, 2}};
                for (const auto& move : kMoves)
                    if (input->GetState(move.key) & kKeyPressedOrRepeat) MoveByKey(move.direction, steps, pages);
            }
        }
    }

    // Must come before the comparison with the starting fractions: a drag too short to reach
    // another step snaps back here and reports no change.
    UpdateKnob();
    MarkFocusEdges(
        &m_status, m_prevStatus, {SliderStatus::Focused, SliderStatus::FocusIn, SliderStatus::FocusOut},
        [this] { OnFocusIn(); }, [this] { OnFocusOut(); });
    if (!(m_x.fraction == startX) || !(m_y.fraction == startY)) {
        m_status |= SliderStatus::ValueChanged;
        OnChangeValue();
    }
    if (m_status & SliderStatus::PickStart) OnEnterPick();
    // A cancel sets PickEnd as well, so it is tested first and OnExitPick does not run for it.
    if (m_status & SliderStatus::PickCancel)
        OnCancelPick();
    else if (m_status & SliderStatus::PickEnd)
        OnExitPick();
    return handled;
}

// ---- look

void QLibBasicSlider::ShowLook(QLibSpriteParts* parts, const char* pattern, const char** shown) {
    // The same names again would only rebuild the same set: skip them.
    if (!parts || *shown == pattern) return;
    *shown = pattern;
    parts->SetParts(pattern);
}

void QLibBasicSlider::Update() {
    QLibUISprite::Update();
    if (m_knob) m_knob->SetPosition(m_knobRect.left, m_knobRect.top, 0);
    const bool focused = m_status & SliderStatus::Focused;
    // The knob shows its "on" look only while picking; a pick's first frame sets PickStart without
    // Picking, so the look follows with the next input pass.
    ShowLook(m_knob.Get(), !focused ? kOff : (m_status & SliderStatus::Picking) ? kFocusOn : kFocusOff, &m_knobShown);
    ShowLook(m_bar.Get(), focused ? kOffFocus : kOff, &m_barShown);
}
