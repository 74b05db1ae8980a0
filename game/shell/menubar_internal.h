// What the parts of the game's menu bar share: the display.
#pragma once
#include <cstdint>

namespace menubar::detail {

// The display's requested mode; false without a display (the outputs then keep their
// presets).
bool DisplayMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel, bool* fullScreen);
// The last-write time of a save file (engine path) that opens for reading as a regular
// file; 0 otherwise. Never waits: a named pipe put in the file's place is refused.
uint64_t ReadableWriteTime(const std::string& path);

}  // namespace menubar::detail
