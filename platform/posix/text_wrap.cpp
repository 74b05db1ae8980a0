#include "platform/text_wrap.h"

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

// Appends one line of the text (no '\n' in it), broken to the width.
void WrapLine(std::string_view line, float width, const std::function<float(std::string_view)>& measure,
              std::string* out) {
    std::vector<size_t> at;  // where each character starts, and the line's end last
    std::vector<float> widths;
    for (size_t i = 0; i < line.size();) {
        const size_t n = std::min(CharLength(static_cast<unsigned char>(line[i])), line.size() - i);
        at.push_back(i);
        widths.push_back(measure(line.substr(i, n)));
        i += n;
    }
    at.push_back(line.size());
    const size_t count = widths.size();
    auto character = [&](size_t k) { return line.substr(at[k], at[k + 1] - at[k]); };
    size_t first = 0;
    while (first < count) {
        // The characters that fit, one at least.
        size_t next = first;
        float used = 0;
        while (next < count && (next == first || used + widths[next] <= width)) used += widths[next++];
        if (next == count) {
            out->append(line.substr(at[first]));
            return;
        }
        // The line ends before cut; the next one starts at resume (past a space taken).
        size_t cut = next, resume = next;
        size_t space = count;
        float before = 0;
        for (size_t k = first; k < next; before += widths[k++])
            if (line[at[k]] == ' ' && k > first && before >= width / 2) space = k;
        if (line[at[next]] == ' ') {
            resume = next + 1;
        } else if (space < count) {
            cut = space;
            resume = space + 1;
        } else {
            while (cut > first + 1 && (NoLineStart(character(cut)) || NoLineEnd(character(cut - 1)))) --cut;
            resume = cut;
        }
        out->append(line.substr(at[first], at[cut] - at[first]));
        if (resume < count) out->push_back('\n');
        first = resume;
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
