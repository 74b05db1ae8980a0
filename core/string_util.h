// String helpers shared by the engine.
#pragma once
#include <string>
#include <string_view>

// printf-style formatting into a string of any length.
std::string QLibFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A copy without leading and trailing white space: exactly space, tab, LF, FF and CR.
std::string QLibTrim(const std::string& s);

// True when a and b are equal but for the case of ASCII letters.
bool QLibEqualsNoCase(std::string_view a, std::string_view b);
