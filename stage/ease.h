// The easing curves every animation of the stage and the game uses: a value moving
// from `from` to `to` over `duration` ms, read at `time` ms.
//
// Types: 0 linear, 1 quadratic ease-out, 2 sine ease-out, 3 one minus cosine (ease-in),
// 4 half cosine (ease-in-out). Any other type holds `from` until the end. The curves
// are computed in single precision with pi taken as 3.141592, step by step, so that
// every caller sees the same truncated values (build with -ffp-contract=off).
//
// Every curve starts at `from`: at time 0 (and before) the result is `from` exactly,
// also where the rounding of the curve's formula would land one step short of it.
#pragma once
#include <cstdint>

// Weight of `to` (0..1) at `time`: 0 up to the start, 1 from the end on; any other
// type stays at 0 until the end.
float EaseWeight(uint32_t type, int32_t duration, int32_t time);
// The eased value, truncated toward zero: `from` when both ends are equal or up to the
// start, `to` from the end on, `from` for an unknown type until the end.
int32_t Ease(uint32_t type, int32_t duration, int32_t time, int32_t from, int32_t to);
// The same in single precision (ends compared as floats: a NaN end never counts as equal).
float Ease(uint32_t type, int32_t duration, int32_t time, float from, float to);
