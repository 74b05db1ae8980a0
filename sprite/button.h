// Buttons. QLibUIButton turns the mouse and keys that the root job hands it once per
// frame into a press / release state machine, an on state ruled by its type, and a
// status word that says what happened in the last pass; it draws nothing itself.
// QLibBasicButton adds a look: a child parts sprite whose state names follow the
// status ("on" or "off", then "|disable" or "|focus").
//
// Press: mouse button 0 going down over the button, or the decide key (0x1005), while
// the button has the focus. The root job's capture is held exactly while pressed.
// Release: button 0 up over the button, or decide released; up elsewhere, a forced
// release, or the cancel key (0x1006) cancels. A one-shot button ends its press in the
// pass after it whatever the inputs do, and is on for exactly one pass.
//
// The types are Push (on at a click and stays on until SetOn(false)), Toggle (each
// click flips) and OneShot. An invalid type is refused where it is set (reported once
// on the error channel); the button keeps a valid type at all times. Main thread only.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "sprite/sprite_parts.h"
#include "sprite/ui_sprite.h"

namespace ButtonType {
enum : uint32_t { Push = 0, Toggle = 1, OneShot = 2 };
}

namespace ButtonStatus {
enum : uint32_t {
    On = 0x0001,        // the on state at the end of the pass
    Held = 0x0002,      // pressed at the end of the pass
    Disabled = 0x0004,  // UI flag bit 1 was passed in
    Locked = 0x0008,    // UI flag bit 0 (locked, or outside the focus limit) was passed in
    Focused = 0x0010,
    Down = 0x0100,    // a press began
    Up = 0x0200,      // a press ended (release or cancel)
    Cancel = 0x0400,  // the press ended by a cancel (with Up)
    FocusIn = 0x1000,
    FocusOut = 0x2000,
    Changed = 0x4000,  // the on state changed between the passes
};
}

class QLibUIButton : public QLibUISprite {
public:
    // An invalid type is reported and replaced by Push.
    explicit QLibUIButton(uint32_t type = ButtonType::Push, bool actOnRelease = false);
    ~QLibUIButton() override;

    // Stores both and returns 0; an invalid type is reported and refused (0x80004005,
    // nothing changes).
    virtual HRESULT SetType(uint32_t type, bool actOnRelease);
    // Either pointer may be null. Returns 0.
    virtual HRESULT GetType(uint32_t* type, bool* actOnRelease);
    // Hooks for derived buttons; all empty here.
    virtual void OnUpdate() {}  // end of every input pass
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
    virtual void OnPress(bool byMouse) { (void)byMouse; }
    virtual void OnRelease(bool cancelled, bool byMouse) { (void)cancelled, (void)byMouse; }
    virtual void OnDoubleClick() {}  // double click of button 0 on the idle button
    virtual void OnChange() {}       // the on state changed through Click or SetOn

    bool OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) override;
    // Joining a live tree forgets a press; leaving one gives the capture back.
    void OnStart() override;
    void OnEnd() override;

    // No change returns at once; otherwise OnChange when the new value is true, or on
    // any change of a Toggle button. Returns 0.
    HRESULT SetOn(bool on);
    bool IsOn() const { return m_on; }
    bool IsOff() const { return !m_on; }
    // Push and OneShot: on (OnChange) unless on already. Toggle: flips (OnChange).
    void Click();

    bool IsPressed() const { return m_pressed; }
    uint32_t GetStatus() const { return m_status; }
    uint32_t GetPrevStatus() const { return m_prevStatus; }

    static bool IsValidType(uint32_t type) { return type <= ButtonType::OneShot; }

protected:
    uint32_t m_status = 0;
    uint32_t m_prevStatus = 0;

private:
    void BeginPress(bool byMouse);
    void EndPress();
    void CancelPress();

    bool m_on = false;
    bool m_pressed = false;
    bool m_pressedByMouse = false;
    uint32_t m_type = ButtonType::Push;
    bool m_actOnRelease = false;
};

class QLibBasicButton : public QLibUIButton {
public:
    explicit QLibBasicButton(QLibSpriteParts* parts = nullptr, uint32_t type = ButtonType::Push,
                             bool actOnRelease = false);
    ~QLibBasicButton() override;

    // Closes a held parts sprite that is still attached and drops it; a new one is
    // held, set to "off", added as a child at priority 0 and gives the button its size.
    // Returns 0.
    virtual HRESULT SetPartsSprite(QLibSpriteParts* parts);
    virtual QLibSpriteParts* GetPartsSprite() { return m_parts.Get(); }

    // The look: "on" or "off", then "|disable" or "|focus".
    void OnUpdate() override;

private:
    void ShowPattern(const char* pattern);

    ref_ptr<QLibSpriteParts> m_parts;
    const char* m_shownPattern = nullptr;  // the names last given to m_parts
};
