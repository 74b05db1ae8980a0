// The scene of tools/game_window_check, shared with the test that draws its pictures
// and checks its screenshots: a story page on a 1024 x 768 screen with the text window,
// its name plate, wait cursor and button row, then a choice window of three rows.
#pragma once
#include <cstdint>

#include "image/geometry.h"

namespace game_window_check {

constexpr int32_t kWidth = 1024, kHeight = 768;

// The layout picture's rectangles.
constexpr RECT kTextWin{0, 540, 1024, 768};  // the band
constexpr RECT kNameWin{48, 496, 308, 548};  // the name plate
constexpr RECT kName{68, 506, 288, 540};     // the name text inside it
constexpr RECT kText{96, 580, 928, 700};     // the page text
constexpr int32_t kLinePitch = 44;           // "%text" option
constexpr int32_t kButtonX = 520, kButtonY = 716, kButtonStep = 70, kButtonW = 62, kButtonH = 32;

// The band picture: kBandW x (kTextWin height), a kBandBorder frame around a fill.
constexpr int32_t kBandW = 96, kBandBorder = 6;
constexpr uint32_t kBandFill = 0xFF1A2A4Au, kBandEdge = 0xFF8FA8D8u;
// The plate: a fill with a lighter frame.
constexpr uint32_t kPlateFill = 0xFF4A2E1Cu, kPlateEdge = 0xFFD8B070u;
// Button parts: one colour per button, brighter when on.
constexpr uint32_t kButtonColour[7] = {0xFF3060A0u, 0xFF30A060u, 0xFFA06030u, 0xFFA03080u,
                                       0xFF6040B0u, 0xFF40A0A0u, 0xFFB0A030u};
// The wait cursor: four 24 x 24 frames of a downward triangle.
constexpr int32_t kCursorSize = 24, kCursorFrames = 4;
constexpr uint32_t kCursorColour = 0xFFFFE060u;
// A choice row: 520 x 60 frames "off", "on", "off focus", "on focus", with "%text".
constexpr int32_t kRowW = 520, kRowH = 60;
constexpr RECT kRowText{40, 16, 480, 48};
constexpr uint32_t kRowFill = 0xFF202838u, kRowEdge = 0xFF607090u;
constexpr uint32_t kRowFocusFill = 0xFF2C3E66u, kRowFocusEdge = 0xFFFFD040u;
// Rows of three on this screen with a text window of no size: 96 apart from 240,
// centred across.
constexpr int32_t kRowX = (kWidth - kRowW) / 2, kRowTop = 240, kRowStep = 96;

// The folder below the output folder that holds the pictures ("pic/parts/frame/...",
// "parts/frame/...").
constexpr const char* kDataFolder = "data";

}  // namespace game_window_check
