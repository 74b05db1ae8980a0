/*
 * Turns a marked-up Shift-JIS text into a series of AddText calls on a target, each with a piece
 * of text and perhaps a ruby. The text is copied, its gaiji marks become two-byte codes, and
 * Expansion then walks it once from left to right. Text is held back until it is known whether a
 * ruby tag follows, because such a tag applies to what stands before it. Name substitution happens
 * as a piece is handed over, and the target's user value decides at the very end whether a ruby is
 * kept. Every scan steps by whole characters, and the literals compared with the text must be in
 * the text's encoding.
 */
#include "stage/text_markup.h"

#include <cstring>

#include "core/sjis.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "sprite/font.h"
#include "sprite/text_sprite.h"
#include "storage/cdb_node.h"

namespace {

// User values 0 to 2 let a ruby through; from 3 on it is dropped and the base text stays.
constexpr uint32_t kNoRubyUserValue = 3;
constexpr uint16_t kFirstKanji = 0x889F;
constexpr char kEmphasisRuby[] = "●";
constexpr char kGivenPlaceholder[] = "仝仝";
constexpr char kFamilyPlaceholder[] = "§§";

// Length in bytes of the character at pos (never past the end of the text).
size_t CharLength(const std::string& text, size_t pos) {
    // A lead byte that is the last byte of the text counts as one byte. The walks thus always
    // advance and never read past the end.
    return (sjis::IsLeadByte(text[pos]) && pos + 1 < text.size()) ? 2 : 1;
}

// There is no upper bound: every two-byte code from kFirstKanji up counts. Kana such as "あ"
// (0x82A0) lie below it and end a run of kanji.
bool IsKanji(const std::string& c) {
    if (c.size() != 2) return false;
    return (uint16_t(uint8_t(c[0]) << 8 | uint8_t(c[1]))) >= kFirstKanji;
}

// Whether the characters of text from pos on spell needle exactly, ending on a
// character boundary of text.
bool MatchesAt(const std::string& text, size_t pos, const std::string& needle) {
    if (needle.empty() || text.compare(pos, needle.size(), needle) != 0) return false;
    // Equal bytes are not enough: if the needle ends in a lead byte that pairs with the next byte
    // of the text, this walk oversteps the end and the match is refused.
    size_t end = pos;
    while (end < pos + needle.size()) end += CharLength(text, end);
    return end == pos + needle.size();
}

// Position of the first character from pos on that starts needle; npos without one.
size_t FindChar(const std::string& text, size_t pos, const std::string& needle) {
    // Stepping by characters keeps a trail byte from being taken for the start of the needle.
    for (; pos < text.size(); pos += CharLength(text, pos))
        if (MatchesAt(text, pos, needle)) return pos;
    return std::string::npos;
}

// Replaces every occurrence of from that starts on a character boundary, left to
// right, without overlap. An empty from changes nothing.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        if (MatchesAt(text, pos, from)) {
            // The replacement goes straight to the output and is not scanned again, so it may
            // contain the searched text without looping.
            out += to;
            pos += from.size();
        } else {
            const size_t n = CharLength(text, pos);
            out.append(text, pos, n);
            pos += n;
        }
    }
    return out;
}

struct NameSettings {
    bool active = false;
    std::string first, last, defaultFirst, defaultLast;
};

NameSettings ReadNameSettings(IQCDBNode* local) {
    NameSettings names;
    if (!local) return names;
    // With the setting absent or zero the names stay empty and inactive, and pieces pass through
    // unchanged.
    IQCDBDataLong* enable = local->CreateLong(treepath::kNamemodEnable);
    if (!enable || enable->Get() == 0) return names;
    auto read = [local](const char* path) {
        IQCDBDataString* value = local->CreateString(path);
        const char* text = value ? value->Get() : nullptr;
        return std::string(text ? text : "");
    };
    names.defaultFirst = read(treepath::kNamemodDefaultFirst);
    names.defaultLast = read(treepath::kNamemodDefaultLast);
    names.first = read(treepath::kNamemodCurrentFirst);
    names.last = read(treepath::kNamemodCurrentLast);
    // Names equal to their defaults need no substitution; one differing name is enough to turn it
    // on for both.
    names.active = names.first != names.defaultFirst || names.last != names.defaultLast;
    return names;
}

// One expansion: the walk over the copied text and the hand-overs to the target.
class Expansion {
public:
    Expansion(TextMarkupTarget* target, NameSettings names) : m_target(target), m_names(std::move(names)) {}

