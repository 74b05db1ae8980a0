#include "platform/text_wrap.h"

#include <cctype>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace platform {
namespace {

// The bytes of the UTF-8 character that starts with lead (1 for a stray byte).
size_t CharLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

bool OneOf(std::string_view c, std::initializer_list<std::u8string_view> marks) {
    return std::any_of(marks.begin(), marks.end(), [c](std::u8string_view m) {
        return std::string_view(reinterpret_cast<const char*>(m.data()), m.size()) == c;
    });
}

// Closing marks and small kana, which never start a line.
bool NoLineStart(std::string_view c) {
    return OneOf(
        c, {u8"、", u8"。", u8"，", u8"．", u8"・", u8"：", u8"；", u8"？", u8"！", u8"ー", u8"）", u8"］", u8"｝",
            u8"」", u8"』", u8"】", u8"〉", u8"》", u8"〕", u8"ぁ", u8"ぃ", u8"ぅ", u8"ぇ", u8"ぉ", u8"っ", u8"ゃ",
            u8"ゅ", u8"ょ", u8"ゎ", u8"ァ", u8"ィ", u8"ゥ", u8"ェ", u8"ォ", u8"ッ", u8"ャ", u8"ュ", u8"ョ", u8"ヮ",
            u8"ヵ", u8"ヶ", u8"々", u8")",  u8"]",  u8"}",  u8",",  u8".",  u8":",  u8";",  u8"!",  u8"?"});
}

// Opening brackets, which never end a line.
bool NoLineEnd(std::string_view c) {
    return OneOf(c, {u8"（", u8"［", u8"｛", u8"「", u8"『", u8"【", u8"〈", u8"《", u8"〔", u8"(", u8"[", u8"{"});
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == U'\u3000'; }
bool IsSeparator(char32_t c) { return c == '/' || c == '\\'; }

// Opening brackets and quotes, and the marks that close them.
constexpr std::u32string_view kOpeners = U"([{<\"'「『（［｛【〈《〔\u201C\u2018";
constexpr std::u32string_view kClosers = U")]}>\"'」』）］｝】〉》〕\u201D\u2019";

// The mark that closes an opening bracket or quote; 0 for any other character.
char32_t CloserOf(char32_t c) {
    const size_t k = kOpeners.find(c);
    return k == std::u32string_view::npos ? 0 : kClosers[k];
}

bool IsCloser(char32_t c) { return kClosers.find(c) != std::u32string_view::npos; }

// Where a run of a path without a root ends: spaces, brackets, quotes and the full-width
// punctuation of a sentence.
bool EndsRun(char32_t c) {
    return IsSpace(c) || CloserOf(c) != 0 || IsCloser(c) || c == U'、' || c == U'。' || c == U'，' || c == U'：' ||
           c == U'；' || c == U'！' || c == U'？' || c == U'＝';
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the path's root at k of the line [begin, end): "/", "\\", "~/" or "C:\\"
// at the line's start or after a mark that ends a run, a colon or '='; 0 when none is there.
size_t RootAt(std::u32string_view text, size_t begin, size_t end, size_t k) {
    if (k > begin && !EndsRun(text[k - 1]) && text[k - 1] != ':' && text[k - 1] != '=') return 0;
    const auto at = [&](size_t j) { return j < end ? text[j] : U'\0'; };
    if (IsSeparator(at(k))) return 1;
    if (at(k) == '~' && IsSeparator(at(k + 1))) return 2;
    if (IsAsciiLetter(at(k)) && at(k + 1) == ':' && IsSeparator(at(k + 2))) return 3;
    return 0;
}

// Marks [start, end) as a path whose first root characters are its root: no line breaks
// right after the root, which alone names nothing.
void MarkPath(std::u32string_view text, size_t start, size_t end, size_t root, std::vector<uint8_t>* marks) {
    if (start >= end) return;
    (*marks)[start] = PathBreak::First;
    for (size_t j = start + 1; j < end; ++j)
        (*marks)[j] = IsSeparator(text[j - 1]) && j > start + root ? PathBreak::After : PathBreak::Hold;
}

// Where the path with its root at k of the line [k, end) ends: the line's end, or the
// mark closing the one before the root (opener; 0 when none), the same pair inside it
// counted; the spaces at its end left out.
size_t RootedPathEnd(std::u32string_view text, size_t k, size_t end, char32_t opener) {
    const char32_t closer = CloserOf(opener);
    size_t j = k;
    for (int depth = 0; j < end; ++j) {
        if (closer && text[j] == closer) {
            if (depth == 0) break;
            --depth;
        } else if (closer && text[j] == opener) {
            ++depth;
        }
    }
    while (j > k && IsSpace(text[j - 1])) --j;
    return j;
}

// Marks the paths of the line [begin, end).
void MarkLinePaths(std::u32string_view text, size_t begin, size_t end, std::vector<uint8_t>* marks) {
    size_t run = begin;  // where the current run started
    const auto closeRun = [&](size_t stop) {
        bool separator = false;
        for (size_t j = run; j < stop; ++j) separator = separator || IsSeparator(text[j]);
        if (separator) MarkPath(text, run, stop, 0, marks);
    };
    for (size_t k = begin; k < end;) {
        if (const size_t root = RootAt(text, begin, end, k)) {
            closeRun(k);
            const size_t stop = RootedPathEnd(text, k, end, k > begin ? text[k - 1] : U'\0');
            MarkPath(text, k, stop, root, marks);
            run = k = stop;
        } else if (EndsRun(text[k])) {
            closeRun(k);
            run = ++k;
        } else {
            ++k;
        }
    }
    closeRun(end);
}

// Decodes one UTF-8 character (U+FFFD for a stray byte).
char32_t Decode(std::string_view ch) {
    const unsigned char lead = static_cast<unsigned char>(ch[0]);
    if (lead < 0x80) return lead;
    const size_t n = CharLength(lead);
    if (n == 1 || ch.size() < n) return U'\uFFFD';
    char32_t c = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(ch[k]) & 0x3F);
    return c;
}

// One line of a text as its characters: where each starts (and the line's end last), its
// width and its path mark.
struct Characters {
    std::string_view line;
    std::vector<size_t> at;
    std::vector<float> widths;
    std::vector<uint8_t> marks;
    std::vector<bool> words;  // FindWordHolds
    std::string_view operator[](size_t k) const { return line.substr(at[k], at[k + 1] - at[k]); }
};

// A line ends before cut; the next one starts at resume (past a space taken).
struct LineBreak {
    size_t cut = 0, resume = 0;
};

// Where a line that starts at first and has no room for character next breaks. With
// paths, a line that would end inside a path ends after a separator in it or before it,
// and false says that the line holds no such place (a name longer than a line).
bool ChooseBreak(const Characters& c, size_t first, size_t next, float width, bool paths, LineBreak* out) {
    const auto mark = [&](size_t k) { return paths ? c.marks[k] : uint8_t(0); };
    const auto isSpace = [&](size_t k) { return c.line[c.at[k]] == ' ' && !(mark(k) & PathBreak::Hold); };
    const auto breaksBefore = [&](size_t k) {
        if (mark(k) & PathBreak::After) return k > first + 1;  // a separator alone names nothing
        return !(mark(k) & PathBreak::Hold) && !NoLineStart(c[k]) && !NoLineEnd(c[k - 1]);
    };
    if (isSpace(next)) {
        *out = {next, next + 1};
        return true;
    }
    if (!(mark(next) & (PathBreak::Hold | PathBreak::After))) {
        size_t space = 0;
        float before = 0;
        for (size_t k = first; k < next; before += c.widths[k++])
            if (k > first && isSpace(k) && before >= width / 2) space = k;
        if (space) {
            *out = {space, space + 1};
            return true;
        }
    }
    size_t cut = next;
    while (cut > first + 1 && !breaksBefore(cut)) --cut;
    // A number or a word of Latin letters moves to the next line whole rather than break
    // inside ("4294967295", "4,294,967,295"), as long as the line keeps half its width.
    const auto inWord = [&](size_t k) { return bool(c.words[k]); };
    if (!mark(cut) && inWord(cut)) {
        size_t start = cut;
        while (start > first + 1 && (inWord(start) || !breaksBefore(start))) --start;
        float before = 0;
        for (size_t k = first; k < start; ++k) before += c.widths[k];
        if (!inWord(start) && breaksBefore(start) && before >= width / 2) cut = start;
    }
    *out = {cut, cut};
    if (cut > first + 1 && isSpace(cut - 1)) out->cut = cut - 1;  // the space before the break goes
    return !paths || breaksBefore(cut);
}

// Appends one line of the text (no '\n' in it), broken to the width.
void WrapLine(std::string_view line, float width, const std::function<float(std::string_view)>& measure,
              std::string* out) {
    Characters c{line, {}, {}, {}, {}};
    std::u32string codes;
    for (size_t i = 0; i < line.size();) {
        const size_t n = std::min(CharLength(static_cast<unsigned char>(line[i])), line.size() - i);
        c.at.push_back(i);
        c.widths.push_back(measure(line.substr(i, n)));
        codes.push_back(Decode(line.substr(i, n)));
        i += n;
    }
    c.at.push_back(line.size());
    c.marks = FindPathBreaks(codes);
    c.words = FindWordHolds(codes);
    const size_t count = c.widths.size();
    size_t first = 0;
    while (first < count) {
        // The characters that fit, one at least.
        size_t next = first;
        float used = 0;
        while (next < count && (next == first || used + c.widths[next] <= width)) used += c.widths[next++];
        if (next == count) {
            out->append(line.substr(c.at[first]));
            return;
        }
        // A name longer than a line is cut as any text is.
        LineBreak b;
        if (!ChooseBreak(c, first, next, width, true, &b)) ChooseBreak(c, first, next, width, false, &b);
        out->append(line.substr(c.at[first], c.at[b.cut] - c.at[first]));
        if (b.resume < count) out->push_back('\n');
        first = b.resume;
    }
}

// The lines of a text wrapped to the width, each line of the text a list of its own.
std::vector<std::vector<std::string_view>> WrappedLines(const std::string& wrapped, const std::vector<size_t>& breaks) {
    std::vector<std::vector<std::string_view>> blocks(1);
    const std::string_view all(wrapped);
    size_t start = 0, next = 0;
    for (;;) {
        const size_t end = std::min(all.find('\n', start), all.size());
        blocks.back().push_back(all.substr(start, end - start));
        if (end == all.size()) return blocks;
        // A break of the text's own starts a new list.
        while (next < breaks.size() && breaks[next] < end) ++next;
        if (next < breaks.size() && breaks[next] == end) blocks.emplace_back();
        start = end + 1;
    }
}

// The first and last of the lines with "…" between, count lines in all (3 at least).
void KeepEnds(const std::vector<std::string_view>& lines, size_t count, std::vector<std::string_view>* out) {
    if (lines.size() <= count) {
        out->insert(out->end(), lines.begin(), lines.end());
        return;
    }
    static const std::string_view ellipsis(reinterpret_cast<const char*>(u8"…"));
    const size_t tail = (count - 1) / 2, head = count - 1 - tail;
    out->insert(out->end(), lines.begin(), lines.begin() + std::ptrdiff_t(head));
    out->push_back(ellipsis);
    out->insert(out->end(), lines.end() - std::ptrdiff_t(tail), lines.end());
}

}  // namespace

