// SfRasterFade: the old scene's rows swing sideways along a sine wave of growing
// amplitude while the new scene, rippling ever less, fades in over it; odd rows move
// against even ones, and a white flash brightens the middle of the fade.
#pragma once
#include <cstdint>

#include "stage/fade_common.h"

class SfRasterFade : public FaderPluginBase {
public:
    // period t in ms, wavelength l in rows (0 stills that part of the wave), old and
    // new amplitudes in pixels.
    SfRasterFade(int32_t period, int32_t wavelength, int32_t oldAmplitude, int32_t newAmplitude);

    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;

    float GetLevel() const { return m_level; }
    float GetPhase() const { return m_phase; }
    // The sideways shifts of row i (counted from the bottom) at the current level.
    int32_t OldShift(int32_t i, int32_t h) const;
    int32_t NewShift(int32_t i, int32_t h) const;
    uint8_t NewOpacity() const;
    uint8_t FlashStrength() const;

private:
    float Wave(int32_t i) const;
    float Weight(int32_t i, int32_t h) const;

    float m_period, m_wavelength;
    int32_t m_oldAmplitude, m_newAmplitude;
    uint8_t m_flash = 80;
    float m_level = 0.0f;
    float m_phase = 0.0f;
};
