// The widget tests' frame: a root job of 320 x 240 with a scripted mouse and keyboard.
// Frame() runs one frame and then turns this frame's edges into the next frame's
// steady states (down -> held, up -> idle, pressed -> held, released -> idle), as the
// real devices do.
#pragma once
#include "sprite_fakes.h"

class WidgetFrameTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        InitRoot(320, 240);
        mouse.Reset(new FakeMouse);
        input.Reset(new FakeInput);
        root->SetInputDevices(mouse.Get(), input.Get());
    }

    void Frame() {
        SpriteFixture::Frame();
        mouse->moved = false;
        for (uint32_t& b : mouse->buttons) b = (b & (QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD)) ? QLIB_MOUSE_HELD : 0;
        for (auto& [code, state] : input->states) state = (state & 0x100) ? 0x100 : 0;
    }
    void MouseDown() { mouse->buttons[0] = QLIB_MOUSE_DOWN | QLIB_MOUSE_HELD; }
    void MouseUp() { mouse->buttons[0] = QLIB_MOUSE_UP; }
    void Key(uint32_t code, uint32_t state) { input->states[code] = state; }
    uint32_t At(int32_t x, int32_t y) { return root->GetDrawTarget()->GetBg()->GetRows()[y][x] & 0xFFFFFF; }

    ref_ptr<FakeMouse> mouse;
    ref_ptr<FakeInput> input;
};
