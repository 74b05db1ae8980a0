/*
 * Turns key and mouse samples into the states of logical buttons. Update does the work: it reads
 * the bound keys, takes a button as down when one of its keys is, and compares that with the
 * previous call to find presses, holds, repeats and releases. The query methods only report what
 * the last Update, or a SetState after it, left behind, so Update has to run before them in a
 * frame. Changed bindings take effect at the next Update, which rebuilds the list of keys to read.
 */
#include "shell/input.h"

#include "core/counter.h"
#include "core/if_singleton.h"
#include "platform/keyboard.h"
#include "shell/mouse.h"

QLibInput::QLibInput() {
    auto watch = [this](int from, int to) {
        for (int i = from; i <= to; ++i) m_watched[i] = 1;
    };
    watch(0x01, 0x04);
    watch(0x08, 0x09);
    watch(0x0C, 0x0D);
    watch(0x10, 0x14);
    watch(0x1B, 0x1B);
    watch(0x20, 0x29);
    watch(0x2B, 0x39);
    watch(0x41, 0x5A);
    watch(0x60, 0x89);
    watch(0x92, 0x92);
    watch(0x95, 0x96);
    watch(0xBA, 0xC0);
    watch(0xDB, 0xDF);
    watch(0xE2, 0xE2);
    if (uint8_t minus = platform::VirtualKeyForChar('-')) m_watched[minus] = 1;
    ResetBindings();
}

HRESULT QLibInput::Clear() {
    m_buttons.clear();
    m_bindingsChanged = true;
    return QLIB_S_OK;
}

HRESULT QLibInput::RemoveButton(uint32_t code) {
    m_buttons.erase(code);
    m_bindingsChanged = true;
    return QLIB_S_OK;
}

HRESULT QLibInput::ResetBindings() {
    // Each code first stands for its own key; keys that are not watched stay bound but are never
    // read.
    for (uint32_t i = 0; i < 256; ++i) {
        AddButton(i, 1);
        BindKey(i, i);
    }
    const struct {
        uint32_t code;
        uint32_t keys[2];
    } rows[] = {{QLIB_INPUT_UP, {VK_UP, VK_NUMPAD8}},     {QLIB_INPUT_DOWN, {VK_DOWN, VK_NUMPAD2}},
                {QLIB_INPUT_LEFT, {VK_LEFT, VK_NUMPAD4}}, {QLIB_INPUT_RIGHT, {VK_RIGHT, VK_NUMPAD6}},
                {QLIB_INPUT_DECIDE, {VK_RETURN, 0}},      {QLIB_INPUT_CANCEL, {VK_ESCAPE, 0}}};
    for (const auto& r : rows) {
        AddButton(r.code, 1);
        for (uint32_t k : r.keys) BindKey(r.code, k);
    }
    return QLIB_S_OK;
}

HRESULT QLibInput::AddButton(uint32_t code, int32_t repeat) {
    // Creates the button if it is missing; one that exists keeps its keys and only changes its
    // repeat mode, where 1 turns repeating on in Update.
    m_buttons[code].repeat = repeat;
    m_bindingsChanged = true;
    return QLIB_S_OK;
}

HRESULT QLibInput::BindKey(uint32_t code, uint32_t virtualKey) {
    if (virtualKey == 0) return QLIB_S_OK;
    m_buttons[code].keys.push_back(virtualKey);
    m_bindingsChanged = true;
    return QLIB_S_OK;
}

HRESULT QLibInput::SetRepeat(int32_t delay, int32_t interval) {
    m_repeatDelay = delay;
    m_repeatInterval = interval;
    return QLIB_S_OK;
}

const QLibInput::LogicalButton* QLibInput::FindButton(uint32_t code) const {
    auto it = m_buttons.find(code);
    return it == m_buttons.end() ? nullptr : &it->second;
}

uint32_t QLibInput::GetState(uint32_t code) {
    if (m_idle) return 0;  // every button without a state: no need to look one up
    const LogicalButton* b = FindButton(code);
    return b && !m_blocked ? b->state : 0;
}

bool QLibInput::IsTriggered(uint32_t code) { return (GetState(code) & 0x10) != 0; }

int32_t QLibInput::GetHoldTime(uint32_t code) {
    if (m_idle) return 0;
    const LogicalButton* b = FindButton(code);
    if (!b || m_blocked || b->state == 0) return 0;
    // This is 0 in the update of the press, and still gives the full time in the update of the
    // release, since pressTime is kept.
    return m_pollTime - b->pressTime;
}

HRESULT QLibInput::SetState(uint32_t code, uint32_t state) {
    auto it = m_buttons.find(code);
    if (it != m_buttons.end()) it->second.state = state;
    // Without this, GetState would answer 0 for an idle set; the next Update computes the state
    // anew.
    m_idle = false;
    return QLIB_S_OK;
}

