// A mouse that tests and benchmarks script frame by frame: the pointer, the three
// buttons' states and the moved flag are plain fields.
#pragma once
#include <cstdint>

#include "shell/mouse.h"

class FakeMouse : public QLibUnknown<IQMouse> {
public:
    HRESULT Init(IQWindow*) override { return QLIB_S_OK; }
    bool SetCursor(void*) override { return true; }
    void SetEnabled(bool) override {}
    bool GetFlag() override { return true; }
    bool IsEnabled() override { return true; }
    void SetPos(int32_t x, int32_t y, bool) override { pos = POINT{x, y}; }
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
    void SetMapping(const RECT* w, const RECT* l) override {
        window = *w;
        logical = *l;
    }
    bool IsButtonDown(uint32_t index) override {
        return index < 3 && (buttons[index] & (QLIB_MOUSE_DOWN | QLIB_MOUSE_DOUBLE | QLIB_MOUSE_HELD)) != 0;
    }
    // Moves the pointer for the next frame (IsMoved true).
    void MoveTo(int32_t x, int32_t y) {
        pos = POINT{x, y};
        moved = true;
    }

    POINT pos{-1000, -1000};
    bool moved = false;
    uint32_t buttons[3] = {0, 0, 0};
    int hideTimerResets = 0;
    RECT window{}, logical{};
};
