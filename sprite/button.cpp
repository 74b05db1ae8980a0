/*
 * Runs a press and release state machine once per input pass and picks a look from its result.
 * OnInput rebuilds the status word, begins, ends or cancels a press through private helpers, then
 * settles the on state and calls OnUpdate, where the derived button turns the finished status into
 * a pattern name. Click and SetOn change the on state at once, but the status word takes it up
 * only in OnInput.
 */
#include "sprite/button.h"

#include "core/diagnostics.h"
#include "sprite/widget_input.h"

namespace {

constexpr uint32_t kMouseButton = 0;
constexpr uint32_t kKeyPressedNow = 0x1;
constexpr uint32_t kKeyReleasedNow = 0x2;
constexpr uint32_t kKeyPressedOrRepeat = 0x10;

const char kPatternOn[] = "on";
const char kPatternOff[] = "off";
const char kPatternOnFocus[] = "on|focus";
const char kPatternOffFocus[] = "off|focus";
const char kPatternOnDisabled[] = "on|disable";
const char kPatternOffDisabled[] = "off|disable";

void ReportInvalidType() { QLibErrorChannel().Printf("%s", "ボタンタイプが異常"); }

}  // namespace

QLibUIButton::QLibUIButton(uint32_t type, bool actOnRelease) : m_actOnRelease(actOnRelease) {
    if (IsValidType(type))
        m_type = type;
    else
        ReportInvalidType();
}

QLibUIButton::~QLibUIButton() = default;

HRESULT QLibUIButton::SetType(uint32_t type, bool actOnRelease) {
    if (!IsValidType(type)) {
        ReportInvalidType();
        return QLIB_E_FAIL;
    }
    m_type = type;
    m_actOnRelease = actOnRelease;
    return QLIB_S_OK;
}

HRESULT QLibUIButton::GetType(uint32_t* type, bool* actOnRelease) {
    if (type) *type = m_type;
    if (actOnRelease) *actOnRelease = m_actOnRelease;
    return QLIB_S_OK;
}

void QLibUIButton::OnStart() {
    QLibUISprite::OnStart();
    // The on state survives a restart; only the press and both status words are cleared.
    m_pressed = false;
    m_status = m_prevStatus = 0;
}

void QLibUIButton::OnEnd() {
    if (m_pressed) SetWidgetCapture(this, false);
    m_pressed = false;
    m_status = m_prevStatus = 0;
    QLibUISprite::OnEnd();
}

HRESULT QLibUIButton::SetOn(bool on) {
    if (on == m_on) return QLIB_S_OK;
    m_on = on;
    if (on || m_type == ButtonType::Toggle) OnChange();
    return QLIB_S_OK;
}

void QLibUIButton::Click() {
    if (m_type == ButtonType::Toggle) {
        m_on = !m_on;
        OnChange();
    } else if (!m_on) {
        m_on = true;
        OnChange();
    }
}

void QLibUIButton::BeginPress(bool byMouse) {
    m_pressedByMouse = byMouse;
    SetWidgetCapture(this, true);
    // Set before OnPress, so the hook and a Click made from here already see IsPressed() true.
    m_pressed = true;
    OnPress(byMouse);
    if (!m_actOnRelease) Click();
    m_status |= ButtonStatus::Down;
}

void QLibUIButton::EndPress() {
    // OnRelease still sees the button pressed; an OnChange from the Click below sees it released.
    OnRelease(false, m_pressedByMouse);
    m_pressed = false;
    if (m_actOnRelease) Click();
    m_status |= ButtonStatus::Up;
    SetWidgetCapture(this, false);
}

// Makes no Click and does not take one back: a button that acts at the press keeps the on state it
// got there.
void QLibUIButton::CancelPress() {
    OnRelease(true, m_pressedByMouse);
    m_pressed = false;
    SetWidgetCapture(this, false);
    m_status |= ButtonStatus::Up | ButtonStatus::Cancel;
}

