/*
 * Turns Shift-JIS strings, with optional ruby readings and inline tags, into a queue of character
 * entries, each with metrics and a child sprite, to be laid out and revealed later. The attribute
 * setters change m_current; AddText snapshots it into a shared attribute object when it differs
 * from the last one used, and QueueChar hands that object to each character it queues.
 * AddTaggedText splits tagged text into plain runs for AddText and tags for a handler or ParseTag.
 * Queuing raises m_layoutRequested, and the next Update runs Layout and then Reveal. Glyph
 * pictures and metrics come from the font maker through RealizeBg and RealizeBgAlt, which read the
 * entry's attributes and not the current ones.
 */
#include "sprite/text_sprite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/sjis.h"
#include "sprite/font.h"

namespace {

// Characters that may not begin a line, and those that may not end one.
const char kNotAtStart[] =
    "━─―、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》」』】°′″℃￠％ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
    "!%),.:;?]}"
    "\xA1\xA3\xA4\xA5\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xDE\xDF";
const char kNotAtEnd[] =
    "‘“（〔［｛〈《「『【￥＄"
    "$([\\{\xA2\"";

const char kUnclosedTag[] = "タグの閉じ忘れです";
const char kBadRuby[] = "ルビ指定が異常です";

// A lead byte right before the terminator counts as one byte, so a caller that adds the length
// never steps over the end of the text. A lone 0x82 at the end, for example, becomes code 0x82,
// which IsSkipped then drops.
size_t CharLength(const char* p) { return (sjis::IsLeadByte(*p) && p[1]) ? 2 : 1; }

uint16_t CodeOf(const char* p, size_t length) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    // The lead byte goes high: the bytes 0x81 0x40 give 0x8140. Single bytes stay below 0x100,
    // which is how other code here tells half-width from full-width.
    return length == 2 ? uint16_t(u[0] << 8 | u[1]) : u[0];
}

// Line feeds, carriage returns and the control codes queue nothing.
bool IsSkipped(uint16_t code) { return code < 0x100 && (code <= 0x1F || (code >= 0x7F && code <= 0x9F)); }

// True when nothing that would be queued follows p before the end of the text (or
// before a line feed, when the line feed ends the run).
bool NothingQueuedAhead(const char* p, bool lineFeedEnds) {
    while (*p) {
        const size_t length = CharLength(p);
        const uint16_t code = CodeOf(p, length);
        // This test has to come before IsSkipped, which covers line feeds too and would step over
        // one.
        if (code == '\n' && lineFeedEnds) return true;
        if (!IsSkipped(code)) return false;
        p += length;
    }
    return true;
}

// Finds the closing bracket from p on, stepping whole characters; null without one.
const char* FindChar(const char* p, const char* bracket) {
    const size_t want = std::strlen(bracket);
    while (*p) {
        const size_t length = CharLength(p);
        // Comparing only at character starts matters for the two-byte brackets: a trail byte 0x81
        // followed by a lead byte 0x84 would look like "＞" in a plain byte search.
        if (length == want && std::memcmp(p, bracket, want) == 0) return p;
        p += length;
    }
    return nullptr;
}

// With position 0, rfind tests the start of the string and does not search the rest.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "<#rrggbb>" / "<#rrggbbaa>", and the full-width form, which closes with ">", "＞"
// or ">＞". False when the tag is not a colour tag.
bool TryColourTag(QLibTextSprite* sprite, const std::string& tag) {
    size_t pos;
    bool fullWidth = false;
    if (StartsWith(tag, "<#")) {
        pos = 2;
    } else if (StartsWith(tag, "＜＃")) {
        pos = std::strlen("＜＃");
        fullWidth = true;
    } else {
        return false;
    }
    size_t end = pos;
    while (end < tag.size() && std::isxdigit(static_cast<unsigned char>(tag[end]))) ++end;
    const std::string rest = tag.substr(end);
    const bool closed = fullWidth ? (rest == ">" || rest == "＞" || rest == ">＞") : rest == ">";
    // A tag that begins like a colour may still be ruby: "<#12=ab>" leaves "=ab>" after the
    // digits, fails here, and ParseTag then reads it as base "#12" with reading "ab".
    if (!closed) return false;
    const std::string digits = tag.substr(pos, end - pos);
    // Short values are not padded: "<#ff>" reads as 0x0000FF, which is blue. "<#ff8000>" gives red
    // 255, green 128, blue 0. With no digits at all sscanf converts nothing and the colour is
    // white.
    if (digits.size() <= 6) {
        unsigned value = 0xFFFFFF;
        if (std::sscanf(digits.c_str(), "%06x", &value) != 1) value = 0xFFFFFF;
        sprite->SetColor(FontColor{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), 0xFF});
    } else if (digits.size() == 8) {
        unsigned value = 0xFFFFFFFF;
        if (std::sscanf(digits.c_str(), "%08x", &value) != 1) value = 0xFFFFFFFF;
        sprite->SetColor(FontColor::FromRGBA(value));
    }
    return true;  // seven or more than eight digits change nothing
}

}  // namespace

