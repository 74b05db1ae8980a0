// The easing curves every animation of the stage and the game uses: a value moving
// from `from` to `to` over `duration` ms, read at `time` ms.
#pragma once
#include <cstdint>

// Weight of `to` (0..1) at `time`: 0 linear, 1 quadratic ease-out, 2 sine, 3 one minus
// cosine, 4 half cosine; any other type stays at 0 until the end.
float EaseWeight(int32_t type, int32_t duration, int32_t time);
// The eased value, truncated toward zero: `from` when both ends are equal or before the
// start, `to` from the end on, `from` for an unknown type until the end.
int32_t Ease(int32_t type, int32_t duration, int32_t time, int32_t from, int32_t to);
