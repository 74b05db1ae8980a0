// Breaks a text into lines that fit a width, as the message boxes show it. Japanese text
// has no spaces between its words: a line breaks after whichever character still fits. A
// space in the second half of a line is a better place and is taken instead (the space
// goes); a closing mark or a small kana never starts a line and an opening bracket never
// ends one, as long as the line keeps a character. A word of Latin letters or a number
// (FindWordHolds) moves to the next line whole, as long as the line keeps half its width;
// only one longer than a line is cut. The text's own line breaks stay; a character wider
// than the width gets a line of its own.
//
// A file path (FindPathBreaks) breaks only after a separator, spaces inside it included:
// a line that would end inside one ends after its last separator that fits, or before
// the path; only a single name longer than a line is cut at the width.
//
// A box shows no more lines than fit on the screen: FitText cuts what it shows, the
// middle of a long line (a path keeps the folders it starts in and its file name) or,
// for a text of many lines, the lines in its middle, each cut standing as a line "…".
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// utf8: the text; width: the widest line; measure: the width of one character (its
// UTF-8 bytes). The lines joined with '\n'.
std::string WrapText(const std::string& utf8, float width, const std::function<float(std::string_view)>& measure);

// The text wrapped as WrapText does, in at most maxLines lines (3 at least). A line of
// the text that takes more lines than the others keeps its first and last lines; when
// even three lines for each are too many, the first and last lines of it all stay.
std::string FitText(const std::string& utf8, float width, size_t maxLines,
                    const std::function<float(std::string_view)>& measure);

// Where a line may break in the file paths of a text; one mark per character, 0 outside
// paths. The boxes of the window and the game's own text boxes both break by these marks.
namespace PathBreak {
enum : uint8_t {
    Hold = 0x1,   // inside a path and not right after a separator: no break before it
    After = 0x2,  // inside a path, right after a separator: a break before it ends a path's line
    First = 0x4,  // a path's first character: a line may break before it as anywhere
};
}  // namespace PathBreak

// The path marks of a text (its characters as code points, '\n' ending a line). A path
// starts at a root ("/", "\", "~/", a drive "C:\") at the start of a line or after a
// space, an opening bracket or quote, ':' or '=' (also full-width), and runs on over
// spaces to the end of its line, or to the mark that closes the bracket or quote before
// it ("「/home/a b/c」", "(/home/a b/c)"); spaces at its end are not part of it. A run of
// other characters without spaces or brackets that holds a separator is a path too
// ("体験版/gsave.dat", "save\gsave.dat").
std::vector<uint8_t> FindPathBreaks(std::u32string_view text);

// Where a line may not break inside a word or a number; one mark per character of the
// text (its code points, as FindPathBreaks takes them), true for a character that goes
// on with the word or number before it: an ASCII letter or digit after one, and a ',' or
// '.' between two digits with the digit after it ("4,294,967,295", "1.5"). The boxes of
// the window and the game's own text boxes both keep such runs whole by these marks.
std::vector<bool> FindWordHolds(std::u32string_view text);

// The columns one character (its UTF-8 bytes) takes in a terminal-like font: 1 for a
// half-width one (ASCII, half-width katakana), else 2.
float CharacterColumns(std::string_view ch);

// Message boxes are this many full-width characters wide at most, in the window and in
// the system's own box alike.
constexpr int kBoxTextColumns = 60;  // half-width columns

}  // namespace platform