// Tries the tag as a colour, then as ruby, and acts on the sprite directly: a colour changes the
// attributes for text added afterwards, while ruby queues its base and reading at once. A null tag
// is treated as empty and ends in the error message. False means that neither form matched.
bool ParseTag(QLibTextSprite* sprite, const char* tagText) {
    const std::string tag = tagText ? tagText : "";
    if (TryColourTag(sprite, tag)) return true;
    // Ruby: "<base=reading>" (or "＝" when there is no "="), "＜base＝reading＞" (or "=").
    std::string inner;
    const char* separators[2] = {"=", "＝"};
    if (StartsWith(tag, "＜")) {
        const size_t open = std::strlen("＜");
        size_t close = 0;
        // The size test keeps the opening bracket from being taken for part of the closing one. If
        // neither closer is found, close stays 0, inner stays empty and the tag is reported as
        // bad.
        if (tag.size() >= 2 * open && tag.compare(tag.size() - 2, 2, "＞") == 0) {
            close = 2;
        } else if (tag.back() == '>') {
            close = 1;
        }
        if (close && tag.size() >= open + close) inner = tag.substr(open, tag.size() - open - close);
        separators[0] = "＝";
        separators[1] = "=";
    } else if (tag.size() >= 2 && tag.front() == '<' && tag.back() == '>') {
        inner = tag.substr(1, tag.size() - 2);
    }
    // The separator matching the bracket's width is tried first, and the other one only if it is
    // absent. So "<a＝b=c>" splits at "=" into base "a＝b" and reading "c".
    for (const char* separator : separators) {
        const char* at = FindChar(inner.c_str(), separator);
        if (!at) continue;
        const size_t split = size_t(at - inner.c_str());
        const std::string base = inner.substr(0, split);
        const std::string ruby = inner.substr(split + std::strlen(separator));
        sprite->AddText(base.c_str(), ruby.c_str());
        return true;
    }
    QLibErrorChannel().Printf("%s", kBadRuby);
    return false;
}

QLibTextSprite::QLibTextSprite() {
    m_fontMaker = GetFontMaker();
    if (!m_fontMaker) QLibFatalError("%s", "IQFontMakerの取得に失敗しました。");
    SetKinsoku(kNotAtStart, kNotAtEnd, nullptr);
    // Besides emptying the queue this creates the first m_shared. AddText replaces that object
    // only when the attributes change, so the first characters rely on it being there.
    Clear();
    QLibUISprite::SetEnable(false);
    m_overflow = 0;
    SetFlags(1);
}

// The character sprites are reference-counted and may outlive this object, so each is detached
// from its entry here. Unlike DetachAll, this neither closes them nor removes them as children.
QLibTextSprite::~QLibTextSprite() {
    for (TextCharEntry& e : m_entries)
        if (e.sprite) e.sprite->Detach();
}

void QLibTextSprite::OnStart() {
    m_layoutRequested = 1;
    QLibUISprite::OnStart();
}

void QLibTextSprite::Update() {
    if (m_layoutRequested) {
        Layout();
        // Cleared after Layout returns, so a request raised while Layout runs is cleared along
        // with the one that started it.
        m_layoutRequested = 0;
    }
    Reveal();
    QLibUISprite::Update();
}

void QLibTextSprite::SetSize(int32_t width, int32_t height) {
    int32_t w = 0, h = 0;
    QLibUISprite::GetSize(&w, &h);
    // The old size must be read before the base class stores the new one. Setting the same size
    // again costs no layout.
    if (w != width || h != height) m_layoutRequested = 1;
    QLibUISprite::SetSize(width, height);
}

