// The scene of tools/text_check, shared with the test that checks its pictures.
#pragma once
#include <cstdint>

namespace text_check {

constexpr int32_t kWidth = 800, kHeight = 600;
struct Area {
    int32_t x, y, w, h;
};
// The text window and its fill.
constexpr Area kWindow{40, 330, 720, 250};
constexpr uint32_t kWindowColour = 0xFF101830u;
constexpr int32_t kMarginX = 24, kMarginTop = 24;
// Line height of the 28-pixel face plus the 14-pixel spacing (checked by the test).
constexpr int32_t kLinePitch = 44;

constexpr const char* kPlainId = "{6a1f0d41-2c1e-4d8a-9b1a-000000000001}";
constexpr const char* kEdgeId = "{6a1f0d41-2c1e-4d8a-9b1a-000000000002}";
constexpr const char* kShadowId = "{6a1f0d41-2c1e-4d8a-9b1a-000000000003}";
constexpr const char* kBlurId = "{6a1f0d41-2c1e-4d8a-9b1a-000000000004}";
constexpr const char* kRubyId = "{6a1f0d41-2c1e-4d8a-9b1a-000000000005}";

}  // namespace text_check
