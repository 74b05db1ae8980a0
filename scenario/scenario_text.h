// Small text helpers of the scenario player: cell comparisons, decimal prefixes,
// CP932-aware comma splitting.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sctext {

// The line cell of a continuation row: "↓" in CP932.
inline const std::string kContinuation = "\x81\xAB";

// Equal bytes, ASCII letters compared without case.
bool EqualsNoCase(const std::string& a, const std::string& b);
// Leading white space skipped, an optional sign, then decimal digits up to the first
// other character; 0 without digits. Saturates at the 32-bit range.
int32_t ParseDecimal(const std::string& text);
// Leading white space, optional sign, digits with an optional point and exponent;
// 0 when none.
double ParseFraction(const std::string& text);
// Cuts at every ',' that is not the second byte of a double-byte character; empty
// fields kept; at least one field.
std::vector<std::string> SplitComma(const std::string& text);
// Splits into at most maxFields fields: the last field takes the rest of the text
// (commas included).
std::vector<std::string> SplitCommaLimited(const std::string& text, size_t maxFields);

}  // namespace sctext