int16_t QLibInput::Sample(uint32_t key, bool muted) {
    if (muted) {
        // The key is read although the answer is dropped: on Windows the read clears the
        // pressed-since-last-call bit, so a press made while muted does not turn up afterwards.
        platform::Keyboard().GetAsyncKeyState(uint8_t(key));
        return 0;
    }
    IQMouse* mouse = QLibIfSingleton<IQMouse>::Get(IID_IQMouse);
    if (key == 0x88) return int16_t(mouse && mouse->GetWheel() > 0 ? 0x8000 : 0);
    if (key == 0x89) return int16_t(mouse && mouse->GetWheel() < 0 ? 0x8000 : 0);
    if (key == VK_LBUTTON || key == VK_RBUTTON || key == VK_MBUTTON) {
        const uint32_t flags = mouse ? mouse->GetButton(key == VK_LBUTTON ? 0 : key == VK_RBUTTON ? 1 : 2) : 0;
        // The mouse shows one change of a button per frame: a release reads as up, so a
        // click that came within one frame is a press in its frame and a release in the next.
        uint16_t s = 0;
        if (flags & (QLIB_MOUSE_DOWN | QLIB_MOUSE_DOUBLE | QLIB_MOUSE_HELD)) s = 0x8000;
        if (flags & (QLIB_MOUSE_DOWN | QLIB_MOUSE_DOUBLE)) s |= 1;
        return int16_t(s);
    }
    return int16_t(platform::Keyboard().GetAsyncKeyState(uint8_t(key)));
}

HRESULT QLibInput::Update(bool active) {
    IQCounter* clock = QLibIfSingleton<IQCounter>::Get(IID_IQCounterGet);
    const int32_t now = clock ? clock->GetTotal() : 0;
    m_blocked = false;
    m_anyPressed = false;
    m_anyActive = false;
    for (bool& r : m_read) r = false;
    if (!active) m_inactiveTime = now;
    m_pollTime = now;
    // While inactive, m_inactiveTime follows the clock, so keys stay muted for the first 200 units
    // after that: last inactive at 1000, still muted at 1199, read at 1200.
    const bool muted = uint32_t(now - m_inactiveTime) < 200u;

    m_prevMousePos = m_mousePos;
    if (IQMouse* mouse = QLibIfSingleton<IQMouse>::Get(IID_IQMouse)) m_mousePos = *mouse->GetPos();
    m_mouseMoved = !(m_prevMousePos == m_mousePos);

    if (m_bindingsChanged) {
        // The table drops duplicates, so a key shared by several buttons is read once per update
        // and they all see the same sample.
        bool bound[256] = {};
        for (const auto& [code, b] : m_buttons)
            for (uint32_t key : b.keys)
                if (key < 256 && m_watched[key]) bound[key] = true;
        m_boundKeys.clear();
        for (uint32_t key = 0; key < 256; ++key)
            if (bound[key]) m_boundKeys.push_back(uint8_t(key));
        m_bindingsChanged = false;
        m_idle = false;
    }
    bool anyDown = false;
    for (uint8_t key : m_boundKeys) {
        m_sample[key] = Sample(key, muted);
        m_read[key] = true;
        anyDown |= (m_sample[key] & int16_t(0x8001)) != 0;
    }
    // With no button down or showing a state and no key pressed, the pass below would change
    // nothing.
    if (m_idle && !anyDown) return QLIB_S_OK;

    bool idle = true;
    for (auto& [code, b] : m_buttons) {
        bool down = false;
        for (uint32_t key : b.keys) {
            if (key >= 256 || !m_watched[key]) continue;
            if (!m_read[key]) {
                m_sample[key] = Sample(key, muted);
                m_read[key] = true;
            }
            // Bit 0x8000 means down now and bit 1 pressed since the last read, so a tap between
            // two updates still counts as down once.
            if (m_sample[key] & int16_t(0x8001)) down = true;
        }
        if (down) m_anyActive = true;
        b.state = 0;
        if (b.down && down) {
            b.state = QLIB_INPUT_HELD;
            const int32_t held = m_pollTime - b.pressTime;
            if (b.repeat == 1) {
                if (b.repeatCount <= 0) {
                    if (held > m_repeatDelay) {
                        b.state = QLIB_INPUT_REPEAT;
                        b.repeatCount = 1;
                    }
                } else if (m_repeatInterval > 0 && held > m_repeatDelay + m_repeatInterval * b.repeatCount) {
                    b.state = QLIB_INPUT_REPEAT;
                    // Repeats missed in a slow frame are dropped. With delay 500 and interval 100,
                    // the first repeat comes above 500 and the next above 600; if held is then
                    // 850, the count becomes 350 / 100 + 1 = 4 and the next is due above 900.
                    b.repeatCount = int32_t(uint32_t(held - m_repeatDelay) / uint32_t(m_repeatInterval) + 1);
                }
            }
        } else if (b.down && !down) {
            b.state = QLIB_INPUT_RELEASED;
            b.repeatCount = 0;
            m_anyActive = true;
        } else if (!b.down && down) {
            b.state = QLIB_INPUT_PRESSED;
            b.pressTime = m_pollTime;
            b.repeatCount = 0;
            m_anyPressed = true;
        }
        b.down = down ? 1 : 0;
        // A release still has a state to show, so the set becomes idle one update later at the
        // earliest.
        idle &= !b.down && b.state == 0;
    }
    m_idle = idle;
    return QLIB_S_OK;
}
