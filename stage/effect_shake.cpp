/*
 * Moves the screen or stage layers by an offset worked out anew from the clock on each update.
 * Setup reads the waves and records where the layers rest, Update adds the offset to those rest
 * positions, and OnEnd puts everything back. The offsets are never added to a layer's current
 * position, so errors cannot build up. That makes m_rest the state to protect: it must hold
 * positions taken before any shaking.
 */
#include "stage/effect_shake.h"

#include <algorithm>
#include <cmath>

#include "core/if_singleton.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/display.h"
#include "sprite/sprite.h"
#include "stage/ease.h"
#include "stage/effect_params.h"
#include "storage/cdb_node.h"

namespace {

// Presents the screen shifted by (dx, dy): the display's source rectangle of the mode's
// size, moved.
void ShiftScreen(int32_t dx, int32_t dy) {
    IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
    if (!display) return;
    int32_t w = 0, h = 0;
    display->GetMode(&w, &h, nullptr, nullptr);
    // Both edges move by the same amount, so the rectangle keeps the mode's size and the picture
    // is moved, not scaled. An offset of (0, 0) restores the normal view.
    const RECT source{dx, dy, w + dx, h + dy};
    display->SetSourceRect(&source);
}

// Offsets beyond any screen are cut before they become integers.
constexpr float kOffsetLimit = 1.0e6f;

int32_t ToPixels(float v) {
    // This test has to come before the clamp, which would pass a NaN through to an integer
    // conversion with no defined result. The conversion cuts toward zero, so 0.9 and -0.9 both
    // give 0.
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(v, -kOffsetLimit, kOffsetLimit));
}

}  // namespace

float ShakeOffset(int32_t t, int32_t amplitude, int32_t period, int32_t phase, int32_t edge, float envelope) {
    if (period == 0) return 0.0f;
    // The sum is made in 64 bits because t plus a large phase could overflow 32.
    const int64_t T = int64_t(t) + phase;
    float offset = 0.0f;
    if (edge == 0) {
        const float angle = float(T) * 6.28318f / float(period);
        offset = float(amplitude) * envelope * float(std::sin(double(angle)));
    } else {
        // The edge wave is built from four quarters. With period 400, amplitude 10, edge 1 and
        // envelope 1, T = 50 gives Q = 100, k = 0 and r = 0.5, so the offset is about 5.06; T =
        // 250 gives k = 2 and about -5.06.
        const int64_t Q = period / 4;
        // A negative T would give a negative quarter and remainder, so this wave rests until T
        // reaches 0. The sine wave has no such wait.
        if (Q == 0 || T < 0) return 0.0f;
        // A larger edge makes q smaller, and the sine of a small angle is nearly straight, so the
        // flanks straighten. Dividing by s keeps the peak at the amplitude whatever the edge.
        const float q = 1.570795f / (float(edge) * 5.0f);
        const float s = float(std::sin(double(q)));
        if (s == 0.0f || !std::isfinite(s)) return 0.0f;
        const int64_t k = (T / Q) % 4;
        const float r = float(T % Q) / float(Q);
        const float a = float(amplitude) * envelope;
        switch (k) {
            case 0: offset = a * float(std::sin(double(q * r))) / s; break;
            case 1: offset = a * float(std::sin(double((1.0f - r) * q))) / s; break;
            case 2: offset = -a * float(std::sin(double(q * r))) / s; break;
            default: offset = -a * float(std::sin(double((1.0f - r) * q))) / s; break;
        }
    }
    return std::isfinite(offset) ? offset : 0.0f;
}

std::vector<std::string> Effect_ShakeLayer::TargetNames() const {
    std::vector<std::string> names;
    if (TargetsScreen()) return names;
    if (m_target == "st") {
        for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("st") + c);
    } else {
        names.push_back(m_target);
    }
    return names;
}

