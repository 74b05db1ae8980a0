// Breaks a text into lines that fit a width, as the message boxes show it. Japanese text
// has no spaces between its words, and a path none between its folders: a line breaks
// after whichever character still fits. A space in the second half of a line is a better
// place and is taken instead (the space goes); a closing mark or a small kana never
// starts a line and an opening bracket never ends one, as long as the line keeps a
// character. The text's own line breaks stay; a character wider than the width gets a
// line of its own.
//
// A box shows no more lines than fit on the screen: FitText cuts what it shows, the
// middle of a long line (a path keeps the folders it starts in and its file name) or,
// for a text of many lines, the lines in its middle, each cut standing as a line "…".
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// utf8: the text; width: the widest line; measure: the width of one character (its
// UTF-8 bytes). The lines joined with '\n'.
std::string WrapText(const std::string& utf8, float width, const std::function<float(std::string_view)>& measure);

// The text wrapped as WrapText does, in at most maxLines lines (3 at least). A line of
// the text that takes more lines than the others keeps its first and last lines; when
// even three lines for each are too many, the first and last lines of it all stay.
std::string FitText(const std::string& utf8, float width, size_t maxLines,
                    const std::function<float(std::string_view)>& measure);

// The columns one character (its UTF-8 bytes) takes in a terminal-like font: 1 for a
// half-width one (ASCII, half-width katakana), else 2.
float CharacterColumns(std::string_view ch);

// Message boxes are this many full-width characters wide at most, in the window and in
// the system's own box alike.
constexpr int kBoxTextColumns = 60;  // half-width columns

}  // namespace platform
