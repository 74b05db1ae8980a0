// The scenario's text markup, expanded into text sprite groups. Scenario text and
// speaker names may hold:
//   - ruby over the kanji run before a tag: 漢字＜かんじ＞;
//   - ruby over a chosen base: ＜佐々木＝ささき＞;
//   - a wording for the default protagonist name and one for a chosen name:
//     ＜彼＠名君＞ ("姓" and "名" stand for the chosen family and given name);
//   - emphasis dots: ≪強調≫ (each character gets "●" as ruby);
//   - escapes: a backslash and "n" is a line break, a backslash and any other
//     character is that character, never markup;
//   - emotion marks "（驚）" ... "（俯）" and the long dash "――", which become the
//     single glyph codes of sprite/font.h (drawn from the fonts' "gaiji" pictures).
// The default names written in the text are replaced by the names the player chose
// when the game's local tree says so ("namemod/enable", "namemod/default/first|last",
// "namemod/current/first|last").
//
// Tags do not nest: a tag ends at the first closing bracket, and its text is taken
// literally. A backslash at the end, a tag without its closing bracket, or a tag whose
// text is longer than kMaxMarkupTagBytes ends the expansion with QLIB_E_FAIL; what was
// handed over before stays. Scenario text is data only: it is never used as a format.
//
// All text is CP932; every search steps whole characters, so a trail byte is never
// taken for the start of a bracket or a name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"

class IQCDBNode;
class IQScPlayer;
class QLibTextSprite;

// The two text sprite operations the expansion uses. One AddText call is one group:
// with a ruby text, the group stays on one line with the ruby over it.
class TextMarkupTarget {
public:
    virtual ~TextMarkupTarget() = default;
    virtual void AddText(const char* text, const char* ruby) = 0;
    // 3 or more: the target takes no ruby (the backlog's setting).
    virtual uint32_t GetUserValue() const = 0;
};

// The target of a text sprite.
class TextSpriteMarkupTarget final : public TextMarkupTarget {
public:
    explicit TextSpriteMarkupTarget(QLibTextSprite* sprite) : m_sprite(sprite) {}
    void AddText(const char* text, const char* ruby) override;
    uint32_t GetUserValue() const override;

private:
    QLibTextSprite* m_sprite;
};

// Longest tag text (between the brackets) the expansion accepts.
constexpr size_t kMaxMarkupTagBytes = 4096;

// Expands text into the sprite after what it already holds. player may be null (no
// name substitution); only its local tree is read. 0, or QLIB_E_FAIL on bad markup.
HRESULT ExpandTextMarkup(QLibTextSprite* sprite, const char* text, IQScPlayer* player);
// The same on any target, with the local tree given directly (may be null).
HRESULT ExpandTextMarkup(TextMarkupTarget* target, const char* text, IQCDBNode* localTree);

// The text as the expansion shows it, as one line of characters: names put in, ruby
// and emphasis dots left out (their bases stay), escapes and tags gone, emotion marks as
// glyph codes. Bad markup ends the text where the expansion stops. The local tree may
// be null (no name substitution).
std::string ShownMarkupText(const char* text, IQCDBNode* localTree);

// Turns the written emotion marks and "――" into their glyph codes, in place.
void ReplaceGaijiMarks(std::string& text);

// The text with every default given name replaced by the chosen one, then every
// default family name by the chosen one (a chosen name is never replaced again).
// The placeholders "仝仝" (given) and "§§" (family) written in the text are replaced
// as well. An empty default name is not searched for.
std::string ReplaceNamePlaceholders(const std::string& text, const char* first, const char* last,
                                    const char* defaultFirst, const char* defaultLast);

// Adds one group, with the ruby unless the target's user value is 3 or more.
void SetSpriteTextWithAttr(QLibTextSprite* sprite, const char* text, const char* ruby);
void SetSpriteTextWithAttr(TextMarkupTarget* target, const char* text, const char* ruby);
