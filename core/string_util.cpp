/*
 * Formats, trims and compares strings byte by byte, without using the locale for case or blanks.
 */
#include "core/string_util.h"

#include <cstdarg>
#include <cstdio>

std::string QLibFormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its va_list, so it runs on a copy and args stays fresh for
    // writing.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A formatting error (negative n) gives an empty string, as does empty output.
    if (n > 0) {
        // The extra byte holds vsnprintf's NUL: "abc" needs 4, then shrinks to 3.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

std::string QLibTrim(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    if (b == e) return {};
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool QLibEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}
