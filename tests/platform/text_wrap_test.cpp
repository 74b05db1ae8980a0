// Lines broken to a width: a half-width character is 1 wide, any other 2 here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_wrap.h"

namespace {

std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

float Columns(std::string_view c) { return static_cast<unsigned char>(c[0]) < 0x80 ? 1.0f : 2.0f; }

// The marks of a text drawn into it: "[" where a path starts, "|" where a line may break
// inside it, "]" where it ends.
std::u32string Drawn(std::u32string_view text) {
    const std::vector<uint8_t> marks = platform::FindPathBreaks(text);
    std::u32string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (marks[k] & platform::PathBreak::First) out += U'[';
        if (marks[k] & platform::PathBreak::After) out += U'|';
        out += text[k];
        // The path ends here when the next character is no part of it or starts another.
        const uint8_t next = k + 1 < text.size() ? marks[k + 1] : 0;
        if (marks[k] != 0 && (next == 0 || (next & platform::PathBreak::First))) out += U']';
    }
    return out;
}

std::string U8(std::u32string_view s) {
    std::string out;
    for (const char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A path runs from its root over spaces to its line's end or its closing mark, or is a
// run without spaces that holds a separator; it breaks only after a separator (not right
// after its root).
TEST(FindPathBreaks, FindsPathsWithTheirSpaces) {
    const struct {
        const char32_t* text;
        const char32_t* drawn;
    } cases[] = {
        {U"/home/Yarrow Soft/そよね 体験版/gsave.dat", U"[/home/|Yarrow Soft/|そよね 体験版/|gsave.dat]"},
        {U"保存できません：/a b/c d \n次の行", U"保存できません：[/a b/|c d] \n次の行"},
        {U"フォルダ「/a b/c」を開けません", U"フォルダ「[/a b/|c]」を開けません"},
        {U"(/x (1)/y) z", U"([/x (1)/|y]) z"},
        {U"HOME=~/a b/c", U"HOME=[~/a b/|c]"},
        {U"C:\\Game Data\\save.dat", U"[C:\\Game Data\\|save.dat]"},
        {U"体験版/gsave.dat を開けません。", U"[体験版/|gsave.dat] を開けません。"},
        {U"and/or so", U"[and/|or] so"},
        {U"一行目 /a/b\n/c d", U"一行目 [/a/|b]\n[/c d]"},
        {U"no path: here", U"no path: here"},
        {U"", U""},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(Drawn(c.text)), U8(c.drawn)) << U8(c.text);
}

TEST(WrapText, BreaksWhereTheWidthEnds) {
    const struct {
        const char8_t* text;
        float width;
        const char8_t* lines;
    } cases[] = {
        // Japanese breaks after any character that fits.
        {u8"あいうえおかきくけこ", 8, u8"あいうえ\nおかきく\nけこ"},
        // A path breaks after a separator, never at a space inside it; a name longer than
        // a line is cut, at a space of its own where there is one.
        {u8"/home/player/Yarrow", 6, u8"/home/\nplayer\n/Yarro\nw"},
        {u8"/home/player/Yarrow Soft/save.dat", 14, u8"/home/player/\nYarrow Soft/\nsave.dat"},
        {u8"グローバルセーブデータを保存できませんでした。\n/home/player01/.local/share/Yarrow Soft/そよね "
         u8"体験版/gsave.dat",
         30,
         u8"グローバルセーブデータを保存で\nきませんでした。\n/home/player01/.local/share/\nYarrow Soft/そよね "
         u8"体験版/\ngsave.dat"},
        {u8"/a/another very long folder name", 12, u8"/a/\nanother very\nlong folder\nname"},
        {u8"ファイル「/a b/cd」を開けません", 14, u8"ファイル\n「/a b/cd」を\n開けません"},
        // A space in the second half of the line breaks it, and goes.
        {u8"open the folder now", 10, u8"open the\nfolder now"},
        {u8"abcd efgh", 4, u8"abcd\nefgh"},
        // A space near the start does not: the line is filled.
        {u8"a bcdefghij", 6, u8"a bcde\nfghij"},
        // A closing mark or a small kana starts no line, an opening bracket ends none.
        {u8"あいう、えお", 6, u8"あい\nう、え\nお"},
        {u8"あいうっえ", 6, u8"あい\nうっえ"},
        {u8"あい（うえ）お", 6, u8"あい\n（う\nえ）お"},
        // The text's own breaks stay; what fits stays whole.
        {u8"あい\nうえお\n", 100, u8"あい\nうえお\n"},
        {u8"", 10, u8""},
        // A character wider than the width has a line of its own.
        {u8"あい", 1, u8"あ\nい"},
        // A number or a Latin word goes to the next line whole, unless that leaves the
        // line less than half full; one longer than a line is cut.
        {u8"状態が大きすぎます。(4294967295バイト)", 24, u8"状態が大きすぎます。\n(4294967295バイト)"},
        {u8"ab 12345678", 8, u8"ab 12345\n678"},
        {u8"あいうえお123456789012", 8, u8"あいうえ\nお123456\n789012"},
        // A comma or a point between two digits is part of the number; elsewhere a
        // line may break after it.
        {u8"上限はおよそ（4,294,967,295バイト）", 20, u8"上限はおよそ\n（4,294,967,295バイ\nト）"},
        {u8"あいうえおかき 1.25倍", 18, u8"あいうえおかき\n1.25倍"},
        {u8"あいうえおかa,b,cdefgh", 16, u8"あいうえおかa,b,\ncdefgh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WrapText(U(c.text), c.width, Columns), U(c.lines)) << U(c.text) << " / " << c.width;
}

// A box's message: every line within the width, and nothing of the text lost but the
// spaces where it broke.
TEST(WrapText, KeepsTheWholeText) {
    const std::string text =
        U(u8"フォルダを開けませんでした（xdg-open が見つかりません）：/home/player/.local/share/"
          u8"Yarrow Soft/そよね 体験版/とても長い名前のフォルダ/さらに長い名前のフォルダ");
    const std::string lines = platform::WrapText(text, 40, Columns);
    std::string joined, line;
    size_t count = 0;
    for (size_t i = 0; i <= lines.size(); ++i) {
        if (i == lines.size() || lines[i] == '\n') {
            float width = 0;
            for (size_t k = 0; k < line.size(); k += (static_cast<unsigned char>(line[k]) < 0x80 ? 1 : 3))
                width += Columns(std::string_view(line).substr(k));
            EXPECT_LE(width, 40.0f) << line;
            joined += line;
            line.clear();
            ++count;
        } else {
            line.push_back(lines[i]);
        }
    }
    EXPECT_GE(count, 4u);
    std::string spaceless = text;
    std::erase(spaceless, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, spaceless);
}

// What a box shows of a text too long for the screen: no more lines than fit, a long
// line's start and end with "…" for its middle, and the text's other lines whole.
TEST(FitText, CutsTheMiddleOfWhatDoesNotFit) {
    const struct {
        const char8_t* text;
        float width;
        size_t lines;
        const char8_t* shown;
    } cases[] = {
        // What fits is wrapped only.
        {u8"あいうえおかき", 4, 4, u8"あい\nうえ\nおか\nき"},
        // A long path keeps its start and its end; it breaks after its separators, and
        // only a name longer than a line is cut.
        {u8"/home/player/saves/2026/12/quick.sav", 6, 5, u8"/home/\nplayer\n…\nquick.\nsav"},
        {u8"/home/player/saves/2026/12/quick.sav", 10, 4, u8"/home/\nplayer/\n…\nquick.sav"},
        // The long line gives up its middle; the message around it stays whole.
        {u8"ロードできません\n/abcdefghijklmnopqrstuvwxyz\n確認してください", 8, 7,
         u8"ロードで\nきません\n/abcdefg\n…\nxyz\n確認して\nください"},
        // Many lines of its own: the first and the last stay.
        {u8"1\n2\n3\n4\n5\n6\n7\n8", 4, 5, u8"1\n2\n…\n7\n8"},
        // Three lines at least.
        {u8"abcdefghij", 2, 1, u8"ab\n…\nij"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FitText(U(c.text), c.width, c.lines, Columns), U(c.shown)) << U(c.text) << " / " << c.lines;
}

// A box of a huge text (a path of 120 KB in a message) shows a screenful.
TEST(FitText, AHugeTextShowsAScreenful) {
    std::string path = "/home/player/";
    while (path.size() < 120 * 1024) path += "folder/";
    path += "last.sav";
    const std::string text = U(u8"ロードできません。\n") + path;
    const std::string shown = platform::FitText(text, 60, 20, Columns);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 19);
    EXPECT_EQ(shown.rfind(U(u8"ロードできません。\n/home/player/"), 0), 0u) << shown;
    std::string flat = shown;
    std::erase(flat, '\n');
    EXPECT_TRUE(flat.ends_with("/folder/last.sav")) << shown;
}

}  // namespace
