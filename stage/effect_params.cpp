/*
 * Splits effect-line texts into names, values, list items and numbers by walking a pointer over
 * the bytes. Separators are looked for through one search that steps over whole double-byte
 * characters, and numbers go through one reader that also tells where it stopped. Each parser uses
 * that stop position to decide whether to go on. No state is kept between calls; two of the
 * parsers report a malformed text and fail, while the others return what they have read so far.
 */
#include "stage/effect_params.h"

#include <cstring>

#include "core/sjis.h"

namespace {

// The two blank sets differ: vertical tab and form feed are skipped before numbers and the ninth
// macro argument, but belong to an item in a value list.
bool IsListBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsMacroBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next character c at or after p, stepping over double-byte characters whole;
// the end of the text when there is none.
const char* FindChar(const char* p, char c) {
    while (*p != '\0' && *p != c) p = sjis::NextCharPtr(p);
    // Never null: callers test the byte found to tell a match from the end.
    return p;
}

// Reads a number at p as EffectNumber does; *end is the byte after the last digit,
// or p itself when no digit was found.
int32_t ReadNumber(const char* p, const char** end) {
    // Kept from before the blanks, so that a failed read reports the very position it was given
    // and the caller can detect it by comparing pointers.
    const char* start = p;
    while (IsMacroBlank(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') {
        *end = start;
        return 0;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // Stops adding digits once the value is past 2147483648, which keeps it far inside 64 bits
        // however long the text is. That bound still lets -2147483648 through exactly. The
        // remaining digits are consumed, so the end position stays right.
        if (value <= int64_t(INT32_MAX) + 1) value = value * 10 + (*p - '0');
        ++p;
    }
    *end = p;
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

}  // namespace

// A null text succeeds and leaves out alone. The table is not emptied first, so pairs add to or
// replace what it already holds.
HRESULT ParseEffectParams(const EffectReportFn& report, const char* text, EffectParamTable* out) {
    if (!text) return QLIB_S_OK;
    const char* p = text;
    while (*p != '\0') {
        const char* eq = FindChar(p, '=');
        if (*eq == '\0') {
            if (report) report("パラメータ解析エラー");
            return QLIB_E_FAIL;
        }
        std::string name(p, eq);
        p = eq + 1;
        // Searched only after the '=', so a value may hold more of them: "a=1=2&b=" gives a as
        // "1=2" and b as an empty text.
        const char* amp = FindChar(p, '&');
        std::string value(p, amp);
        p = *amp == '&' ? amp + 1 : amp;
        if (out) (*out)[name] = std::move(value);
    }
    return QLIB_S_OK;
}

HRESULT ParseEffectValueList(const EffectReportFn& report, const char* text, std::vector<std::string>* out) {
    if (out) out->clear();
    // A null text is read like an empty one and gives a single empty item.
    const char* p = text ? text : "";
    for (;;) {
        while (IsListBlank(*p)) ++p;
        std::string item;
        if (*p == '"') {
            // There is no escape for a quote inside quotes: the next one closes the item.
            const char* close = FindChar(p + 1, '"');
            if (*close == '\0') {
                if (report) report("書式エラー");
                return QLIB_E_FAIL;
            }
            item.assign(p + 1, close);
            p = close + 1;
        } else {
            const char* comma = FindChar(p, ',');
            item.assign(p, comma);
            p = comma;
        }
        if (out) out->push_back(std::move(item));
        // Tested after the item is stored, so "a," gives "a" and an empty item.
        if (*p == '\0') return QLIB_S_OK;
        // After a quoted item anything but a comma starts the next item directly.
        if (*p == ',') ++p;
    }
}

// Looks at one byte only: "-x" passes although EffectNumber reads it as 0, and " 5" fails although
// EffectNumber reads 5.
bool IsEffectNumber(const char* text) {
    if (!text) return false;
    const char c = text[0];
    return c == '-' || c == '+' || (c >= '0' && c <= '9');
}

int32_t EffectNumber(const char* text) {
    if (!text) return 0;
    const char* end;
    return ReadNumber(text, &end);
}

void ReadEffectTriple(const char* text, int32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (!text) return;
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        const char* end;
        const int32_t v = ReadNumber(p, &end);
        // No digits were found, so this value and the rest stay 0: "1, 2,x" gives 1, 2, 0.
        if (end == p) return;
        out[i] = v;
        // A blank before the comma ends the list as well: "1 ,2" gives 1, 0, 0.
        if (*end != ',') return;
        p = end + 1;
    }
}

std::array<std::string, 9> SplitMacroArgs(const char* text) {
    std::array<std::string, 9> args;
    if (!text) return args;
    const char* p = text;
    for (int i = 0; i < 8; ++i) {
        const char* comma = FindChar(p, ',');
        // "a,,b" fills only the first argument; the b is not reached.
        if (comma == p) return args;  // an empty field (or the end) ends the split
        args[size_t(i)].assign(p, comma);
        if (*comma == '\0') return args;
        p = comma + 1;
    }
    while (IsMacroBlank(*p)) ++p;
    // Reached only after eight fields, each closed by a comma. From "1,2,3,4,5,6,7,8, x,y z" the
    // ninth argument is "x,y".
    const char* q = p;
    while (*q != '\0' && !IsMacroBlank(*q)) q = sjis::NextCharPtr(q);
    args[8].assign(p, q);
    return args;
}
