// Effect_ShakeLayer: shakes the screen (by moving the display's source rectangle) or
// stage layers (around their rest positions) for the effect line "shake".
//
// "time" is total,decay,ease: the job closes once the total has passed (0: never; the
// decay limits it), the envelope falls from 1 to 0 over the decay by the Ease curve.
// "x" and "y" are amplitude,period,phase per axis; "edge" 0 gives a sine wave, any
// other value a sharper wave with straighter flanks. "target" is "sc" (the screen),
// "st" (the ten stand layers) or one layer's name. While a request handler runs the
// layers stand still (the clock goes on).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/counter.h"
#include "stage/sc_effect.h"

// Offset of one axis at time t (ms) for the envelope e: the sine wave (edge 0) or the
// edge wave. A period of 0, or an edge period too short to divide into quarters,
// rests (0). The result is always finite.
float ShakeOffset(int32_t t, int32_t amplitude, int32_t period, int32_t phase, int32_t edge, float envelope);

class Effect_ShakeLayer : public QLibScEffect {
public:
    static constexpr int32_t kDefaultBlockingTime = 1000;

    void Setup(IQCDBNode* entry, IQCDBNode* page) override;
    void Update() override;
    void OnEnd() override;

    int32_t GetTotalTime() const { return m_totalTime; }
    int32_t GetDecayTime() const { return m_decayTime; }

private:
    struct Rest {
        float x, y, z;
    };
    std::vector<std::string> TargetNames() const;
    bool TargetsScreen() const { return m_target == "sc"; }

    int32_t m_totalTime = 0;
    int32_t m_decayTime = 0;
    int32_t m_easeType = 0;
    std::string m_target;
    int32_t m_x[3] = {0, 0, 0};  // amplitude, period, phase
    int32_t m_y[3] = {0, 0, 0};
    int32_t m_edge = 0;
    QLibTimeCounter m_timer;
    std::map<std::string, Rest> m_rest;
};
