// The two small command languages of scenario tables, and text helpers.
//
// A "$" row of the sequence cell is a sequence command: a command word (with its
// "$") followed by comma-separated parameters, quoted or not:
//     $gosub branch_a,after_a
//     $menu_item 1,"A, B",label
// The effect cell of a page holds effect commands written as tags:
//     <se file=door volume=80><shake>
//
// Both grammars read CP932 text: a lead byte and the byte after it are one
// character, so a trail byte 0x5C never starts an escape and a trail byte that
// equals ',' or '>' never ends anything.
//
// The parsers report syntax errors through a reporter function (the player hands
// its script-error reporter, which adds the script position). A null reporter
// drops the messages.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/command_string.h"
#include "core/result.h"

// One parsed "$" row: name (the command word with its "$", as written) and params
// (in order). The record is the player's (scenario/scenario_player.h).
struct SequenceCommand;

// Receives one message text (without script position).
using ScenarioReportFn = std::function<void(const char* message)>;

// Longest command word or single parameter a "$" row may hold, in bytes. A longer
// one is a syntax error (the row is rejected with the format message).
constexpr size_t kSequenceItemLimit = 1023;

// Parses a "$" row.
//   QLIB_S_OK     the row was read whole;
//   QLIB_E_FAIL   text is null or does not begin with "$" (out untouched, no message);
//   QLIB_E_PARSE  a syntax error, reported as "書式エラー [<row>]"; out keeps the name
//                 and the parameters completed before the error.
// Unquoted parameters keep their inner and trailing blanks. Outside quotes a backslash
// and the character after it are kept as written (so "\," does not end a parameter);
// inside quotes a backslash takes the next character literally.
HRESULT ParseSequenceCommandText(const char* text, SequenceCommand& out, const ScenarioReportFn& report);

// Parses effect tags and appends one record per tag to out.
//   QLIB_S_OK     (also for an empty or blank text);
//   QLIB_E_PARSE  a syntax error, reported as "コマンド書式エラー(N)"; the records completed
//                 before the faulty tag stay in out.
// Blanks here are space, tab, CR and LF. A bare attribute gets the value "true"; a
// repeated attribute keeps its last value.
HRESULT ParseEffectCommandText(const char* text, std::vector<NamedStringMap>& out, const ScenarioReportFn& report);

// A copy of text with "/" appended unless it is empty or already ends in "/" or "\".
std::string EnsureTrailingSlash(const char* text);

// A copy with single-byte a-z raised to A-Z; double-byte characters unchanged.
std::string ToUpperAscii(const std::string& s);
