// What the parts of the game's menu bar share: the display.
#pragma once
#include <cstdint>

namespace menubar::detail {

// The display's requested mode; false without a display (the outputs then keep their
// presets).
bool DisplayMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel, bool* fullScreen);

}  // namespace menubar::detail
