/*
 * Fades from an old scene to a new one while sine waves push their rows sideways, with a white
 * flash on top. Update turns the elapsed time into a level from 0 to 255 and a wave phase; Draw
 * derives the row shifts, the new scene's opacity and the flash from these two, so Update has to
 * run before it. The old scene swings ever wider as the new one fades in and settles.
 */
#include "stage/raster_fade.h"

#include <cmath>
#include <cstring>

#include "stage/fade_mix.h"

namespace {
constexpr float kPi = 3.141592f;
}

SfRasterFade::SfRasterFade(int32_t period, int32_t wavelength, int32_t oldAmplitude, int32_t newAmplitude)
    : m_period(static_cast<float>(period)),
      m_wavelength(static_cast<float>(wavelength)),
      m_oldAmplitude(oldAmplitude),
      m_newAmplitude(newAmplitude) {
    // Update and Wave test for these zeros themselves and leave the term concerned at 0.
    if (period == 0 || wavelength == 0) ReportMisuse("ラスターの周期か波長が0です");
}

void SfRasterFade::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    // Reaching the end gives exactly 255, and the same test catches a total of 0 before the
    // division.
    m_level = m_elapsed >= total ? 255.0f : 255.0f * static_cast<float>(m_elapsed) / static_cast<float>(total);
    // A period of 0 keeps the wave's phase still instead of dividing by zero.
    m_phase = m_period != 0.0f ? static_cast<float>(m_elapsed) / m_period * kPi * 2.0f : 0.0f;
}

float SfRasterFade::Wave(int32_t i) const {
    const float along = m_wavelength != 0.0f ? static_cast<float>(i) / m_wavelength * kPi * 2.0f : 0.0f;
    // Odd rows are half a turn ahead, so neighbouring rows move in opposite directions. With
    // wavelength 40 and phase 0, row 10 gives 1 and row 11 about -0.99.
    return std::sin(along + m_phase + ((i & 1) ? kPi : 0.0f));
}

float SfRasterFade::Weight(int32_t i, int32_t h) const {
    const float r = static_cast<float>(i) / static_cast<float>(h);
    // Grows from 0.1 at i = 0 towards 1 at i = h, with 0.55 halfway. Draw counts i from the last
    // row, so the first row of the picture swings most.
    return (1.0f - r) * 0.1f + r;
}

// The swing grows from 0 to the full amplitude along 1 - cos. At half the level an amplitude of
// 100 has reached 29, before the wave and the row weight are applied.
int32_t SfRasterFade::OldShift(int32_t i, int32_t h) const {
    const int32_t e = static_cast<int32_t>(m_level * 1000.0f);
    int32_t a = m_oldAmplitude;
    if (m_oldAmplitude != 0 && e < 255000)
        a = static_cast<int32_t>(m_oldAmplitude * (1.0f - std::cos(e / 255000.0f * kPi * 0.5f)));
    return static_cast<int32_t>(a * Wave(i) * Weight(i, h));
}

// The reverse of OldShift: the swing starts at the full amplitude and shrinks along 1 - sin, so
// the new scene's rows lie in place at the end.
int32_t SfRasterFade::NewShift(int32_t i, int32_t h) const {
    const int32_t e = static_cast<int32_t>(m_level * 1000.0f);
    int32_t b = 0;
    if (m_newAmplitude != 0 && e < 255000)
        b = e < 0 ? m_newAmplitude
                  : static_cast<int32_t>(m_newAmplitude * (1.0f - std::sin(e / 255000.0f * kPi * 0.5f)));
    return static_cast<int32_t>(b * Wave(i) * Weight(i, h));
}

uint8_t SfRasterFade::NewOpacity() const {
    const int32_t e = static_cast<int32_t>(m_level * 1000.0f);
    if (e >= 255000) return 255;
    if (e < 0) return 0;
    const float q = e / 255000.0f;
    // An S-shaped curve: a quarter of the way gives 37, half gives 127. The end returns 255 above,
    // free of rounding.
    return static_cast<uint8_t>(255.0f * (std::cos(3.141592f - q * 3.141592f) + 1.0f) * 0.5f);
}

