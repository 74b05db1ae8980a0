/*
 * Splits a value into decimal digits, gives each its own sprite and places the sprites from the
 * units digit leftwards. SetValue is where the value changes: it clamps, creates missing digit
 * sprites through the factory and passes each its digit. Index 0 is the units digit throughout.
 * AddValue with animation just records an amount in m_pending, which Update works off step by step
 * through SetValue. Update also runs Layout, so changes to alignment, spacing or size take effect
 * at the next frame.
 */
#include "game/number_sprite.h"

#include <algorithm>

#include "game/parts_picture.h"

namespace {

// Zero needs no division and would count 0 digits; the result is raised to 1 so that "0" is shown.
int32_t CountDigits(int64_t v) {
    int32_t n = 0;
    while (v != 0) {
        v /= 10;
        ++n;
    }
    return std::max(n, 1);
}

// 10^18, the largest power SetDigitLimit asks for, still fits in 64 bits.
int64_t Power10(int32_t k) {
    int64_t p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

}  // namespace

// ---- PictureDigitSprite

PictureDigitSprite::PictureDigitSprite() {
    m_picture = MakeRef<QLibSpriteBg>();
    AddChild(m_picture.Get(), 0);
}

PictureDigitSprite::~PictureDigitSprite() = default;

void PictureDigitSprite::SetPicture(const char* name, int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
    // If the strip cannot be loaded, the sprite keeps its former picture but still takes the new
    // cell size.
    if (ref_ptr<IQBg> strip = LoadPartsPicture(name)) m_picture->SetBg(strip.Get());
    QLibSprite::SetSize(width, height);
    Select();
}

void PictureDigitSprite::SetDigit(int32_t digit) {
    m_digit = std::clamp(digit, 0, 9);
    Select();
}

void PictureDigitSprite::Select() {
    // Digit 3 at width 20 selects x from 60 to 80.
    const RECT r{m_digit * m_width, 0, (m_digit + 1) * m_width, m_height};
    m_picture->SetSrcRect(&r);
}

// ---- NumberSprite

NumberSprite::NumberSprite(IQFactory* factory, const char* digitPicture, int32_t digitWidth, int32_t digitHeight)
    : m_factory(factory) {
    // The picture comes first because SetValue(0) builds the units digit, which takes its picture
    // and size from these members.
    SetDigitPicture(digitPicture, digitWidth, digitHeight);
    SetValue(0, false);
}

NumberSprite::~NumberSprite() = default;

void NumberSprite::SetDigitLimit(int32_t digits) {
    m_limit = std::min(digits, kMaxDigits);
    // A limit of 3 gives a maximum of 999, and 0 or less gives 0. This replaces a maximum set
    // earlier. m_limit is stored first because SetMaximum runs SetValue, which reads it.
    SetMaximum(m_limit <= 0 ? 0 : Power10(m_limit) - 1);
}

void NumberSprite::SetMinimum(int64_t v) {
    m_minimum = std::max<int64_t>(v, 0);
    // Passes the current value through SetValue again, so a raised minimum lifts it at once.
    SetValue(m_value > m_minimum ? m_value : m_minimum, false);
}

void NumberSprite::SetMaximum(int64_t v) {
    m_maximum = v;
    SetValue(m_value < v ? m_value : v, false);
}

void NumberSprite::SetDigitPicture(const char* name, int32_t width, int32_t height) {
    m_digitPicture = name ? name : "";
    // One zero is enough to take both measures from the strip: a strip of 200 by 24 gives digits
    // of 20 by 24. Without a strip both become 0.
    if (width == 0 || height == 0) {
        ref_ptr<IQBg> strip = LoadPartsPicture(m_digitPicture.c_str());
        int32_t w = 0, h = 0;
        if (strip) strip->GetSize(&w, &h);
        width = w / 10;
        height = h;
    }
    m_digitWidth = width;
    m_digitHeight = height;
    for (auto& digit : m_digits)
        if (digit) digit->SetPicture(m_digitPicture.c_str(), m_digitWidth, m_digitHeight);
}

void NumberSprite::SetSeparator(IQBg* picture, int32_t x, int32_t y) {
    if (!picture) {
        for (auto& s : m_separators) {
            if (s && s->GetParent()) s->Close();
            s.Reset();
        }
        return;
    }
    for (auto& s : m_separators) {
        if (!s) s = NewPictureSprite();
        s->SetBg(picture);
        // Added at once, also to a sprite that is already in a tree, so that the
        // separators show without a restart.
        if (!s->GetParent()) AddChild(s.Get(), 0);
    }
    m_separatorX = x;
    m_separatorY = y;
}

void NumberSprite::SetValue(int64_t v, bool animate) {
    // An unchanged value costs nothing, except zero, which goes on to build the first digit.
    if (v == m_value && v != 0) return;
    if (v >= m_maximum) v = m_maximum;
    // Applied after the maximum, so the minimum wins if the two limits cross. As it is at least 0,
    // no digit below comes out negative.
    if (v <= m_minimum) v = m_minimum;
    const int64_t old = m_value;
    const int32_t oldCount = m_digitCount;
    m_value = v;
    // Zero is set again whenever asked, which builds the first digit.
    if (v == old && v != 0) return;
    const bool upwards = v > old;
    m_digitCount = CountDigits(v);
    // Covers the old digits too: going from 100 to 99, the third sprite gets digit 0 and is
    // hidden. Digits beyond m_limit are left for Layout to hide.
    const int32_t end = std::min(std::max(m_digitCount, oldCount), m_limit);
    int64_t rest = v;
    for (int32_t i = 0; i < end; ++i) {
        const int32_t digit = static_cast<int32_t>(rest % 10);
        rest /= 10;
        if (static_cast<size_t>(i) >= m_digits.size()) m_digits.resize(i + 1);
        if (!m_digits[i] && m_factory) {
            ref_ptr<IUnknown> made(m_factory->CreateObject());
            // An object of another class leaves the slot empty; the slot is then skipped, and
            // creation is tried again at the next SetValue.
            if (auto* sprite = dynamic_cast<DigitSprite*>(made.Get())) {
                m_digits[i].Reset(sprite);
                sprite->SetPicture(m_digitPicture.c_str(), m_digitWidth, m_digitHeight);
                AddChild(sprite, 0);
            }
        }
        DigitSprite* sprite = m_digits[i].Get();
        if (!sprite) continue;
        const bool shown = i < m_digitCount;
        if (animate) {
            sprite->SetShown(shown);
            sprite->SetDigitAnimated(digit, upwards, shown);
        } else {
            sprite->SetDigit(digit);
            sprite->SetShown(shown);
        }
    }
}

void NumberSprite::AddValue(int64_t delta, bool animate) {
    if (!animate) {
        SetValue(m_value + delta, false);
        return;
    }
    // Makes a step due at the next Update, even if the 40 ms of an earlier one are not over.
    m_counter.SetPhase(1);
    // Amounts add up, then are cut to what the limits leave: at 990 with maximum 999, adding 50
    // leaves 9 pending.
    m_pending += delta;
    if (m_pending > 0)
        m_pending = std::min(m_pending, m_maximum - m_value);
    else
        m_pending = std::max(m_pending, m_minimum - m_value);
}

void NumberSprite::GetExtent(SIZE* size, int32_t n) {
    if (!size) return;
    const int32_t groups = (n - 1) / 3;
    // Digits at least as wide as the advance need the last one counted in full: 4 digits, advance
    // 10, gap 4 and width 12 give 30 + 4 + 12 = 46. Narrower digits take a whole advance each.
    if (m_digitWidth >= m_advance)
        size->cx = (n - 1) * m_advance + groups * m_gap + m_digitWidth;
    else
        size->cx = groups * m_gap + n * m_advance;
    size->cy = m_digitHeight;
}

// Reports the digit sprites' own animation; a count waiting between two steps shows in GetPending
// instead.
bool NumberSprite::IsAnimating() {
    for (auto& digit : m_digits)
        if (digit && digit->IsAnimating()) return true;
    return false;
}

void NumberSprite::SetPositionF(float x, float y, float z) {
    // The base class is named explicitly because this class's SetPosition overrides lead back here
    // and would recurse without end.
    QLibSprite::SetPosition(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
    UpdateClip();
}

void NumberSprite::SetPosition(const float* xyz) {
    if (xyz) SetPositionF(xyz[0], xyz[1], xyz[2]);
}

void NumberSprite::SetPosition(int32_t x, int32_t y, int32_t z) {
    SetPositionF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void NumberSprite::SetSize(int32_t width, int32_t height) {
    QLibSprite::SetSize(width, height);
    UpdateClip();
}

void NumberSprite::SetSizePair(const int32_t* widthHeight) {
    if (widthHeight) SetSize(widthHeight[0], widthHeight[1]);
}

void NumberSprite::UpdateClip() {
    if (!m_autoClip) {
        SetClipRect(nullptr);
        return;
    }
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetPosition(&x, &y);
    GetSize(&w, &h);
    // The rectangle includes the sprite's position, so each move or resize has to renew it.
    const RECT clip{x, y, x + w, y + h};
    SetClipRect(&clip);
}

void NumberSprite::OnStart() {
    for (auto& s : m_separators)
        if (s && !s->GetParent()) AddChild(s.Get(), 0);
}

void NumberSprite::Layout() {
    int32_t w = 0, h = 0;
    GetSize(&w, &h);
    const int32_t n = m_digitCount;
    // The x of the units digit; all other digits and the separators are placed relative to it.
    int32_t base = 0;
    switch (m_align) {
        case NumberAlign::Right: base = w - m_digitWidth; break;
        // Puts the leftmost digit at 0.
        case NumberAlign::Left: base = ((n - 1) / 3) * m_gap + (n - 1) * m_advance; break;
        // With width 100, 4 digits, advance 10 and gap 4, base is 50 + 22 - 10 = 62; the leftmost
        // digit lands at 28, so the number spans 28 to 72.
        case NumberAlign::Center: base = w / 2 + (((n - 1) / 3) * m_gap + n * m_advance) / 2 - m_advance; break;
        default: break;
    }
    for (size_t i = 0; i < m_digits.size(); ++i) {
        DigitSprite* digit = m_digits[i].Get();
        if (!digit) continue;
        const int32_t k = static_cast<int32_t>(i);
        if (k < n) {
            digit->QLibSprite::SetPosition(base - (k / 3) * m_gap - k * m_advance, 0, 0);
            digit->SetShown(true);
        } else {
            digit->SetShown(false);
        }
    }
    for (int32_t j = 0; j < kSeparators; ++j) {
        QLibSpriteBg* s = m_separators[j].Get();
        if (!s) continue;
        // The first separator needs a fourth digit, the second a seventh.
        if (3 * (j + 1) < n) {
            s->SetPosition(m_separatorX - (3 * m_advance + m_gap) * j + base, m_separatorY, 0);
            s->SetVisible(true);
        } else {
            s->SetVisible(false);
        }
    }
}

void NumberSprite::Update() {
    Layout();
    // Phase 0 is idle, 1 means a step is due, and 2 waits until more than kStepMs has passed.
    if (m_counter.GetPhase() == 2 && m_counter.GetTime() > kStepMs) m_counter.SetPhase(1);
    if (m_counter.GetPhase() == 1) {
        if (m_pending == 0) {
            m_counter.SetPhase(0);
        } else {
            // Non-zero here, which the search for the place below needs in order to end. Pending
            // 250 takes five steps of 10, then two of 100.
            const int64_t magnitude = m_pending < 0 ? -m_pending : m_pending;
            int64_t place = 1;
            while ((magnitude / place) % 10 == 0) place *= 10;
            const int64_t step = m_pending < 0 ? -place : place;
            SetValue(m_value + step, true);
            m_pending -= step;
            m_counter.Start(0, 2);
        }
    }
}