bool QLibUIButton::OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) {
    m_prevStatus = m_status;
    m_status = (uiFlags & UIFlags::Disabled) ? uint32_t(ButtonStatus::Disabled) : 0u;
    if (uiFlags & UIFlags::Locked) m_status |= ButtonStatus::Locked;

    bool handled = false;
    if (IsFocused()) {
        m_status |= ButtonStatus::Focused;
        handled = true;
        if (!m_pressed) {
            if (mouse) {
                const POINT* pos = mouse->GetPos();
                const uint32_t flags = mouse->GetButton(kMouseButton);
                const bool over = pos && HitTest(pos);
                if (over && (flags & QLIB_MOUSE_DOUBLE)) OnDoubleClick();
                if (over && (flags & QLIB_MOUSE_DOWN)) BeginPress(true);
            }
            // Tested again because the mouse may have just begun a press; a second BeginPress
            // would announce it twice.
            if (!m_pressed && input && (input->GetState(QLIB_INPUT_DECIDE) & kKeyPressedNow)) BeginPress(false);
        } else if (m_pressedByMouse) {
            const uint32_t flags = mouse ? mouse->GetButton(kMouseButton) : 0;
            // Without a mouse a OneShot press is cancelled here, since there is no position to
            // hit; the other types stay pressed with flags 0.
            if (m_type == ButtonType::OneShot || (flags & QLIB_MOUSE_UP)) {
                const POINT* pos = mouse ? mouse->GetPos() : nullptr;
                if (pos && HitTest(pos))
                    EndPress();
                else
                    CancelPress();
            } else if (flags & QLIB_MOUSE_FORCED_UP) {
                CancelPress();
            }
        } else {
            // A missing input source counts as a normal release, and the null test must come first
            // because the later tests read through the pointer.
            if (!input || m_type == ButtonType::OneShot || (input->GetState(QLIB_INPUT_DECIDE) & kKeyReleasedNow))
                EndPress();
            else if (input->GetState(QLIB_INPUT_CANCEL) & kKeyPressedOrRepeat)
                CancelPress();
        }
    }

    if (m_pressed) m_status |= ButtonStatus::Held;
    // A click in pass 1 sets On there; pass 2 finds it in m_prevStatus and clears m_on, so On is
    // gone again.
    if (m_type == ButtonType::OneShot && (m_prevStatus & ButtonStatus::On))
        m_on = false;  // on for exactly one pass; no OnChange
    else if (m_on)
        m_status |= ButtonStatus::On;

    // Toggle marks both edges, the other types only off to on, so the end of a OneShot or
    // SetOn(false) on a Push button leaves Changed clear.
    if (m_type == ButtonType::Toggle) {
        if ((m_status ^ m_prevStatus) & ButtonStatus::On) m_status |= ButtonStatus::Changed;
    } else if ((m_status & ButtonStatus::On) && !(m_prevStatus & ButtonStatus::On)) {
        m_status |= ButtonStatus::Changed;
    }

    MarkFocusEdges(
        &m_status, m_prevStatus, {ButtonStatus::Focused, ButtonStatus::FocusIn, ButtonStatus::FocusOut},
        [this] { OnFocusIn(); }, [this] { OnFocusOut(); });
    OnUpdate();
    return handled;
}

// ---- QLibBasicButton

QLibBasicButton::QLibBasicButton(QLibSpriteParts* parts, uint32_t type, bool actOnRelease)
    : QLibUIButton(type, actOnRelease) {
    if (parts) SetPartsSprite(parts);
}

QLibBasicButton::~QLibBasicButton() = default;

HRESULT QLibBasicButton::SetPartsSprite(QLibSpriteParts* parts) {
    if (m_parts && m_parts->GetParent()) m_parts->Close();
    m_parts.Reset();
    // Forgetting the name makes ShowPattern reach the new sprite even if the old one already
    // showed "off".
    m_shownPattern = nullptr;
    if (!parts) return QLIB_S_OK;
    m_parts.Reset(parts);
    ShowPattern(kPatternOff);
    AddChild(parts, 0);
    SetSizePair(parts->GetSize());
    return QLIB_S_OK;
}

// Compares addresses, not text. That works because the callers pass the constant arrays above; a
// reused buffer with new contents would be skipped.
void QLibBasicButton::ShowPattern(const char* pattern) {
    // The same names again would only rebuild the same set: skip them.
    if (pattern == m_shownPattern) return;
    m_shownPattern = pattern;
    m_parts->SetParts(pattern);
}

void QLibBasicButton::OnUpdate() {
    if (!m_parts) return;
    // A held button looks on even before its click takes effect: Held with focus gives "on|focus".
    // Disabled outranks the focus.
    const bool on = m_status & (ButtonStatus::On | ButtonStatus::Held);
    if (m_status & ButtonStatus::Disabled)
        ShowPattern(on ? kPatternOnDisabled : kPatternOffDisabled);
    else if (m_status & ButtonStatus::Focused)
        ShowPattern(on ? kPatternOnFocus : kPatternOffFocus);
    else
        ShowPattern(on ? kPatternOn : kPatternOff);
}