void QLibTextSprite::SetSizePair(const int32_t* widthHeight) {
    if (widthHeight) SetSize(widthHeight[0], widthHeight[1]);
}

// Clear places the cursor at the left and top margins, so margins set after it do not move
// m_cursor until the next Clear.
HRESULT QLibTextSprite::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (left) *left = m_marginLeft;
    if (top) *top = m_marginTop;
    if (right) *right = m_marginRight;
    if (bottom) *bottom = m_marginBottom;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetJustify(bool justify) {
    m_justify = justify;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetLayoutMode(bool noWrap, bool growHeight) {
    m_noWrap = noWrap;
    m_growHeight = growHeight;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetUserValue(uint32_t value) {
    m_userValue = value;
    return QLIB_S_OK;
}

// A point moves m_cursor at once and also marks the attributes, so that text added next carries
// the position. Null only drops the mark; the old coordinates stay in m_current but no longer
// count.
HRESULT QLibTextSprite::SetCursor(const POINT* point) {
    m_current.flags &= ~TextAttribFlag::Position;
    if (point) {
        m_current.flags |= TextAttribFlag::Position;
        m_current.positionX = point->x;
        m_current.positionY = point->y;
        m_cursor = *point;
    }
    return QLIB_S_OK;
}

// Like the other attribute setters, this affects text added from now on. Characters already queued
// keep the attribute object they were given.
HRESULT QLibTextSprite::SetFont(const FontDesc& desc) {
    m_current.textFont = desc;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetBackLayerFont(const FontDesc& desc) {
    m_current.backLayerFont = desc;
    m_current.backLayerOn = 1;
    return QLIB_S_OK;
}

// Only the switch goes off; the font stays stored. RealizeBgAlt checks the switch and fails for
// characters queued in this state.
HRESULT QLibTextSprite::ClearBackLayerFont() {
    m_current.backLayerOn = 0;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetColor(FontColor colour) { return SetColors(colour, colour); }

// Body and ruby are always coloured together. RealizeWith passes the pair on as the two text
// colours of a gradient, so a single colour is simply a pair of equal ones.
HRESULT QLibTextSprite::SetColors(FontColor colour1, FontColor colour2) {
    m_current.flags |= TextAttribFlag::BodyColor | TextAttribFlag::RubyColor;
    m_current.bodyColor1 = m_current.rubyColor1 = colour1;
    m_current.bodyColor2 = m_current.rubyColor2 = colour2;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::ClearColor() {
    m_current.flags &= ~(TextAttribFlag::BodyColor | TextAttribFlag::RubyColor);
    return QLIB_S_OK;
}

// Zero takes the override away, so the size of the font setting applies again.
HRESULT QLibTextSprite::SetTextSize(int32_t size) {
    m_current.flags &= ~TextAttribFlag::BodySize;
    if (size != 0) {
        m_current.flags |= TextAttribFlag::BodySize;
        m_current.bodySize = size;
    }
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetRubySize(int32_t size) {
    m_current.flags &= ~TextAttribFlag::RubySize;
    if (size != 0) {
        m_current.flags |= TextAttribFlag::RubySize;
        m_current.rubySize = size;
    }
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetAlignLeft() {
    m_current.alignment = TextAlign::Left;
    return QLIB_S_OK;
}
HRESULT QLibTextSprite::SetAlignCenter() {
    m_current.alignment = TextAlign::Center;
    return QLIB_S_OK;
}
HRESULT QLibTextSprite::SetAlignRight() {
    m_current.alignment = TextAlign::Right;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetCharEffect(const ref_ptr<QLibTextSpriteEffector>& effector, int32_t fadeTime) {
    m_current.fadeTime = fadeTime;
    m_current.effector = effector;
    return QLIB_S_OK;
}

HRESULT QLibTextSprite::SetTextSpeed(int32_t speed) {
    m_current.textSpeed = speed;
    return QLIB_S_OK;
}

// Takes over everything in m_current, including a position set by SetCursor. Clear goes back to
// this state.
HRESULT QLibTextSprite::StoreDefaultAttrib() {
    m_default = m_current;
    return QLIB_S_OK;
}

void QLibTextSprite::DetachAll() {
    // The sprites point at the entries: they let go before the entries go away. Out of a
    // live tree a close applies at once, a pass over all the children for each character:
    // there the removals are queued and applied in one pass.
    const bool live = GetRoot() != nullptr;
    bool queued = false;
    for (TextCharEntry& e : m_entries) {
        if (!e.sprite) continue;
        e.sprite->Detach();
        // The queued removal is only for sprites that are still children of this one; the rest are
        // closed directly.
        if (!live && e.sprite->GetParent() == this) {
            ChildEvent(kChildRemove, e.sprite.Get(), 0);
            queued = true;
        } else {
            e.sprite->Close();
        }
        // With the reference gone, a second call finds nothing left to do for this entry.
        e.sprite.Reset();
    }
    if (queued) Process();
}

// Empties the text and returns the attributes to the stored default. The line-break classes are
// kept, so SetKinsoku need not be called again.
HRESULT QLibTextSprite::Clear() {
    DetachAll();
    m_lines.clear();
    m_entries.clear();
    m_rubyGroups.clear();
    m_revealStart = 0;
    m_revealing = false;
    // m_current, m_lastQueued and m_shared must agree after this. AddText compares only the first
    // two and, when they are equal, keeps using m_shared unchecked.
    m_current = m_default;
    m_lastQueued = m_current;
    m_shared = MakeRef<QLibTextAttrib>(m_default);
    m_cursor = POINT{m_marginLeft, m_marginTop};
    m_fittingChars = m_allChars = m_laidOutWidth = m_laidOutHeight = 0;
    m_overflow = 0;
    return QLIB_S_OK;
}

namespace {
using ClassTable = std::vector<std::pair<uint16_t, uint32_t>>;

// Returns the first element whose code is not below the one asked for, so callers must still
// compare the code. The table has to stay sorted by code with no duplicates.
ClassTable::const_iterator FindClass(const ClassTable& table, uint16_t code) {
    return std::lower_bound(table.begin(), table.end(), code,
                            [](const std::pair<uint16_t, uint32_t>& e, uint16_t c) { return e.first < c; });
}

// Every character of text gets cls (a later call overrides an earlier one).
void SetClasses(ClassTable& table, const char* text, uint32_t cls) {
    if (!text) return;
    for (const char* p = text; *p;) {
        const size_t length = CharLength(p);
        const uint16_t code = CodeOf(p, length);
        const auto at = FindClass(table, code);
        // FindClass yields a const iterator, so an existing entry is overwritten through its
        // index. A new code goes in at the position found, which keeps the table sorted.
        if (at != table.end() && at->first == code)
            table[size_t(at - table.begin())].second = cls;
        else
            table.insert(at, {code, cls});
        p += length;
    }
}
}  // namespace

uint32_t QLibTextSprite::GetCharClass(uint16_t code) const {
    const auto it = FindClass(m_classes, code);
    return it != m_classes.end() && it->first == code ? it->second : 0;
}

// Replaces the whole table. Because later calls override earlier ones, a character in both
// notAtEnd and notAtStart ends up as NotAtStart only, and one in all three lists does too. Text
// already queued keeps the class it was given in AddText.
HRESULT QLibTextSprite::SetKinsoku(const char* notAtStart, const char* notAtEnd, const char* neither) {
    m_classes.clear();
    SetClasses(m_classes, neither, TextChar::NotAtStart | TextChar::NotAtEnd);
    SetClasses(m_classes, notAtEnd, TextChar::NotAtEnd);
    SetClasses(m_classes, notAtStart, TextChar::NotAtStart);
    return QLIB_S_OK;
}

// Adds to the existing table instead of replacing it. Classes are not combined: a character in
// tied loses any other class it had.
HRESULT QLibTextSprite::AddCharClasses(const char* notAtStart, const char* notAtEnd, const char* tied) {
    SetClasses(m_classes, notAtEnd, TextChar::NotAtEnd);
    SetClasses(m_classes, notAtStart, TextChar::NotAtStart);
    SetClasses(m_classes, tied, TextChar::Tied);
    return QLIB_S_OK;
}

void QLibTextSprite::QueueChar(uint32_t kind, uint16_t code, bool applyPitch) {
    TextCharEntry& e = m_entries.emplace_back();
    e.kind = kind;
    e.code = code;
    e.attrib = m_shared;
    // Passing no picture and no rectangle asks for the metrics alone. This can fail, for instance,
    // when the entry names a font setting that is not defined.
    if (QLibFailed(RealizeBg(&e, nullptr, nullptr, &e.metrics))) {
        e.code = 0x8140;  // the full-width space stands in
        e.metrics = GlyphMetrics{};
        RealizeBg(&e, nullptr, nullptr, &e.metrics);
    }
    // A negative advance would run the pen backwards.
    if (e.metrics.advance < 0) e.metrics.advance = 0;
    e.sprite = MakeRef<QLibTextSpriteContainer>(static_cast<QLibTextCharOwner*>(this));
    // The sprite keeps this address, so m_entries must not move its elements as it grows.
    e.sprite->SetEntry(&e);
    AddChild(e.sprite.Get(), 0);
    const int32_t pitch = m_current.textFont.pitch;
    // The fixed pitch applies only while no colour override is set, and AddText never asks for it
    // on ruby.
    if (applyPitch && (m_current.flags & (TextAttribFlag::BodyColor | TextAttribFlag::RubyColor)) == 0 && pitch != 0) {
        const int32_t advance = e.code >= 0x100 ? pitch : pitch / 2;
        // With pitch 24, a full-width glyph of advance 20 gets d = -2: originX drops by 2, the
        // advance becomes 24 and cellOffsetX records the -2. A half-width glyph would get an
        // advance of 12.
        const int32_t d = (e.metrics.advance - advance) / 2;
        e.metrics.originX = int16_t(e.metrics.originX + d);
        e.metrics.advance = int16_t(advance);
        e.cellOffsetX = d;
        e.cellOffsetY = 0;
    }
}

// Queues the text, then the reading if there is one. Without a reading, each character takes its
// line-break class from the table; with one, its kind comes from its place in the base instead.
HRESULT QLibTextSprite::AddText(const char* text, const char* ruby) {
    if (!text) return QLIB_S_OK;
    // A new object is made instead of changing m_shared, because entries queued earlier still
    // refer to the old one.
    if (m_current != m_lastQueued) m_shared = MakeRef<QLibTextAttrib>(m_current);

    bool first = true;
    // Line feeds that end a base go after its reading, so that the reading stays on
    // the base's line.
    int32_t trailingBreaks = 0;
    for (const char* p = text; *p;) {
        const size_t length = CharLength(p);
        const uint16_t code = CodeOf(p, length);
        const char* next = p + length;
        // For the base "漢字\n" with the reading "かんじ" the queue becomes 漢, 字, か, ん, じ, line break.
        // A line feed with more base text after it is queued where it stands.
        if (code == '\n' && ruby && NothingQueuedAhead(next, false)) {
            ++trailingBreaks;
        } else if (code == '\n') {
            // A line break entry has a kind but no sprite and no attributes, so code that walks
            // m_entries must allow for both being null.
            m_entries.emplace_back().kind = TextChar::LineBreak;
            first = true;
        } else if (!IsSkipped(code)) {
            uint32_t kind;
            if (!ruby) {
                kind = GetCharClass(code);
                // Tied holds only between equal neighbours. In a run of three equal tied
                // characters the first two keep the flag and the last loses it, so the run is not
                // tied to whatever follows.
                if ((kind & TextChar::Tied) && !(*next && CodeOf(next, CharLength(next)) == code))
                    kind &= ~TextChar::Tied;
            } else {
                // A base ends at the end of the text or at a line feed.
                const bool last = NothingQueuedAhead(next, true);
                // A base of one character gets 0x700. A base of three gets 0x2300, 0x3200 and
                // 0x1600 in turn. After a line feed inside the base, first is set again, so each
                // line's part is marked as a base of its own.
                kind = first && last ? 0x700 : first ? 0x2300 : last ? 0x1600 : 0x3200;
            }
            QueueChar(kind, code, true);
            first = false;
        }
        p = next;
    }

    // An empty base queues no reading, so the tag "<=x>" adds nothing.
    if (ruby && *text) {
        bool firstRuby = true;
        for (const char* p = ruby; *p;) {
            const size_t length = CharLength(p);
            const uint16_t code = CodeOf(p, length);
            p += length;
            if (IsSkipped(code)) continue;
            uint32_t kind = TextChar::Ruby;
            if (firstRuby) kind |= TextChar::RubyFirst;
            // p already stands past the current character here, so the look-ahead starts at the
            // next one. A reading of one character gets both RubyFirst and RubyLast.
            if (NothingQueuedAhead(p, false)) kind |= TextChar::RubyLast;
            QueueChar(kind, code, false);
            firstRuby = false;
        }
    }
    for (; trailingBreaks > 0; --trailingBreaks) m_entries.emplace_back().kind = TextChar::LineBreak;
    // The work is left to the next Update, so several calls in one frame share a single layout.
    m_layoutRequested = 1;
    m_lastQueued = m_current;
    return QLIB_S_OK;
}

// Walks the text by whole characters, collecting plain ones in pending. Returns the sprite itself,
// even after an error, so calls can be chained.
QLibTextSprite* QLibTextSprite::AddTaggedText(const char* text) {
    if (!text) return this;
    std::string pending;
    auto flush = [&] {
        if (!pending.empty()) AddText(pending.c_str(), nullptr);
        pending.clear();
    };
    const char* p = text;
    while (*p) {
        // p is always at the start of a character, so a full-width character whose second byte is
        // 0x5C, such as 表, is not mistaken for an escape. The character after a backslash is taken
        // as plain text, so an escaped "<" opens no tag.
        if (*p == '\\') {
            ++p;
            if (!*p) {
                QLibErrorChannel().Printf("%s", kUnclosedTag);
                return this;
            }
            const size_t length = CharLength(p);
            pending.append(p, length);
            p += length;
            continue;
        }
        const bool half = *p == '<';
        // The comparison of two bytes holds only if the literals are compiled as Shift-JIS.
        const bool full = !half && CharLength(p) == 2 && std::memcmp(p, "＜", 2) == 0;
        if (half || full) {
            // Plain text must be queued before the tag acts, since the tag may change the
            // attributes. In "ab<#ff0000>cd" the "ab" keeps the old colour and "cd" becomes red.
            flush();
            // A full-width tag runs on to "＞" even past a ">", which is how a colour tag can reach
            // ParseTag ending in ">＞".
            const char* closer = half ? ">" : "＞";
            const size_t openLength = half ? 1 : 2;
            const char* close = FindChar(p + openLength, closer);
            if (!close) {
                QLibErrorChannel().Printf("%s", kUnclosedTag);
                return this;
            }
            const size_t closeLength = half ? 1 : 2;
            const std::string tag(p, size_t(close - p) + closeLength);
            // The handler sees each tag first. ParseTag runs only when there is no handler or it
            // returns false, and it reports bad tags itself, so its result is not needed here.
            if (!(m_tagHandler && m_tagHandler->Invoke(this, tag.c_str()))) ParseTag(this, tag.c_str());
            p = close + closeLength;
            continue;
        }
        const size_t length = CharLength(p);
        pending.append(p, length);
        p += length;
    }
    flush();
    return this;
}

namespace {
std::string FormatArgs(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    // The count leaves out the terminator: "42" gives n = 2 and a buffer of 3. An error or an
    // empty result has already returned an empty string.
    std::vector<char> buffer(size_t(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), size_t(n));
}
}  // namespace

HRESULT QLibTextSprite::AddTextF(const char* format, ...) {
    if (!format) return QLIB_S_OK;
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    AddText(text.c_str(), nullptr);
    return QLIB_S_OK;
}

// Tags are read after formatting, so a "<" or a backslash that comes in through an argument counts
// as markup. AddTextF takes the same characters literally.
QLibTextSprite* QLibTextSprite::AddTaggedTextF(const char* format, ...) {
    if (!format) return this;
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    return AddTaggedText(text.c_str());
}

HRESULT QLibTextSprite::AddNewLine() {
    m_entries.emplace_back().kind = TextChar::LineBreak;
    return QLIB_S_OK;
}

namespace {
// Fills in a blank picture only where the caller's pointer is still null, so that pointer must be
// initialised before the call. The extra AddRef is the caller's own reference; the local one ends
// with this function.
void EmptyPicture(IQBg** picture) {
    if (!picture || *picture) return;
    ref_ptr<IQBg> bg = MakeRef<QLibBg>();
    *picture = bg.Get();
    bg->AddRef();
}
}  // namespace

// Gets the glyph along one of two routes. Without a colour or size override for this kind of
// character, the font maker serves it straight from the named setting. Otherwise a local copy of
// the setting is adjusted and a glyph is made from that, leaving the registered setting as it was.
HRESULT QLibTextSprite::RealizeWith(const TextCharEntry* entry, const FontDesc& font, IQBg** picture, RECT* rect,
                                    GlyphMetrics* metrics) {
    const QLibTextAttrib* attrib = entry ? entry->attrib.Get() : nullptr;
    HRESULT r = QLIB_E_FAIL;
    if (attrib && m_fontMaker) {
        const bool ruby = (entry->kind & TextChar::Ruby) != 0;
        const uint32_t colourFlag = ruby ? TextAttribFlag::RubyColor : TextAttribFlag::BodyColor;
        const uint32_t sizeFlag = ruby ? TextAttribFlag::RubySize : TextAttribFlag::BodySize;
        const GUID& id = ruby ? font.rubySetting : font.textSetting;
        const uint16_t code = uint16_t(entry->code);
        if ((attrib->flags & (colourFlag | sizeFlag)) == 0) {
            r = m_fontMaker->GetFont(code, id, picture, rect, metrics);
        } else {
            IQFont* rawFont = nullptr;
            FontSetting setting;
            const HRESULT found = m_fontMaker->GetSetting(id, &rawFont, &setting);
            // Adopted before the result is checked, so a font handed back by GetSetting is
            // released on every path.
            ref_ptr<IQFont> settingFont = AdoptRef(rawFont);
            if (QLibFailed(found)) {
                // An unknown setting draws nothing rather than ending the program.
                QLibErrorChannel().Printf("QLibTextSprite::RealizeBg 定義されていないフォントセットです(%d)",
                                          ruby ? 2 : 1);
            } else {
                if (attrib->flags & colourFlag) {
                    setting.textColor = ruby ? attrib->rubyColor1 : attrib->bodyColor1;
                    setting.textColor2 = ruby ? attrib->rubyColor2 : attrib->bodyColor2;
                    // The low four flag bits are cleared before the text and gradient layers are
                    // switched on; the higher bits of the setting stay as they were.
                    setting.flags = (setting.flags & ~0xFu) | FontLayer::Text | FontLayer::TextGradient;
                }
                if (attrib->flags & sizeFlag) {
                    // A GDI font in the setting passes on its face name, so only the size changes.
                    // Otherwise the face comes from the FontDesc, the ruby or the text one to
                    // match the character.
                    const std::string face = settingFont && settingFont->IsGdiFont() ? settingFont->GetFaceName()
                                             : ruby                                  ? font.rubyFace
                                                                                     : font.textFace;
                    ref_ptr<IQFont> sized = MakeRef<QLibFont>();
                    sized->Create(ruby ? attrib->rubySize : attrib->bodySize, face.c_str(), 4);
                    settingFont = sized;
                }
                r = m_fontMaker->MakeGlyph(code, settingFont.Get(), setting, picture, rect, metrics);
            }
        }
    }
    // The failure code is still returned, but a caller that asked for a picture gets a blank one
    // to work with.
    if (QLibFailed(r)) EmptyPicture(picture);
    return r;
}

HRESULT QLibTextSprite::RealizeBg(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics* metrics) {
    if (!entry || !entry->attrib) {
        EmptyPicture(picture);
        return QLIB_E_FAIL;
    }
    return RealizeWith(entry, entry->attrib->textFont, picture, rect, metrics);
}

// With no back layer this fails without touching picture, whereas RealizeBg supplies a blank one
// on failure.
HRESULT QLibTextSprite::RealizeBgAlt(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics* metrics) {
    if (!entry || !entry->attrib || !entry->attrib->backLayerOn) return QLIB_E_FAIL;
    return RealizeWith(entry, entry->attrib->backLayerFont, picture, rect, metrics);
}

// The pointer is borrowed: the entry's attribute object holds the reference, so a caller that
// keeps it longer must take its own.
QLibTextSpriteEffector* QLibTextSprite::GetCharEffector(const TextCharEntry* entry) {
    return entry && entry->attrib ? entry->attrib->effector.Get() : nullptr;
}
