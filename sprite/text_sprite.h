// QLibTextSprite: the sprite that shows text. Text arrives as plain text or with tags
// (colour "<#rrggbb>" / "<#rrggbbaa>", ruby "<base=reading>", both also with
// full-width brackets, backslash escapes). Every character becomes one entry of a
// queue with a snapshot of the attribute in force, its glyph metrics and a character
// sprite of its own (QLibTextSpriteContainer) that draws the glyph. The queue is laid
// out into lines (width wrap with line-start and line-end classes, ruby placed over
// its base, alignment and justification, vertical fit) and revealed character by
// character on the frame clock. Where asked (SetPathBreaks), a file path (as the window's
// boxes find it, platform::FindPathBreaks: from its root "/" to the end of its line or its
// closing quote, spaces included, or a run without spaces that holds '/' or '\') breaks
// only after a separator where a line can hold the part up to it, and a line that ends
// there is not justified; a word of Latin letters or a number (platform::FindWordHolds)
// moves to the next line whole, unless that leaves its line less than half full, and is
// cut only where it is longer than a line.
//
// Entries live in a deque and never move once added; the character sprites point at
// them, so every sprite is detached before its entry goes away.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/callback.h"
#include "core/counter.h"
#include "core/diagnostics.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/font_maker.h"
#include "sprite/text_attrib.h"
#include "sprite/text_char_container.h"
#include "sprite/ui_sprite.h"

// Kind and class bits of a queued entry.
namespace TextChar {
enum : uint32_t {
    LineBreak = 0x1,
    Ruby = 0x10,
    RubyFirst = 0x20,
    RubyLast = 0x40,
    BaseFirst = 0x100,
    Base = 0x200,
    BaseLast = 0x400,
    NotAtStart = 0x1000,
    NotAtEnd = 0x2000,
    Tied = 0x4000,  // kept from the next character only when it is the same character
};
}

struct TextCharEntry {
    uint32_t kind = 0;
    uint32_t code = 0;               // single byte, or lead * 256 + trail
    ref_ptr<QLibTextAttrib> attrib;  // empty for line breaks
    GlyphMetrics metrics;
    int32_t cellOffsetX = 0, cellOffsetY = 0;  // shift inside a fixed-pitch cell
    int32_t fadeTime = 50;
    int32_t textSpeed = 150;
    uint8_t laidOut = 0;
    RECT rect{};
    int32_t penX = 0;  // within its line, or within its ruby run
    uint8_t complete = 0;
    int32_t delay = 0;                        // milliseconds after the reveal start
    ref_ptr<QLibTextSpriteContainer> sprite;  // empty for line breaks

    bool IsBody() const { return (kind & (TextChar::LineBreak | TextChar::Ruby)) == 0; }
};

// What a text asks of its line breaks, one mark per entry (both empty unless
// SetPathBreaks): where paths may break (platform::PathBreak bits), and which entries go
// on with a word or a number (platform::FindWordHolds), kept whole by the passes with
// rules.
struct TextBreakMarks {
    std::vector<uint8_t> paths;
    std::vector<bool> words;
};

struct TextLineRecord {
    int32_t alignment = 0;  // 0 left, 1 centre, 2 right
    int32_t width = 0;
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t count = 0;  // body characters
    int32_t spacing = 0;
    size_t first = 0, last = 0;  // entry positions
};

struct RubyGroupRecord {
    int16_t baseWidth = 0;
    int16_t rubyWidth = 0;
    int16_t rubyHeight = 0;
    int16_t rubyAscent = 0;
    size_t firstBase = 0, lastBase = 0, firstRuby = 0, lastRuby = 0;
    bool hasRuby = false;  // a group may end up without reading characters
};

class QLibTextSprite : public QLibUISprite, public QLibTextCharOwner {
public:
    using TagHandler = IQCallbackProc_r2<bool, QLibTextSprite*, const char*>;

    QLibTextSprite();
    ~QLibTextSprite() override;

    void OnStart() override;
    void Update() override;
    void OnEnd() override {}
    void SetSize(int32_t width, int32_t height) override;
    void SetSizePair(const int32_t* widthHeight) override;

    // Layout area and modes.
    HRESULT SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    HRESULT GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
    HRESULT SetJustify(bool justify);
    HRESULT SetLayoutMode(bool noWrap, bool growHeight);
    // Whether the text is a box's, which names files: then a path breaks at its
    // separators, and a word or a number moves to the next line whole as the window's
    // boxes move it (off by default: a story's line may hold a slash or a yen sign, '\'
    // in this text, and breaks by the classes alone).
    void SetPathBreaks(bool on) { m_pathBreaks = on; }
    bool IsOverflow() const { return m_overflow != 0; }
    HRESULT SetUserValue(uint32_t value);
    uint32_t GetUserValue() const { return m_userValue; }
    HRESULT SetCursor(const POINT* point);
    const POINT* GetCursor() const { return &m_cursor; }

    // Attribute operations (on the current attribute; for text queued afterwards).
    HRESULT SetFont(const FontDesc& desc);
    const FontDesc* GetFontDesc() const { return &m_current.textFont; }
    HRESULT SetBackLayerFont(const FontDesc& desc);
    HRESULT ClearBackLayerFont();
    HRESULT SetColor(FontColor colour);
    HRESULT SetColors(FontColor colour1, FontColor colour2);
    HRESULT ClearColor();
    HRESULT SetTextSize(int32_t size);
    HRESULT SetRubySize(int32_t size);
    HRESULT SetAlignLeft();
    HRESULT SetAlignCenter();
    HRESULT SetAlignRight();
    HRESULT SetCharEffect(const ref_ptr<QLibTextSpriteEffector>& effector, int32_t fadeTime);
    HRESULT SetTextSpeed(int32_t speed);
    int32_t GetTextSpeed() const { return m_current.textSpeed; }
    HRESULT StoreDefaultAttrib();
    const QLibTextAttrib& GetCurrentAttrib() const { return m_current; }

