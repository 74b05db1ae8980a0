#include "stage/ease.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592;

// Weight for a time inside [1, duration), duration positive.
float CurveWeight(uint32_t type, int32_t duration, int32_t time) {
    const float t = static_cast<float>(time), d = static_cast<float>(duration);
    const float p = t / d;
    switch (type) {
        case 0: return p;
        case 1: return 1.0f - (1.0f / (d * d)) * (t - d) * (t - d);
        case 2: return static_cast<float>(std::sin(static_cast<double>(static_cast<float>(p * kPi * 0.5))));
        case 3: return 1.0f - static_cast<float>(std::cos(static_cast<double>(static_cast<float>(p * kPi * 0.5))));
        case 4: {
            const float a = static_cast<float>(kPi - p * kPi);
            return (static_cast<float>(std::cos(static_cast<double>(a))) + 1.0f) * 0.5f;
        }
        default: return 0.0f;
    }
}

}  // namespace

float EaseWeight(uint32_t type, int32_t duration, int32_t time) {
    if (time >= duration) return 1.0f;
    // Every curve is 0 at the start; the quadratic one's formula rounds to just above 0
    // there for many durations, which would leave a fade one step short of its start.
    if (time <= 0) return 0.0f;
    return CurveWeight(type, duration, time);
}

int32_t Ease(uint32_t type, int32_t duration, int32_t time, int32_t from, int32_t to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time <= 0 || type > 4) return from;
    const float k = CurveWeight(type, duration, time);
    return static_cast<int32_t>((1.0f - k) * static_cast<float>(from) + k * static_cast<float>(to));
}

float Ease(uint32_t type, int32_t duration, int32_t time, float from, float to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time <= 0 || type > 4) return from;
    const float k = CurveWeight(type, duration, time);
    return (1.0f - k) * from + k * to;
}
