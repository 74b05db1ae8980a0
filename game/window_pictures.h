// Numbers the game's window pictures carry in their layer options (frame times of an
// animation, the line pitch of a text area).
#pragma once
#include <cstdint>

#include "image/bg.h"

// The option text of a layer instance read as a decimal integer (leading blanks and a
// sign allowed, anything after the digits ignored, out-of-range values saturated); 0
// without the picture, the instance or an option, or when the option has no digits.
int32_t LayerOptionNumber(IQBg* picture, const char* layer, int32_t index);