// Climbs to m_flash while the level goes from 0 to 128, then falls twice as fast and is gone at
// 192. With m_flash 200, level 64 gives 58 and level 160 gives 141.
uint8_t SfRasterFade::FlashStrength() const {
    const float P = m_flash, f = m_level;
    if (f < 128.0f) {
        const int32_t e1 = static_cast<int32_t>(f * 1000.0f);
        if (e1 >= 128000) return m_flash;
        if (e1 < 0) return 0;
        return static_cast<uint8_t>(P * (1.0f - std::cos(e1 / 128000.0f * kPi * 0.5f)));
    }
    const int32_t e2 = static_cast<int32_t>((f - 128.0f) * 2000.0f);
    if (e2 >= 128000) return 0;
    if (e2 < 0) return m_flash;
    return static_cast<uint8_t>(P * std::cos(e2 / 128000.0f * kPi * 0.5f));
}

void SfRasterFade::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (DrawEnds(dest, clip, current)) return;
    IQBg* old = m_old.Get();
    // The old scene's size drives the loops below for the destination and the new scene too, so
    // those must be at least as large.
    const int32_t w = old->GetSizePtr()->cx, h = old->GetSizePtr()->cy;
    // The old scene's rows, shifted, with the uncovered ends black: plain row copies.
    uint32_t* d = dest->GetPixels();
    const uint32_t* o = old->GetPixels();
    const int32_t dp = dest->GetPitch() / 4, op = old->GetPitch() / 4;
    for (int32_t i = 0; i < h; ++i) {
        const int32_t y = h - 1 - i;
        int32_t dx = OldShift(i, h);
        // Without this limit kept would go negative and wrap to a huge size. At a shift of w the
        // row is entirely black; at 30 of 800, 30 pixels are black and 770 copied.
        if (dx > w) dx = w;
        if (dx < -w) dx = -w;
        uint32_t* dr = d + static_cast<size_t>(y) * dp;
        const uint32_t* orow = o + static_cast<size_t>(y) * op;
        const size_t kept = static_cast<size_t>(w - (dx < 0 ? -dx : dx));
        if (dx >= 0) {
            std::memset(dr, 0, static_cast<size_t>(dx) * 4);
            std::memcpy(dr + dx, orow, kept * 4);
        } else {
            std::memcpy(dr, orow - dx, kept * 4);
            std::memset(dr + kept, 0, static_cast<size_t>(-dx) * 4);
        }
    }
    const uint8_t opacity = NewOpacity();
    // The new scene's rows over them at the opacity (255: the new pixels themselves).
    const uint32_t* c = current->GetPixels();
    const int32_t cp = current->GetPitch() / 4;
    const int32_t weight = opacity * 128;
    if (opacity)
        for (int32_t i = 0; i < h; ++i) {
            const int32_t y = h - 1 - i;
            const int32_t sx = NewShift(i, h);
            // Only the overlap is mixed, so where the new row has moved away the old scene shows
            // instead of black. A shift of 30 writes from column 30 on, reading the new row from
            // its column 0.
            const int32_t x0 = sx > 0 ? sx : 0, x1 = sx < 0 ? w + sx : w;
            if (x1 <= x0) continue;
            uint32_t* dr = d + static_cast<size_t>(y) * dp;
            const uint32_t* crow = c + static_cast<size_t>(y) * cp;
            fade::MixRow(dr + x0, crow + x0 - sx, dr + x0, x1 - x0, [weight](int32_t) { return weight; });
        }
    // The flash: white added at its strength, saturating at full brightness.
    if (const uint8_t flash = FlashStrength()) {
        // Puts the strength into the three colour bytes and 0 into the top one, so alpha stays as
        // it is: 0x28 becomes 0x282828.
        const uint32_t add = flash * 0x010101u;
        for (int32_t y = 0; y < h; ++y) {
            uint32_t* dr = d + static_cast<size_t>(y) * dp;
            int32_t x = 0;
#if defined(__SSE2__)
            const __m128i av = _mm_set1_epi32(static_cast<int32_t>(add));
            for (; x + 4 <= w; x += 4) {
                __m128i* at = reinterpret_cast<__m128i*>(dr + x);
                _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), av));
            }
#endif
            // Takes the pixels left over from the groups of four, or the whole row without SSE2.
            // Each channel is capped by itself, as in the SSE2 loop, so nothing carries into the
            // next one.
            for (; x < w; ++x) {
                uint32_t v = dr[x], out = v & 0xff000000u;
                for (int ch = 0; ch < 24; ch += 8) {
                    const uint32_t c = ((v >> ch) & 0xff) + flash;
                    out |= (c > 255 ? 255 : c) << ch;
                }
                dr[x] = out;
            }
        }
    }
}