std::vector<uint8_t> FindPathBreaks(std::u32string_view text) {
    std::vector<uint8_t> marks(text.size(), 0);
    for (size_t begin = 0; begin <= text.size();) {
        const size_t end = std::min(text.find(U'\n', begin), text.size());
        MarkLinePaths(text, begin, end, &marks);
        begin = end + 1;
    }
    return marks;
}

std::string WrapText(const std::string& utf8, float width, const std::function<float(std::string_view)>& measure) {
    std::string out;
    const std::string_view text(utf8);
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        WrapLine(text.substr(start, end - start), width, measure, &out);
        if (end == text.size()) return out;
        out.push_back('\n');
        start = end + 1;
    }
}

std::vector<bool> FindWordHolds(std::u32string_view text) {
    const auto letterOrDigit = [](char32_t c) { return c < 0x80 && std::isalnum(static_cast<unsigned char>(c)); };
    const auto digit = [](char32_t c) { return c >= '0' && c <= '9'; };
    std::vector<bool> holds(text.size(), false);
    for (size_t k = 1; k < text.size(); ++k) {
        if (letterOrDigit(text[k - 1]) && letterOrDigit(text[k])) {
            holds[k] = true;
        } else if ((text[k] == ',' || text[k] == '.') && digit(text[k - 1]) && k + 1 < text.size() &&
                   digit(text[k + 1])) {
            holds[k] = holds[k + 1] = true;
        }
    }
    return holds;
}

