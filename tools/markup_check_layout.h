// The scene of tools/markup_check, shared with the test that checks its pictures.
#pragma once
#include <cstdint>

namespace markup_check {

constexpr int32_t kWidth = 800, kHeight = 600;
struct Area {
    int32_t x, y, w, h;
};
// The text window and its fill.
constexpr Area kWindow{40, 300, 720, 280};
constexpr uint32_t kWindowColour = 0xFF182030u;
constexpr int32_t kMarginX = 24, kMarginTop = 28;
// Line height of the 28-pixel face plus the 16-pixel spacing.
constexpr int32_t kLinePitch = 44;

constexpr const char* kTextId = "{6a1f0d41-2c1e-4d8a-9b1a-000000000011}";
constexpr const char* kRubyId = "{6a1f0d41-2c1e-4d8a-9b1a-000000000012}";

}  // namespace markup_check
