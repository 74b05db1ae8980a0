// QLibBasicSlider: a slider with a bar and a knob (two child parts sprites) and two
// independent axes, each with a float range, a step (0: no snapping) and a page step;
// the value is kept as a fraction 0 .. 1 of the range.
//
// The user changes it by a pick: mouse button 0 going down anywhere on the slider
// starts a drag in which the knob's centre follows the cursor from the next pass on
// (button up ends it, a forced release cancels it); or the decide key starts a key
// pick in which the direction keys move by one step (with the Shift button held: by
// five steps, or by one page), decide ends it and the cancel key or a mouse button
// cancels it. A cancel restores the value from before the pick. The root job's capture
// is held exactly while a pick runs. Each input pass leaves a status word and calls
// the empty hooks for derived classes.
//
// Along an axis whose track is not longer than the knob a drag keeps the value.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "sprite/sprite_parts.h"
#include "sprite/ui_sprite.h"

namespace SliderStatus {
enum : uint32_t {
    PickByMouse = 0x00001,  // a mouse pick started or runs in this pass
    PickStart = 0x00010,
    Picking = 0x00020,     // a pick was running when the pass began
    PickEnd = 0x00040,     // finished or cancelled in this pass
    PickCancel = 0x00080,  // cancelled; the value was restored
    Focused = 0x00100,
    FocusIn = 0x01000,
    FocusOut = 0x02000,
    ValueChanged = 0x10000,  // a fraction differs from the start of the pass
};
}

class QLibBasicSlider : public QLibUISprite {
public:
    QLibBasicSlider(QLibSpriteParts* bar = nullptr, QLibSpriteParts* knob = nullptr, bool modifierPages = false);
    ~QLibBasicSlider() override;

    // Hooks, called at the end of an input pass; empty here.
    virtual void OnChangeValue() {}
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
    virtual void OnEnterPick() {}
    virtual void OnExitPick() {}    // the pick finished
    virtual void OnCancelPick() {}  // the pick was cancelled

    bool OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) override;
    // Places the knob and sets the looks from the last pass's status.
    void Update() override;
    // Leaving a live tree while picking ends the pick quietly with the old value.
    void OnEnd() override;
    // Ignored while a bar is held (the bar gives the size); otherwise the track
    // becomes the whole slider.
    void SetSize(int32_t width, int32_t height) override;
    void SetSizePair(const int32_t* widthHeight) override;

    // Closes and drops the held bar and knob; a given bar is added at priority 0 and
    // gives the slider its size; the knob (a new 1 x 1 parts sprite when null) at
    // priority 1. The track becomes the whole slider. Returns 0.
    HRESULT SetParts(QLibSpriteParts* bar, QLibSpriteParts* knob, bool modifierPages);
    // Null: the whole slider.
    HRESULT SetTrackRect(const RECT* rect);
    const RECT* GetTrackRect() const { return &m_track; }

    // Range and step of an axis (the int form turns a step of 0 into 1); the fraction
    // is not touched. The axis is active while min differs from max. Returns 0.
    HRESULT SetRangeX(int32_t min, int32_t max, int32_t step) { return m_x.SetRange(min, max, step); }
    HRESULT SetRangeX(float min, float max, float step) { return m_x.SetRange(min, max, step); }
    HRESULT SetRangeY(int32_t min, int32_t max, int32_t step) { return m_y.SetRange(min, max, step); }
    HRESULT SetRangeY(float min, float max, float step) { return m_y.SetRange(min, max, step); }
    // Each pointer may be null; the int form rounds half away from zero.
    HRESULT GetRangeX(int32_t* min, int32_t* max, int32_t* step) const { return m_x.GetRange(min, max, step); }
    HRESULT GetRangeX(float* min, float* max, float* step) const { return m_x.GetRange(min, max, step); }
    HRESULT GetRangeY(int32_t* min, int32_t* max, int32_t* step) const { return m_y.GetRange(min, max, step); }
    HRESULT GetRangeY(float* min, float* max, float* step) const { return m_y.GetRange(min, max, step); }
    // Snapped to the step and held to the range; the knob follows. Returns 0.
    HRESULT SetValueX(int32_t v) { return SetValue(&m_x, float(v)); }
    HRESULT SetValueX(float v) { return SetValue(&m_x, v); }
    HRESULT SetValueY(int32_t v) { return SetValue(&m_y, float(v)); }
    HRESULT SetValueY(float v) { return SetValue(&m_y, v); }
    // (max - min) x fraction + min; the int form rounds half away from zero.
    HRESULT GetValueX(int32_t* v) const { return Put(v, m_x.FractionToValue(m_x.fraction)); }
    HRESULT GetValueX(float* v) const { return Put(v, m_x.FractionToValue(m_x.fraction)); }
    HRESULT GetValueY(int32_t* v) const { return Put(v, m_y.FractionToValue(m_y.fraction)); }
    HRESULT GetValueY(float* v) const { return Put(v, m_y.FractionToValue(m_y.fraction)); }
    // The page step of the key moves with the modifier.
    HRESULT SetPageX(int32_t page) { return m_x.SetPage(float(page)); }
    HRESULT SetPageX(float page) { return m_x.SetPage(page); }
    HRESULT SetPageY(int32_t page) { return m_y.SetPage(float(page)); }
    HRESULT SetPageY(float page) { return m_y.SetPage(page); }
    HRESULT GetPageX(int32_t* page) const { return Put(page, m_x.page); }
    HRESULT GetPageX(float* page) const { return Put(page, m_x.page); }
    HRESULT GetPageY(int32_t* page) const { return Put(page, m_y.page); }
    HRESULT GetPageY(float* page) const { return Put(page, m_y.page); }
    // Moves as a direction key does (4 left, 6 right, 8 up, 2 down) by steps x step +
    // pages x page. Returns 0.
    HRESULT MoveByKey(int32_t direction, int32_t steps, int32_t pages);

    const RECT* GetKnobRect() const { return &m_knobRect; }
    void GetKnobPosition(float* xyz);
    uint32_t GetStatus() const { return m_status; }
    uint32_t GetPrevStatus() const { return m_prevStatus; }
    bool IsPicking() const { return m_picking; }
    QLibSpriteParts* GetBar() { return m_bar.Get(); }
    QLibSpriteParts* GetKnob() { return m_knob.Get(); }

    float FractionToValueX(float f) const { return m_x.FractionToValue(f); }
    float ValueToFractionX(float v) const { return m_x.ValueToFraction(v); }
    // The knob's left (top) edge for a fraction.
    float FractionToKnobX(float f) const { return float(FreeX()) * f + float(m_track.left); }
    // The fraction at knob offset p along the free length of the track; the current
    // fraction when the track is not longer than the knob.
    float KnobToFractionX(float p) const { return KnobToFraction(p, FreeX(), m_x.fraction); }
    float FractionToValueY(float f) const { return m_y.FractionToValue(f); }
    float ValueToFractionY(float v) const { return m_y.ValueToFraction(v); }
    float FractionToKnobY(float f) const { return float(FreeY()) * f + float(m_track.top); }
    float KnobToFractionY(float p) const { return KnobToFraction(p, FreeY(), m_y.fraction); }
    float GetFractionX() const { return m_x.fraction; }
    float GetFractionY() const { return m_y.fraction; }

    // v held to the range and rounded to the nearest step from the lower end (ties
    // round up); v unchanged with a step of 0.
    static float Snap(float v, float min, float max, float step);