float CharacterColumns(std::string_view ch) {
    if (ch.empty() || static_cast<unsigned char>(ch[0]) < 0x80) return 1;
    // U+FF61..U+FF9F, the half-width katakana and marks: EF BD A1..BF, EF BE 80..9F.
    if (ch.size() == 3 && static_cast<unsigned char>(ch[0]) == 0xEF) {
        const unsigned char b1 = static_cast<unsigned char>(ch[1]), b2 = static_cast<unsigned char>(ch[2]);
        if ((b1 == 0xBD && b2 >= 0xA1) || (b1 == 0xBE && b2 <= 0x9F)) return 1;
    }
    return 2;
}

std::string FitText(const std::string& utf8, float width, size_t maxLines,
                    const std::function<float(std::string_view)>& measure) {
    maxLines = std::max<size_t>(maxLines, 3);
    // Wrapped line by line, so that the text's own breaks are known among the others.
    std::string wrapped;
    std::vector<size_t> breaks;  // where in wrapped the text's own breaks are
    const std::string_view text(utf8);
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        WrapLine(text.substr(start, end - start), width, measure, &wrapped);
        if (end == text.size()) break;
        breaks.push_back(wrapped.size());
        wrapped.push_back('\n');
        start = end + 1;
    }
    const std::vector<std::vector<std::string_view>> blocks = WrappedLines(wrapped, breaks);
    // The most lines each line of the text may keep: as many as the whole still fits in.
    auto linesWith = [&](size_t cap) {
        size_t n = 0;
        for (const auto& b : blocks) n += std::min(b.size(), cap);
        return n;
    };
    if (linesWith(SIZE_MAX) <= maxLines) return wrapped;
    size_t low = 3, high = maxLines;  // the answer lies in [low, high] when low fits
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (linesWith(mid) <= maxLines)
            low = mid;
        else
            high = mid - 1;
    }
    std::vector<std::string_view> lines;
    for (const auto& b : blocks) KeepEnds(b, low, &lines);
    std::vector<std::string_view> shown;
    KeepEnds(lines, maxLines, &shown);
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i) out.push_back('\n');
        out.append(shown[i]);
    }
    return out;
}

}  // namespace platform
