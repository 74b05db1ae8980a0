// The small grammars of effect-line parameters, all Shift-JIS aware (a trail byte is
// never taken for a separator):
//   ParseEffectParams     name=value pairs joined by '&' (s_fade's "param")
//   ParseEffectValueList  a comma list whose items may be double-quoted (shake's lists)
//   ReadEffectTriple      up to three integers "a,b,c"; what is missing reads 0
//   SplitMacroArgs        the nine arguments of a macro line
//   EffectNumber          a decimal integer as the effect lines read numbers
// Nothing here cuts a text into a fixed buffer: every piece is a std::string.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/result.h"

// Name-to-value table, ordered by bytes.
using EffectParamTable = std::map<std::string, std::string>;
// Where a parser reports a malformed text (the director's script error report).
using EffectReportFn = std::function<void(const char* message)>;

// Splits "name=value&name=value...": nothing is trimmed or unescaped, a value may hold
// '=', a later pair replaces an earlier one of the same name. A pair without '='
// reports "パラメータ解析エラー" and fails; the pairs before it stay in out.
HRESULT ParseEffectParams(const EffectReportFn& report, const char* text, EffectParamTable* out);

// Splits a comma list into items (out is emptied first). Blanks before an item are
// skipped, blanks after it belong to it; "..." holds commas; a quote that never closes
// reports "書式エラー" and fails (the items before stay). At least one item on success.
HRESULT ParseEffectValueList(const EffectReportFn& report, const char* text, std::vector<std::string>* out);

// True when the value's first byte is '-', '+' or an ASCII digit.
bool IsEffectNumber(const char* text);

// Leading blanks, an optional sign, digits up to the first other character; no digits
// give 0, values beyond 32 bits clamp to the range's ends.
int32_t EffectNumber(const char* text);

// Reads "a,b,c" as the three integers in out (cleared to 0 first): each number as
// EffectNumber reads it, the next one only after a ',' right behind the number. A list
// shorter than three, or a text that stops matching, leaves the rest at 0.
void ReadEffectTriple(const char* text, int32_t out[3]);

// The nine macro arguments of a "param" text, all empty at first: the first eight are
// taken up to the next ',' (blanks kept, the comma consumed), the ninth is the next
// run of non-blank characters after skipping blanks (commas included). The split stops
// at the first empty field or at the end of the text.
std::array<std::string, 9> SplitMacroArgs(const char* text);
