/*
 * Turns text cells into numbers and fields without failing: malformed input gives 0 or whatever
 * part could be read. The number readers skip white space, collect the longest usable prefix and
 * ignore the rest. The splitters share one loop that copies double-byte characters whole, so a
 * comma is judged only where a character starts. The functions keep no state between calls.
 */
#include "scenario/scenario_text.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "core/sjis.h"
#include "storage/cdb_node.h"

namespace sctext {

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (sjis::FoldCase(a[i]) != sjis::FoldCase(b[i])) return false;
    return true;
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

// A cell such as "120a" reads as 120.
int32_t ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at 2147483648, one above the largest result, so that long digit runs cannot
        // overflow and "-2147483648" still comes out exactly. Without a sign the same value is cut
        // to 2147483647 below.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return int32_t(value);
}

double ParseFraction(const std::string& text) {
    // strtod on the prefix made of the characters a decimal fraction may hold, so that
    // hexadecimal forms, "inf" and "nan" read as 0.
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    std::string prefix;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) prefix += text[i++];
    // Counts digits on both sides of the point: ".5" and "5." are numbers, a lone "." is 0.
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) prefix += text[i++], digits = true;
    if (i < text.size() && text[i] == '.') {
        prefix += text[i++];
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) prefix += text[i++], digits = true;
    }
    if (!digits) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        // Collected apart and added only when digits follow: "1.5e3" gives 1500, while "2e+" gives
        // 2.
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        bool expDigits = false;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            exponent += text[j++], expDigits = true;
        if (expDigits) prefix += exponent;
    }
    return std::strtod(prefix.c_str(), nullptr);
}

std::vector<std::string> SplitCommaLimited(const std::string& text, size_t maxFields) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A lead byte at the very end has no partner and is copied like any other byte.
        if (sjis::IsLeadByte(c) && i + 1 < text.size()) {
            fields.back() += c;
            fields.back() += text[++i];
            continue;
        }
        // Once the limit is reached, commas are plain text: "a,b,c" with a limit of 2 gives "a"
        // and "b,c". A limit of 0 or 1 gives the whole text as one field.
        if (c == ',' && fields.size() < maxFields) {
            fields.emplace_back();
            continue;
        }
        fields.back() += c;
    }
    return fields;
}

std::vector<std::string> SplitComma(const std::string& text) { return SplitCommaLimited(text, SIZE_MAX); }

}  // namespace sctext
