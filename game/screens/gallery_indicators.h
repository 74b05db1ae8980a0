// The gallery's completion indicators.
//
// PercSprite shows a percentage (0 .. 100) as up to three digits from a strip of digit
// frames, right-aligned 23 pixels apart, followed by a mark picture. It counts up from 0
// to its target: while its counter's phase is 1 the shown value rises linearly by 100
// per duration, is capped at the target, and once the duration has passed the target is
// shown and the phase returns to 0. A duration of 0 shows the target at once. Digits a
// value does not need show no picture, so a lower value never keeps stale tens or
// hundreds. Its own flag and opacity are not drawn: SetVisible and SetAlpha go to the
// digits and the mark.
//
// The owner's protocol: construct, SetTarget, place, SetDuration, then
// GetCounter().Start(0, 1) (StartCount does the last two); to show a new value at once,
// SetTarget, SetDuration(0) and start again.
//
// PercCharIndicator shows a character's picture (character 0: "char_kaho.png", any other:
// "char_tova.png") whose frame grows in five steps with a completion percentage: 0 below
// 30, 1 for 30 .. 59, 2 for 60 .. 89, 3 for 90 .. 99, 4 for 100. It stays hidden until the
// first SetLevel with 0 .. 100; a level outside that range hides it again.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

class PercSprite : public QLibSprite {
public:
    static constexpr const char* kDigitPicture = "pic/parts/memory/digit.png";
    static constexpr const char* kMarkPicture = "pic/parts/memory/win_comp.png";
    static constexpr int32_t kDigitPitch = 23;
    static constexpr int32_t kMarkLeft = 69;
    static constexpr int32_t kDigitCount = 3;

    // The three digits (ones at 46, tens at 23, hundreds at 0) and the mark at 69 as
    // children of priority 0, all without a picture; idle (phase 0).
    PercSprite();
    ~PercSprite() override;

    // The count-up step, once per frame.
    void Update() override;
    // Shows v (clamped to 0 .. 100).
    void ShowValue(int32_t v);
    void SetVisible(uint8_t visible) override;
    void SetAlpha(uint8_t alpha) override;

    // Clamped to 0 .. 100.
    void SetTarget(int32_t percentage);
    int32_t GetTarget() const { return m_target; }
    void SetDuration(int32_t ms) { m_duration = ms; }
    int32_t GetDuration() const { return m_duration; }
    // Sets the duration and starts the count-up (counter at time 0, phase 1).
    void StartCount(int32_t durationMs);
    QLibTimeCounter& GetCounter() { return m_counter; }
    bool IsCounting() const { return m_counter.GetPhase() == 1; }
    // The value last shown, -1 before the first.
    int32_t GetShownValue() const { return m_shown; }
    // Digit i (0 ones, 1 tens, 2 hundreds); null outside 0 .. 2.
    QLibSpriteBg* GetDigit(int32_t i) { return i >= 0 && i < kDigitCount ? m_digits[i].Get() : nullptr; }
    QLibSpriteBg* GetMark() { return m_mark.Get(); }

private:
    int32_t m_target = 0;
    ref_ptr<QLibSpriteBg> m_digits[kDigitCount];
    // Loaded at the first value shown and kept: a missing picture is reported once.
    ref_ptr<IQBg> m_digitPicture;
    ref_ptr<IQBg> m_markPicture;
    bool m_picturesLoaded = false;
    ref_ptr<QLibSpriteBg> m_mark;
    QLibTimeCounter m_counter;
    int32_t m_duration = 0;
    int32_t m_shown = -1;
};

class PercCharIndicator : public QLibSprite {
public:
    static constexpr const char* kFirstCharacterPicture = "pic/parts/memory/char_kaho.png";
    static constexpr const char* kOtherCharacterPicture = "pic/parts/memory/char_tova.png";

    // The picture child (priority 0) for the character, hidden.
    explicit PercCharIndicator(int32_t character);
    ~PercCharIndicator() override;

    void SetCharacter(int32_t character);
    // Selects the frame for the percentage and shows the picture; hides it outside 0 .. 100.
    void SetLevel(int32_t percentage);
    // The frame for a percentage, -1 outside 0 .. 100.
    static int32_t LevelFrame(int32_t percentage);

    QLibSpriteBg* GetPicture() { return m_picture.Get(); }

private:
    ref_ptr<QLibSpriteBg> m_picture;
};
