#include "stage/ease.h"

#include <cmath>

float EaseWeight(int32_t type, int32_t duration, int32_t time) {
    if (time >= duration) return 1.0f;
    if (time < 0) return 0.0f;
    const float t = static_cast<float>(time), d = static_cast<float>(duration);
    const float p = t / d;
    switch (type) {
        case 0: return p;
        case 1: return 1.0f - (1.0f / (d * d)) * (t - d) * (t - d);
        case 2: return static_cast<float>(std::sin(static_cast<double>(static_cast<float>(p * 3.141592 * 0.5))));
        case 3: return 1.0f - static_cast<float>(std::cos(static_cast<double>(static_cast<float>(p * 3.141592 * 0.5))));
        case 4: {
            const float a = static_cast<float>(3.141592 - p * 3.141592);
            return (static_cast<float>(std::cos(static_cast<double>(a))) + 1.0f) * 0.5f;
        }
        default: return 0.0f;
    }
}

int32_t Ease(int32_t type, int32_t duration, int32_t time, int32_t from, int32_t to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time < 0) return from;
    if (type < 0 || type > 4) return from;
    const float k = EaseWeight(type, duration, time);
    return static_cast<int32_t>((1.0f - k) * static_cast<float>(from) + k * static_cast<float>(to));
}
