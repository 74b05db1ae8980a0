// PixelSurface: the kernel library's plain view of a picture's pixels, and the
// rectangle and operation codes that the rectangle dispatchers take.
#pragma once
#include <cstdint>

// Borrowed pixels: owns nothing. Pixel (x, y) is the 32-bit word at
// bits + y * pitch + 4 * x (pitch in bytes). A pixel word holds blue in bits 0-7,
// green 8-15, red 16-23, alpha 24-31 (the bytes B, G, R, A in memory).
struct PixelSurface {
    uint32_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;

    uint32_t* Row(int32_t y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(bits) + static_cast<intptr_t>(y) * pitch);
    }
    uint32_t* PixelAddress(int32_t x, int32_t y) const { return Row(y) + x; }
};

// {left, top, right, bottom}, right and bottom exclusive.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Operation codes of BlendRect (0-31). Code 13 and codes outside 0-31 draw nothing.
namespace BlendOp {
enum : int32_t {
    Copy = 0,
    OpaqueToAlpha = 1,
    Alpha = 2,
    AlphaToAlpha = 3,
    Add = 4,
    LinearBurn = 5,
    Multiply = 6,
    ColorDodge = 7,
    Darken = 8,
    Lighten = 9,
    Screen = 10,
    Premul = 11,
    PremulToPremul = 12,
    AlphaToPremul = 14,
    OpaqueToPremul = 15,
    LayerNormal = 16,
    LayerAdd = 17,
    LayerLinearBurn = 18,
    LayerMultiply = 19,
    LayerScreen = 20,
    LayerOverlay = 21,
    LayerHardLight = 22,
    LayerSoftLight = 23,
    LayerColorDodge = 24,
    LayerColorDodgePremul = 25,
    LayerColorBurn = 26,
    LayerLighten = 27,
    LayerDarken = 28,
    LayerDifference = 29,
    LayerDifferencePremul = 30,
    LayerExclusion = 31,
};
}  // namespace BlendOp
