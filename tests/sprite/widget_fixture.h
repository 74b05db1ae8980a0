// Scripted input for the widget tests: a mouse and a keyboard whose per-frame state
// the test sets, and a root job with a small draw target that runs frames with them.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "core/interface_mng.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "sprite/root_job.h"
#include "sprite/widget_factories.h"

// The engine's factory rows and an interface manager for the life of a test.
struct EngineScope {
    static int Register() {
        QLibAddWidgetFactoryRows();
        return 0;
    }
    int registered = Register();
    QLibInterfaceMng mng;
};

class ScriptedMouse : public QLibUnknown<IQMouse> {
public:
    HRESULT Init(IQWindow*) override { return QLIB_S_OK; }
    bool SetCursor(void*) override { return true; }
    void SetEnabled(bool) override {}
    bool GetFlag() override { return false; }
    bool IsEnabled() override { return true; }
    void SetPos(int32_t x, int32_t y, bool) override { MoveTo(x, y); }
    void Block() override {}
    uint32_t GetButton(uint32_t index) override { return index < 3 ? buttons[index] : 0; }
    int32_t GetWheel() override { return 0; }
    const POINT* GetPos() override { return &pos; }
    bool IsMoved() override { return moved; }
    void MarkMoved() override { moved = true; }
    void SetHideTime(int32_t) override {}
    void ResetHideTimer() override { ++hideTimerResets; }
    void Update(bool) override {}
    void ClearMapping() override {}
    void SetMapping(const RECT*, const RECT*) override {}

    void MoveTo(int32_t x, int32_t y) {
        moved = !(pos.x == x && pos.y == y);
        pos = POINT{x, y};
    }

    POINT pos{-100, -100};
    bool moved = false;
    uint32_t buttons[3] = {};
    int32_t hideTimerResets = 0;
};

class ScriptedInput : public QLibUnknown<IQInput> {
public:
    HRESULT Init(IQWindow*) override { return QLIB_S_OK; }
    HRESULT Clear() override { return QLIB_S_OK; }
    HRESULT RemoveButton(uint32_t) override { return QLIB_S_OK; }
    HRESULT ResetBindings() override { return QLIB_S_OK; }
    HRESULT AddButton(uint32_t, int32_t) override { return QLIB_S_OK; }
    HRESULT BindKey(uint32_t, uint32_t) override { return QLIB_S_OK; }
    HRESULT SetRepeat(int32_t, int32_t) override { return QLIB_S_OK; }
    uint32_t GetState(uint32_t code) override {
        auto it = states.find(code);
        return it == states.end() ? 0 : it->second;
    }
    bool IsTriggered(uint32_t code) override { return (GetState(code) & 0x10) != 0; }
    int32_t GetHoldTime(uint32_t) override { return 0; }
    bool AnyPressed() override { return false; }
    bool AnyChanged() override { return false; }
    HRESULT SetState(uint32_t code, uint32_t state) override {
        states[code] = state;
        return QLIB_S_OK;
    }
    const POINT* GetMousePos() override { return &mousePos; }
    bool IsMouseMoved() override { return false; }
    HRESULT Block() override { return QLIB_S_OK; }
    bool IsBlocked() override { return false; }
    HRESULT Update(bool) override { return QLIB_S_OK; }

    std::map<uint32_t, uint32_t> states;
    POINT mousePos{};
};

// A root job of 320 x 240 with the scripted devices. Frame() runs one frame and then
// turns this frame's edges into the next frame's steady states (down -> held, up ->
// idle, pressed -> held, released -> idle), as the real devices do.
class WidgetFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.mng.GetResult(), QLIB_S_OK);
        root.Reset(new QLibRootJob);
        const SIZE size{320, 240};
        ASSERT_EQ(root->Initialize(&size), QLIB_S_OK);
        mouse.Reset(new ScriptedMouse);
        input.Reset(new ScriptedInput);
        root->SetInputDevices(mouse.Get(), input.Get());
    }
    void TearDown() override {
        if (root) root->CloseAll();
        root.Reset();
    }

    void Frame() {
        root->ProcessFrame();
        mouse->moved = false;
        for (uint32_t& b : mouse->buttons) b = (b & (QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD)) ? QLIB_MOUSE_HELD : 0;
        for (auto& [code, state] : input->states) state = (state & 0x100) ? 0x100 : 0;
    }
    void MouseDown() { mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD; }
    void MouseUp() { mouse->buttons[0] = QLIB_MOUSE_UP; }
    void Key(uint32_t code, uint32_t state) { input->states[code] = state; }

    EngineScope engine;
    ref_ptr<QLibRootJob> root;
    ref_ptr<ScriptedMouse> mouse;
    ref_ptr<ScriptedInput> input;
};
