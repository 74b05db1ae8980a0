// The record that describes one sprite on the screen for one frame. Plain data, copied
// as a whole; the dirty-rectangle set reads the screen area from it, the sprites keep
// three copies (local, current, previous).
#pragma once
#include <cstdint>

#include "image/geometry.h"

class IQDrawTarget;

struct SpriteDrawState {
    IQDrawTarget* target = nullptr;
    uint8_t valid = 0;
    uint8_t forceRedraw = 0;
    uint8_t visible = 1;
    uint8_t alpha = 255;
    float x = 0, y = 0, z = 0;
    float originX = 0, originY = 0, originZ = 0;
    int32_t width = 0, height = 0;
    uint8_t clip = 0;
    RECT clipRect{};
    uint8_t transform = 0;
    float matrix[16] = {};
    float corners[4][3] = {};  // top-left, top-right, bottom-left, bottom-right
    uint32_t uiFlags = 0;
    uint32_t pivotMode = 0x22;
    float pivotX = 0, pivotY = 0, pivotZ = 0;
};
