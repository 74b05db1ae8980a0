// Logical buttons: numeric codes bound to keyboard virtual keys, the three mouse buttons
// (codes 1, 2, 4) and the two wheel directions (0x88 away from the user, 0x89 toward).
// Update samples every bound key once per frame and moves each button through pressed
// (0x111), held (0x100), auto-repeat (0x110), released (0x002) and idle (0).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/interface_guids.h"
#include "core/object.h"
#include "image/geometry.h"
#include "shell/window.h"

constexpr uint32_t QLIB_INPUT_PRESSED = 0x111;
constexpr uint32_t QLIB_INPUT_HELD = 0x100;
constexpr uint32_t QLIB_INPUT_REPEAT = 0x110;
constexpr uint32_t QLIB_INPUT_RELEASED = 0x002;
constexpr uint32_t QLIB_INPUT_UP = 0x1000, QLIB_INPUT_DOWN = 0x1001, QLIB_INPUT_LEFT = 0x1002,
                   QLIB_INPUT_RIGHT = 0x1003, QLIB_INPUT_DECIDE = 0x1005, QLIB_INPUT_CANCEL = 0x1006;

class IQInput : public IUnknown {
public:
    static constexpr GUID IID = IID_IQInput;
    virtual HRESULT Init(IQWindow* window) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT RemoveButton(uint32_t code) = 0;
    virtual HRESULT ResetBindings() = 0;
    virtual HRESULT AddButton(uint32_t code, int32_t repeat) = 0;
    virtual HRESULT BindKey(uint32_t code, uint32_t virtualKey) = 0;
    virtual HRESULT SetRepeat(int32_t delay, int32_t interval) = 0;
    virtual uint32_t GetState(uint32_t code) = 0;
    virtual bool IsTriggered(uint32_t code) = 0;
    virtual int32_t GetHoldTime(uint32_t code) = 0;
    virtual bool AnyPressed() = 0;
    virtual bool AnyChanged() = 0;
    virtual HRESULT SetState(uint32_t code, uint32_t state) = 0;
    virtual const POINT* GetMousePos() = 0;
    virtual bool IsMouseMoved() = 0;
    virtual HRESULT Block() = 0;
    virtual bool IsBlocked() = 0;
    virtual HRESULT Update(bool active) = 0;
};

class QLibInput : public QLibUnknown<IQInput> {
public:
    static constexpr GUID CLSID = MakeGUID("{4a9de709-7e6c-40c8-92aa-f0871a0ba6c7}");

    struct LogicalButton {
        std::vector<uint32_t> keys;
        int32_t pressTime = 0;
        int32_t down = 0;
        uint32_t state = 0;
        int32_t repeat = 0;
        int32_t repeatCount = 0;
    };

    QLibInput();

    HRESULT Init(IQWindow*) override { return QLIB_S_OK; }
    HRESULT Clear() override;
    HRESULT RemoveButton(uint32_t code) override;
    HRESULT ResetBindings() override;
    HRESULT AddButton(uint32_t code, int32_t repeat) override;
    HRESULT BindKey(uint32_t code, uint32_t virtualKey) override;
    HRESULT SetRepeat(int32_t delay, int32_t interval) override;
    uint32_t GetState(uint32_t code) override;
    bool IsTriggered(uint32_t code) override;
    int32_t GetHoldTime(uint32_t code) override;
    bool AnyPressed() override { return !m_blocked && m_anyPressed; }
    bool AnyChanged() override { return !m_blocked && m_anyActive; }
    HRESULT SetState(uint32_t code, uint32_t state) override;
    const POINT* GetMousePos() override { return &m_mousePos; }
    bool IsMouseMoved() override { return m_mouseMoved; }
    HRESULT Block() override {
        m_blocked = true;
        return QLIB_S_OK;
    }
    bool IsBlocked() override { return m_blocked; }
    HRESULT Update(bool active) override;

    const LogicalButton* FindButton(uint32_t code) const;

private:
    int16_t Sample(uint32_t key, bool muted);

    std::unordered_map<uint32_t, LogicalButton> m_buttons;
    int32_t m_repeatDelay = 400;
    int32_t m_repeatInterval = 150;
    uint8_t m_watched[256] = {};
    int32_t m_pollTime = 0;
    bool m_blocked = false;
    bool m_mouseMoved = false;
    POINT m_mousePos{};
    POINT m_prevMousePos{};
    bool m_anyPressed = false;
    bool m_anyActive = false;
    int32_t m_inactiveTime = 0;
    bool m_read[256] = {};
    // The watched keys some button is bound to, made again after the bindings change.
    std::vector<uint8_t> m_boundKeys;
    bool m_bindingsChanged = true;
    // Every button was up and without a state after the last Update (SetState clears it):
    // while no bound key reads down, the next Update changes nothing, and every state
    // asked for is 0.
    bool m_idle = false;
    int16_t m_sample[256] = {};
};
