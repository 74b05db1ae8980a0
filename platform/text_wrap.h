// Breaks a text into lines that fit a width, as the message boxes show it. Japanese text
// has no spaces between its words, and a path none between its folders: a line breaks
// after whichever character still fits. A space in the second half of a line is a better
// place and is taken instead (the space goes); a closing mark or a small kana never
// starts a line and an opening bracket never ends one, as long as the line keeps a
// character. The text's own line breaks stay; a character wider than the width gets a
// line of its own.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// utf8: the text; width: the widest line; measure: the width of one character (its
// UTF-8 bytes). The lines joined with '\n'.
std::string WrapText(const std::string& utf8, float width, const std::function<float(std::string_view)>& measure);

}  // namespace platform
