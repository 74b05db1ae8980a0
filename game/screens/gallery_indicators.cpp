/*
 * Presents a completion percentage as counting digits and as a character picture that changes by
 * level. PercSprite derives a value from its counter each frame and hands it to ShowValue, which
 * alone gives the digits and the mark their pictures. PercCharIndicator keeps no level of its own:
 * SetLevel maps the percentage to a frame and applies it at once.
 */
#include "game/screens/gallery_indicators.h"

#include <algorithm>

#include "game/parts_picture.h"

namespace {

int32_t ClampPercent(int32_t v) { return std::clamp(v, 0, 100); }

}  // namespace

PercSprite::PercSprite() {
    for (int32_t i = 0; i < kDigitCount; ++i) {
        m_digits[i] = NewPictureSprite();
        m_digits[i]->SetPosition((kDigitCount - 1 - i) * kDigitPitch, 0, 0);
    }
    m_mark = NewPictureSprite();
    m_mark->SetPosition(kMarkLeft, 0, 0);
    for (auto& digit : m_digits) AddChild(digit.Get(), 0);
    AddChild(m_mark.Get(), 0);
    m_counter.Start(0, 0);
}

PercSprite::~PercSprite() = default;

// Update reads the target anew each frame, so a change during a count moves the cap from the next
// step on.
void PercSprite::SetTarget(int32_t percentage) { m_target = ClampPercent(percentage); }

void PercSprite::StartCount(int32_t durationMs) {
    m_duration = durationMs;
    m_counter.Start(0, 1);
}

void PercSprite::Update() {
    QLibSprite::Update();
    if (m_counter.GetPhase() != 1) return;
    const int32_t t = m_counter.GetTime();
    int32_t v = 0;
    // Catches a duration of 0 before the division below. With a duration of 1000 and a target of
    // 70, 500 ms shows 50, and 800 ms gives 80, capped to 70.
    if (m_duration <= t) {
        v = 100;
    } else if (t >= 0) {
        const float u = float(t) / float(m_duration);
        v = int32_t(u * 100.0f);
    }
    // Strictly greater, unlike the test above: at exactly the duration the target already shows,
    // but the phase stays 1 until a later frame.
    if (t > m_duration) {
        m_counter.Start(0, 0);
        v = m_target;
    }
    ShowValue(std::min(m_target, v));
}

void PercSprite::ShowValue(int32_t v) {
    v = ClampPercent(v);
    if (!m_picturesLoaded) {
        m_picturesLoaded = true;
        m_digitPicture = LoadPartsPicture(kDigitPicture);
        m_markPicture = LoadPartsPicture(kMarkPicture);
    }
    // 47 gives frames 7, 4, 0 with the hundreds not needed; 100 gives 0, 0, 1 with all three
    // shown.
    const int32_t frames[kDigitCount] = {v % 10, (v / 10) % 10, v / 100};
    const bool needed[kDigitCount] = {true, v > 9, v > 99};
    for (int32_t i = 0; i < kDigitCount; ++i) {
        // A digit the value does not need shows nothing, so a smaller value after a
        // larger one keeps no stale leading digits.
        if (!needed[i]) {
            m_digits[i]->SetBg(nullptr);
            continue;
        }
        m_digits[i]->SetBg(m_digitPicture.Get());
        m_digits[i]->SetFrame(frames[i]);
    }
    m_mark->SetBg(m_markPicture.Get());
    m_shown = v;
}

void PercSprite::SetVisible(uint8_t visible) {
    for (auto& digit : m_digits) digit->SetVisible(visible);
    m_mark->SetVisible(visible);
}

void PercSprite::SetAlpha(uint8_t alpha) {
    for (auto& digit : m_digits) digit->SetAlpha(alpha);
    m_mark->SetAlpha(alpha);
}

PercCharIndicator::PercCharIndicator(int32_t character) : m_picture(NewPictureSprite()) {
    AddChild(m_picture.Get(), 0);
    SetCharacter(character);
    m_picture->SetVisible(false);
}

PercCharIndicator::~PercCharIndicator() = default;

void PercCharIndicator::SetCharacter(int32_t character) {
    if (!m_picture) return;
    ref_ptr<IQBg> picture = LoadPartsPicture(character == 0 ? kFirstCharacterPicture : kOtherCharacterPicture);
    m_picture->SetBg(picture.Get());
}

int32_t PercCharIndicator::LevelFrame(int32_t percentage) {
    if (percentage < 0 || percentage > 100) return -1;
    if (percentage < 30) return 0;
    if (percentage < 60) return 1;
    if (percentage < 90) return 2;
    if (percentage < 100) return 3;
    return 4;
}

void PercCharIndicator::SetLevel(int32_t percentage) {
    if (!m_picture) return;
    const int32_t frame = LevelFrame(percentage);
    // Returns before SetFrame, so the -1 of an invalid level never reaches the sprite.
    if (frame < 0) {
        m_picture->SetVisible(false);
        return;
    }
    m_picture->SetFrame(frame);
    m_picture->SetVisible(true);
}