    // Queue.
    HRESULT Clear();
    // Plain text; with a ruby text, the text is one ruby group's base.
    HRESULT AddText(const char* text, const char* ruby);
    QLibTextSprite* AddTaggedText(const char* text);
    HRESULT AddTextF(const char* format, ...) QLIB_PRINTF_FORMAT(2, 3);
    QLibTextSprite* AddTaggedTextF(const char* format, ...) QLIB_PRINTF_FORMAT(2, 3);
    HRESULT AddNewLine();
    // Replaces the class map: notAtStart 0x1000, notAtEnd 0x2000, neither 0x3000.
    HRESULT SetKinsoku(const char* notAtStart, const char* notAtEnd, const char* neither);
    // Adds to the class map: notAtEnd 0x2000, notAtStart 0x1000, tied 0x4000.
    HRESULT AddCharClasses(const char* notAtStart, const char* notAtEnd, const char* tied);
    uint32_t GetCharClass(uint16_t code) const;
    // Tags the handler returns true for are consumed before the built-in ones.
    void SetTagHandler(TagHandler* handler) { m_tagHandler = ref_ptr<TagHandler>(handler); }

    // Layout and reveal.
    HRESULT Layout();
    bool IsAllShown() const;
    HRESULT ShowAll();
    HRESULT RenderToBg(IQBg** picture);

    // Glyphs of an entry in its text font and in its back-layer font.
    HRESULT RealizeBg(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics* metrics) override;
    HRESULT RealizeBgAlt(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics* metrics) override;
    HRESULT RealizeBackBg(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics* metrics) {
        return RealizeBgAlt(entry, picture, rect, metrics);
    }
    QLibTextSpriteEffector* GetCharEffector(const TextCharEntry* entry) override;

    // Read access for owners and tests.
    const std::deque<TextCharEntry>& GetEntries() const { return m_entries; }
    const std::deque<TextLineRecord>& GetLines() const { return m_lines; }
    int32_t GetFittingChars() const { return m_fittingChars; }
    int32_t GetAllChars() const { return m_allChars; }
    int32_t GetLaidOutWidth() const { return m_laidOutWidth; }
    int32_t GetLaidOutHeight() const { return m_laidOutHeight; }
    bool IsLayoutRequested() const { return m_layoutRequested != 0; }

private:
    // Interprets one whole tag ("<...>" or "＜...＞"): colour or ruby. False after a
    // bad ruby tag.
    friend bool ParseTag(QLibTextSprite* sprite, const char* tag);

    void QueueChar(uint32_t kind, uint16_t code, bool applyPitch);
    HRESULT RealizeWith(const TextCharEntry* entry, const FontDesc& font, IQBg** picture, RECT* rect,
                        GlyphMetrics* metrics);
    void DetachAll();
    // How strictly a layout pass breaks lines: paths at their separators and the
    // line-start and line-end classes, the classes alone, or anywhere.
    enum class BreakRules { PathsAndClasses, Classes, None };
    // One layout pass; false when it stops to ask for the next looser pass. Sets *failed
    // when the layout cannot run at all.
    bool LayoutPass(BreakRules rules, const TextBreakMarks& marks, int32_t& width, bool* grow, bool* failed);
    // A reading character placed over the open ruby group (none: left where it is), and a
    // body character of newWidth added to the current line (opening or growing a group).
    void LayRuby(TextCharEntry& c, size_t i, RubyGroupRecord*& open);
    void AddToLine(TextCharEntry& c, size_t i, int32_t newWidth, RubyGroupRecord*& open);
    void AlignLine(TextLineRecord& line, int32_t width, bool wrapped);
    void PlaceEntries();
    void Reveal();

    uint8_t m_layoutRequested = 0;
    uint32_t m_revealStart = 0;
    bool m_revealing = false;  // a reveal start is set (the frame clock may read 0)
    bool m_pathBreaks = false;
    ref_ptr<IQFontMaker> m_fontMaker;
    QLibTimeCounter m_clock;
    POINT m_cursor{};
    int32_t m_marginLeft = 0, m_marginTop = 0, m_marginRight = 0, m_marginBottom = 0;
    uint8_t m_justify = 1;
    QLibTextAttrib m_default, m_current, m_lastQueued;
    ref_ptr<QLibTextAttrib> m_shared;
    std::deque<TextLineRecord> m_lines;
    std::deque<TextCharEntry> m_entries;
    // Each character's break class, sorted by code (a text sprite of a list of many has
    // its own: kept in one block).
    std::vector<std::pair<uint16_t, uint32_t>> m_classes;
    uint32_t m_userValue = 0;
    uint8_t m_noWrap = 0, m_growHeight = 0;
    int32_t m_fittingChars = 0, m_allChars = 0, m_laidOutWidth = 0, m_laidOutHeight = 0;
    uint8_t m_overflow = 0;
    ref_ptr<TagHandler> m_tagHandler;
    std::map<size_t, RubyGroupRecord> m_rubyGroups;  // keyed by first base, one layout's worth
};

bool ParseTag(QLibTextSprite* sprite, const char* tag);
