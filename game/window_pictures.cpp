/*
 * Reads a layer's option text as a number, parsing it in 64 bits first so that values beyond
 * int32_t can be clamped.
 */
#include "game/window_pictures.h"

#include <climits>
#include <cstdlib>

#include "game/parts_picture.h"

int32_t LayerOptionNumber(IQBg* picture, const char* layer, int32_t index) {
    const char* option = FindLayerOption(picture, layer, index);
    if (!option) return 0;
    const long long value = std::strtoll(option, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}