    // Invariant: m_pending followed by m_run is the text read but not yet handed over. In
    // "私は東京＜とうきょう＞", "私は" ends up in m_pending and "東京" in m_run, so the ruby covers only "東京". On
    // failure, pieces already handed over stay with the target and the rest is dropped.
    HRESULT Run(const std::string& text) {
        size_t pos = 0;
        while (pos < text.size()) {
            // The test sees only the first byte of a character, so the 0x5C that ends a character
            // such as "表" is not taken for an escape.
            if (text[pos] == '\\') {
                ++pos;
                if (pos >= text.size()) return QLIB_E_FAIL;
                m_pending += m_run;
                const size_t n = CharLength(text, pos);
                // The escaped character becomes a run of its own, which makes a bracket plain
                // text. It also limits a ruby: in "東\京＜きょう＞" the ruby covers only "京".
                m_run = text[pos] == 'n' ? std::string("\n") : text.substr(pos, n);
                pos += n;
                m_kanjiRun = false;
            } else if (MatchesAt(text, pos, "＜")) {
                pos += std::strlen("＜");
                // What lies before the run can no longer receive a ruby. The run itself waits for
                // Tag, which decides whether the ruby belongs to it.
                HandOverPending();
                std::string tag;
                if (!ReadTag(text, pos, "＞", &tag)) return QLIB_E_FAIL;
                Tag(tag);
                m_kanjiRun = false;
            } else if (MatchesAt(text, pos, "≪")) {
                pos += std::strlen("≪");
                HandOverPending();
                // Emphasis does not refer to the text before it, so the run goes out plain first
                // to keep the order.
                HandOverNamed(m_run, nullptr);
                m_run.clear();
                std::string tag;
                if (!ReadTag(text, pos, "≫", &tag)) return QLIB_E_FAIL;
                for (size_t i = 0; i < tag.size();) {
                    const size_t n = CharLength(tag, i);
                    // One call per character gives every character its own dot. These characters
                    // bypass name substitution.
                    SetSpriteTextWithAttr(m_target, tag.substr(i, n).c_str(), kEmphasisRuby);
                    i += n;
                }
                m_kanjiRun = false;
            } else {
                const size_t n = CharLength(text, pos);
                const std::string c = text.substr(pos, n);
                pos += n;
                const bool kanji = IsKanji(c);
                // Only kanji join a run; any other character is a run of its own. In "行く＜く＞" the
                // ruby therefore covers just "く".
                if (kanji && m_kanjiRun) {
                    m_run += c;
                } else {
                    m_pending += m_run;
                    m_run = c;
                    m_kanjiRun = kanji;
                }
            }
        }
        HandOverPending();
        HandOverNamed(m_run, nullptr);
        return QLIB_S_OK;
    }

private:
    // The text after pos up to the closing bracket, pos then past the bracket. False
    // without a closing bracket within kMaxMarkupTagBytes.
    static bool ReadTag(const std::string& text, size_t& pos, const char* closer, std::string* tag) {
        const size_t close = FindChar(text, pos, closer);
        // The limit applies to the bytes between the brackets, after gaiji marks have been
        // replaced. A closing bracket farther away counts as missing.
        if (close == std::string::npos || close - pos > kMaxMarkupTagBytes) return false;
        *tag = text.substr(pos, close - pos);
        pos = close + std::strlen(closer);
        return true;
    }

    // Three forms are told apart by their separator, "＝" being tested first. "＜東京＝とうきょう＞" brings
    // its own base, "＜甲＠乙＞" chooses between two texts, and a tag with neither is the ruby of the
    // run before it.
    void Tag(const std::string& tag) {
        if (const size_t at = FindChar(tag, 0, "＝"); at != std::string::npos) {
            HandOverNamed(m_run, nullptr);
            m_run.clear();
            HandOverNamed(tag.substr(0, at), tag.substr(at + std::strlen("＝")).c_str());
        } else if (const size_t alt = FindChar(tag, 0, "＠"); alt != std::string::npos) {
            HandOverNamed(m_run, nullptr);
            m_run.clear();
            // The left side is for the default names and goes out as written, without
            // substitution.
            if (!m_names.active) {
                HandOver(tag.substr(0, alt), nullptr);
                return;
            }
            const std::string alternative = tag.substr(alt + std::strlen("＠"));
            for (size_t i = 0; i < alternative.size();) {
                const size_t n = CharLength(alternative, i);
                const std::string c = alternative.substr(i, n);
                i += n;
                // With a current last name Ａ, "姓様" is handed over as "Ａ" and "様". HandOver is
                // called directly so that an inserted name is not substituted a second time.
                HandOver(c == "姓" ? m_names.last : c == "名" ? m_names.first : c, nullptr);
            }
        } else {
            // If no run stands before the tag, the piece is empty and the ruby disappears with it.
            HandOverNamed(m_run, tag.c_str());
            m_run.clear();
        }
    }

    void HandOverPending() {
        HandOverNamed(m_pending, nullptr);
        m_pending.clear();
    }

    // Hands a piece over after name substitution (when active).
    void HandOverNamed(const std::string& piece, const char* ruby) {
        if (!m_names.active || piece.empty()) return HandOver(piece, ruby);
        HandOver(ReplaceNamePlaceholders(piece, m_names.first.c_str(), m_names.last.c_str(),
                                         m_names.defaultFirst.c_str(), m_names.defaultLast.c_str()),
                 ruby);
    }

    // An empty piece adds nothing (its ruby goes with it), as on the text sprite.
    void HandOver(const std::string& piece, const char* ruby) {
        if (piece.empty()) return;
        // Only a piece with a ruby needs the check of the target's user value.
        if (ruby)
            SetSpriteTextWithAttr(m_target, piece.c_str(), ruby);
        else
            m_target->AddText(piece.c_str(), nullptr);
    }