void Effect_ShakeLayer::Setup(IQCDBNode* entry, IQCDBNode* page) {
    if (!entry) {
        Close();
        return;
    }
    int32_t time[3];
    ReadEffectTriple(EffectParamText(entry, "time").c_str(), time);
    m_totalTime = time[0];
    m_decayTime = time[1];
    m_easeType = time[2];
    // A time of 3000 with a decay of 1000 ends at 1000, when the envelope has run out. A total of
    // 0 stays 0 and sets no end.
    if (m_decayTime != 0) m_totalTime = std::min(m_totalTime, m_decayTime);

    if (EffectLifetime(entry) == 0 || (m_totalTime == 0 && m_timer.GetPhase() == 0)) {
        if (EffectCommandOf(entry) == "shake") {
            m_target = EffectParamText(entry, "target");
            ReadEffectTriple(EffectParamText(entry, "x").c_str(), m_x);
            ReadEffectTriple(EffectParamText(entry, "y").c_str(), m_y);
            m_edge = EffectParamInt(entry, "edge");
            // Without an id and a total time the shake would have no end of its own, so it gets
            // the default one.
            if (EffectParamText(entry, "id").empty() && m_totalTime == 0) m_totalTime = kDefaultBlockingTime;
        }
        if (!TargetsScreen() && GetOwner()) {
            for (const std::string& name : TargetNames()) {
                QLibSprite* layer = GetOwner()->GetEffectLayer(name.c_str());
                // A layer already in m_rest is skipped: if Setup runs again during a shake, the
                // shifted position would otherwise be taken for the rest position.
                if (!layer || m_rest.count(name)) continue;
                // The whole position is kept, so that a stand that was moved returns
                // to where it stood.
                const float* p = layer->GetPosition();
                m_rest[name] = Rest{p[0], p[1], p[2]};
            }
        }
        m_timer.Start(0, 0);
    }
    if (page && !TargetsScreen() && IsAttached()) {
        if (IQCDBDataLong* dynamic = page->CreateLong(treepath::kPageSettingSceneFadeDynamic)) dynamic->Set(1);
    }
}

void Effect_ShakeLayer::Update() {
    if (m_timer.GetPhase() == 0) {
        // The first Update only restarts the clock, so time spent between Setup and the first
        // frame does not eat into the shake.
        m_timer.Start(0, 1);
        return;
    }
    const int32_t t = m_timer.GetTime();
    const float envelope = m_decayTime == 0 ? 1.0f : 1.0f - EaseWeight(m_easeType, m_decayTime, t);
    float dx = ShakeOffset(t, m_x[0], m_x[1], m_x[2], m_edge, envelope);
    float dy = ShakeOffset(t, m_y[0], m_y[1], m_y[2], m_edge, envelope);
    IQScPlayer* player = GetOwner() ? GetOwner()->GetEffectPlayer() : nullptr;
    // Zero offsets still go through the code below, which puts the target at rest instead of
    // freezing it off its place.
    if (player && player->IsRequestRunning()) dx = dy = 0.0f;

    if (TargetsScreen()) {
        ShiftScreen(ToPixels(dx), ToPixels(dy));
    } else if (GetOwner()) {
        for (const std::string& name : TargetNames()) {
            QLibSprite* layer = GetOwner()->GetEffectLayer(name.c_str());
            if (!layer) continue;
            auto it = m_rest.find(name);
            const Rest rest = it == m_rest.end() ? Rest{0, 0, 0} : it->second;
            layer->SetPosition(ToPixels(rest.x + dx), ToPixels(rest.y + dy), ToPixels(rest.z));
        }
    }
    // The test comes after the move, and a total of 0 never closes the job here.
    if (m_totalTime != 0 && t > m_totalTime) Close();
}

// Each restored layer is dropped from m_rest, so a later Setup records its position afresh. Layers
// without a record are left where they are.
void Effect_ShakeLayer::OnEnd() {
    if (TargetsScreen()) {
        ShiftScreen(0, 0);
        return;
    }
    for (const std::string& name : TargetNames()) {
        QLibSprite* layer = GetOwner() ? GetOwner()->GetEffectLayer(name.c_str()) : nullptr;
        auto it = m_rest.find(name);
        if (!layer || it == m_rest.end()) continue;
        layer->SetPosition(ToPixels(it->second.x), ToPixels(it->second.y), ToPixels(it->second.z));
        m_rest.erase(it);
    }
}
