// Lines broken to a width: a half-width character is 1 wide, any other 2 here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text_wrap.h"

namespace {

std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

float Columns(std::string_view c) { return static_cast<unsigned char>(c[0]) < 0x80 ? 1.0f : 2.0f; }

TEST(WrapText, BreaksWhereTheWidthEnds) {
    const struct {
        const char8_t* text;
        float width;
        const char8_t* lines;
    } cases[] = {
        // Japanese breaks after any character that fits.
        {u8"あいうえおかきくけこ", 8, u8"あいうえ\nおかきく\nけこ"},
        // A path without spaces anywhere.
        {u8"/home/player/Yarrow", 6, u8"/home/\nplayer\n/Yarro\nw"},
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
        // A long path keeps its start and its end.
        {u8"/home/player/saves/2026/12/quick.sav", 6, 5, u8"/home/\nplayer\n…\n12/qui\nck.sav"},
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