    TextMarkupTarget* m_target;
    NameSettings m_names;
    // m_run is what a following ruby tag would cover: a run of kanji or a single other character.
    // m_pending is the text before it.
    std::string m_pending, m_run;
    // True only while the next kanji may join m_run; escapes and tags clear it, so kanji on their
    // two sides stay apart.
    bool m_kanjiRun = false;
};

}  // namespace

void TextSpriteMarkupTarget::AddText(const char* text, const char* ruby) { m_sprite->AddText(text, ruby); }
uint32_t TextSpriteMarkupTarget::GetUserValue() const { return m_sprite->GetUserValue(); }

HRESULT ExpandTextMarkup(TextMarkupTarget* target, const char* text, IQCDBNode* localTree) {
    if (!target || !text) return QLIB_S_OK;
    std::string copy(text);
    // This runs before escapes and tags are read, so a backslash before a gaiji mark does not keep
    // the mark from being replaced.
    ReplaceGaijiMarks(copy);
    Expansion expansion(target, ReadNameSettings(localTree));
    return expansion.Run(copy);
}

HRESULT ExpandTextMarkup(QLibTextSprite* sprite, const char* text, IQScPlayer* player) {
    if (!sprite) return QLIB_S_OK;
    TextSpriteMarkupTarget target(sprite);
    // Without a player there is no local tree, and the text is expanded with names inactive.
    return ExpandTextMarkup(&target, text, player ? player->GetLocalCDB() : nullptr);
}

std::string ShownMarkupText(const char* text, IQCDBNode* localTree) {
    // A target that keeps the bases and takes no ruby.
    class Collector final : public TextMarkupTarget {
    public:
        void AddText(const char* piece, const char* /*ruby*/) override { shown += piece ? piece : ""; }
        uint32_t GetUserValue() const override { return kNoRubyUserValue; }
        std::string shown;
    } collector;
    // The result is not checked: for markup that fails, the text collected up to that point is
    // returned.
    ExpandTextMarkup(&collector, text, localTree);
    return collector.shown;
}

void ReplaceGaijiMarks(std::string& text) {
    // The marks as written after their opening bracket ("驚）" ...), in code order.
    constexpr size_t kMarks = kGaijiDashCode - kGaijiFirstCode;
    const std::string open = "（";
    std::string out;
    out.reserve(text.size());
    auto emit = [&out](uint16_t code) {
        out += char(code >> 8);
        out += char(code & 0xFF);
    };
    for (size_t pos = 0; pos < text.size();) {
        if (MatchesAt(text, pos, open)) {
            pos += open.size();
            bool marked = false;
            for (uint16_t i = 0; i < kMarks && !marked; ++i) {
                // The mark's text includes the opening bracket, which has already been consumed,
                // so the comparison starts after it. "（驚）" is matched as the bracket plus "驚）",
                // and its six bytes become one two-byte code.
                const std::string ending = GaijiMarkText(uint16_t(kGaijiFirstCode + i)) + open.size();
                if (MatchesAt(text, pos, ending)) {
                    pos += ending.size();
                    emit(uint16_t(kGaijiFirstCode + i));
                    marked = true;
                }
            }
            // An ordinary bracket is put back, and the scan goes on with the character right after
            // it.
            if (!marked) out += open;
        } else if (const std::string dash = GaijiMarkText(kGaijiDashCode); MatchesAt(text, pos, dash)) {
            pos += dash.size();
            emit(kGaijiDashCode);
        } else {
            const size_t n = CharLength(text, pos);
            out.append(text, pos, n);
            pos += n;
        }
    }
    text.swap(out);
}

// Both defaults become placeholders before any new name goes in, so an inserted name is not
// mistaken for the other default. With defaults A (first) and B (last) and new names B and C, "BA"
// becomes "§§仝仝" and then "CB"; direct replacement would give "CC". Null counts as empty, and an
// empty default matches nothing.
std::string ReplaceNamePlaceholders(const std::string& text, const char* first, const char* last,
                                    const char* defaultFirst, const char* defaultLast) {
    auto str = [](const char* s) { return std::string(s ? s : ""); };
    std::string out = ReplaceAll(text, str(defaultFirst), kGivenPlaceholder);
    out = ReplaceAll(out, str(defaultLast), kFamilyPlaceholder);
    out = ReplaceAll(out, kGivenPlaceholder, str(first));
    return ReplaceAll(out, kFamilyPlaceholder, str(last));
}

void SetSpriteTextWithAttr(TextMarkupTarget* target, const char* text, const char* ruby) {
    if (!target) return;
    target->AddText(text, target->GetUserValue() < kNoRubyUserValue ? ruby : nullptr);
}

void SetSpriteTextWithAttr(QLibTextSprite* sprite, const char* text, const char* ruby) {
    if (!sprite) return;
    TextSpriteMarkupTarget target(sprite);
    SetSpriteTextWithAttr(&target, text, ruby);
}