private:
    struct Axis {
        float min = 0, max = 0, step = 0, page = 0;
        float fraction = 0, saved = 0, value = 0;
        bool active = false;

        float FractionToValue(float f) const { return (max - min) * f + min; }
        float ValueToFraction(float v) const { return max == min ? 0.0f : (v - min) / (max - min); }
        HRESULT SetRange(float lo, float hi, float s);
        HRESULT SetRange(int32_t lo, int32_t hi, int32_t s) { return SetRange(float(lo), float(hi), float(s ? s : 1)); }
        template <class T>
        HRESULT GetRange(T* lo, T* hi, T* s) const {
            Put(lo, min), Put(hi, max), Put(s, step);
            return QLIB_S_OK;
        }
        HRESULT SetPage(float p) {
            page = p;
            return QLIB_S_OK;
        }
        void SetValue(float v);
        // Clamp, snap again, and compute the value.
        void Settle();
        // By delta in the direction of the key: toward max when forward and max > min.
        void Move(float delta, bool forward);
    };

    // *out = v (the int form rounds half away from zero); nothing for null. Returns 0.
    static HRESULT Put(int32_t* out, float v);
    static HRESULT Put(float* out, float v);
    HRESULT SetValue(Axis* axis, float v);
    // The track's length beyond the knob along each axis (0 or less: no room to move).
    int64_t FreeX() const { return int64_t(m_track.right) - m_track.left - m_knobWidth; }
    int64_t FreeY() const { return int64_t(m_track.bottom) - m_track.top - m_knobHeight; }
    static float KnobToFraction(float p, int64_t free, float current);
    // The knob's first pixel along an axis: the track start plus the fraction of the
    // free length, rounded half away from zero; 0 on an inactive axis.
    static int32_t KnobStart(int32_t trackStart, int64_t free, const Axis& axis);
    void UpdateKnob();
    void StartPick(bool byMouse);
    void EndPick();
    void CancelPick();
    void ApplyDrag(int32_t lx, int32_t ly);
    void ShowLook(QLibSpriteParts* parts, const char* pattern, const char** shown);

    ref_ptr<QLibSpriteParts> m_bar;
    ref_ptr<QLibSpriteParts> m_knob;
    bool m_modifierPages = false;
    int32_t m_knobWidth = 0, m_knobHeight = 0;
    RECT m_knobRect{};
    uint32_t m_status = 0;
    uint32_t m_prevStatus = 0;
    RECT m_track{};
    Axis m_x, m_y;
    bool m_picking = false;
    bool m_pickByMouse = false;
    const char* m_barShown = nullptr;  // the names last given to the bar and the knob
    const char* m_knobShown = nullptr;
};
