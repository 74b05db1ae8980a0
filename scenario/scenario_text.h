// Small text helpers of the scenario player: cell comparisons, decimal prefixes,
// CP932-aware comma splitting and the reading of settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/cdb_access.h"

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

// A setting of a tree, read as the settings' readers do: the item is created when
// missing (an empty text, 0). Empty text and 0 without a tree.
inline constexpr auto& SettingText = ReadOrCreateCDBText;
inline constexpr auto& SettingLong = ReadOrCreateCDBLong;
// Stores a setting, creating the item (and the nodes on the way) when missing.
inline constexpr void (&SetSettingText)(IQCDBNode*, const char*, const char*) = WriteCDBText;
inline constexpr auto& SetSettingLong = WriteCDBLong;

}  // namespace sctext
