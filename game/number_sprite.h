// NumberSprite: a sprite that shows a non-negative integer with one digit sprite per
// decimal digit, right-, left- or centre-aligned in its own width, with optional
// separator pictures between groups of three digits (after the 3rd, 6th, 9th, 12th and
// 15th digit), and that can count towards a new value one step every 40 ms, each step
// the place value of the lowest non-zero digit of what is left.
//
// The digit sprites come from a factory (any sprite class with the DigitSprite
// operations); PictureDigitSprite is the plain one that shows a frame of a strip of
// ten digits. Values stay within 0 .. 10^18 - 1: a negative minimum is taken as 0, so
// every digit shown is 0 .. 9. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/factory.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

class DigitSprite : public QLibSprite {
public:
    virtual void SetPicture(const char* name, int32_t width, int32_t height) = 0;
    virtual void SetShown(bool shown) = 0;
    virtual void SetDigit(int32_t digit) = 0;
    virtual void SetDigitAnimated(int32_t digit, bool upwards, bool shown) = 0;
    virtual bool IsAnimating() = 0;
};

// A digit as frame `digit` of a strip of ten digits side by side; changes at once.
class PictureDigitSprite : public DigitSprite {
public:
    PictureDigitSprite();
    ~PictureDigitSprite() override;
    void SetPicture(const char* name, int32_t width, int32_t height) override;
    void SetShown(bool shown) override { SetVisible(shown); }
    void SetDigit(int32_t digit) override;
    void SetDigitAnimated(int32_t digit, bool, bool shown) override {
        SetDigit(digit);
        SetShown(shown);
    }
    bool IsAnimating() override { return false; }

private:
    void Select();

    ref_ptr<QLibSpriteBg> m_picture;
    int32_t m_width = 0, m_height = 0, m_digit = 0;
};

namespace NumberAlign {
enum : int32_t { Right = 0, Left = 1, Center = 2 };
}

class NumberSprite : public QLibSprite {
public:
    static constexpr int32_t kMaxDigits = 18, kSeparators = 5, kStepMs = 40;
    static constexpr int64_t kMaxValue = 999999999999999999LL;

    NumberSprite(IQFactory* factory, const char* digitPicture, int32_t digitWidth, int32_t digitHeight);
    ~NumberSprite() override;

    virtual void SetDigitLimit(int32_t digits);
    virtual void SetMinimum(int64_t v);
    virtual void SetMaximum(int64_t v);
    // Width or height 0: both from the named strip of ten digits.
    virtual void SetDigitPicture(const char* name, int32_t width, int32_t height);
    // null: no separators.
    virtual void SetSeparator(IQBg* picture, int32_t x, int32_t y);
    virtual void SetAlign(int32_t mode) { m_align = mode; }
    virtual void SetSpacing(int32_t advance, int32_t gap) {
        m_advance = advance;
        m_gap = gap;
    }
    virtual void GetSpacing(int32_t* advance, int32_t* gap) {
        if (advance) *advance = m_advance;
        if (gap) *gap = m_gap;
    }
    virtual void SetValue(int64_t v, bool animate);
    virtual void AddValue(int64_t delta, bool animate);
    virtual int64_t GetValue() { return m_value; }
    // The size of n digits.
    virtual void GetExtent(SIZE* size, int32_t n);
    virtual void SetAutoClip(bool on) {
        m_autoClip = on;
        UpdateClip();
    }
    virtual bool IsAnimating();
    virtual void SetPositionF(float x, float y, float z);

    void SetPosition(const float* xyz) override;
    void SetPosition(int32_t x, int32_t y, int32_t z) override;
    void SetSize(int32_t width, int32_t height) override;
    void SetSizePair(const int32_t* widthHeight) override;
    void OnStart() override;
    void Update() override;

    int32_t GetDigitCount() const { return m_digitCount; }
    int64_t GetMaximum() const { return m_maximum; }
    int64_t GetPending() const { return m_pending; }
    DigitSprite* GetDigitSprite(size_t i) { return i < m_digits.size() ? m_digits[i].Get() : nullptr; }
    QLibSpriteBg* GetSeparatorSprite(int32_t j) { return j >= 0 && j < kSeparators ? m_separators[j].Get() : nullptr; }
    int32_t GetDigitWidth() const { return m_digitWidth; }
    int32_t GetDigitHeight() const { return m_digitHeight; }

private:
    void UpdateClip();
    void Layout();

    int32_t m_align = NumberAlign::Right;
    int32_t m_advance = 0, m_gap = 0;
    int32_t m_separatorX = 0, m_separatorY = 0;
    int32_t m_limit = kMaxDigits;
    ref_ptr<IQFactory> m_factory;
    std::string m_digitPicture;
    int32_t m_digitWidth = 0, m_digitHeight = 0;
    int64_t m_value = 0, m_maximum = kMaxValue, m_minimum = 0;
    int32_t m_digitCount = 1;
    std::vector<ref_ptr<DigitSprite>> m_digits;
    ref_ptr<QLibSpriteBg> m_separators[kSeparators];
    bool m_autoClip = true;
    QLibTimeCounter m_counter;
    int64_t m_pending = 0;
};
