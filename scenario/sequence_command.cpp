/*
 * Parses two small command languages into plain structures: a "$" command line into a name and a
 * parameter list, and a run of "<name key=value>" elements into records with attributes. Both
 * parsers move one pointer through zero-terminated text and collect characters through the same
 * helper, so double-byte characters stay whole. A format error goes to the optional report
 * callback and ends the parse with QLIB_E_PARSE, leaving in the output what was finished before
 * it. Two string helpers, for folder names and for case, follow the same character rules. Nothing
 * is kept between calls.
 */
#include "scenario/sequence_command.h"

#include <cstring>

#include "core/sjis.h"
#include "core/string_util.h"
#include "scenario/scenario_player.h"

namespace {

// Appends the character at p (one or two bytes) to s and returns the pointer past it.
const char* AppendChar(std::string& s, const char* p) {
    // Stepping by whole characters keeps a trail byte of 0x5C from being taken for a backslash by
    // the parsers.
    const char* next = sjis::NextCharPtr(p);
    s.append(p, size_t(next - p));
    return next;
}

void Report(const ScenarioReportFn& report, const std::string& message) {
    if (report) report(message.c_str());
}

bool IsSeqBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipSeqBlanks(const char* p) {
    while (IsSeqBlank(*p)) ++p;
    return p;
}

}  // namespace

// The name keeps its '$': the text $cmd a, "b,c" gives the name "$cmd" and the parameters "a" and
// "b,c". Text that is null or does not start with '$' returns QLIB_E_FAIL with no report and
// leaves out untouched.
HRESULT ParseSequenceCommandText(const char* text, SequenceCommand& out, const ScenarioReportFn& report) {
    if (text == nullptr || text[0] != '$') return QLIB_E_FAIL;
    out.name.clear();
    out.params.clear();

    auto fail = [&]() {
        Report(report, QLibFormatString("書式エラー [%s]", text));
        return QLIB_E_PARSE;
    };

    // Command word: up to the first space (a tab belongs to the word).
    const char* p = text;
    std::string word;
    while (*p != '\0' && *p != ' ') {
        p = AppendChar(word, p);
        // The limit counts bytes and is tested after appending, so an item of exactly
        // kSequenceItemLimit bytes still passes.
        if (word.size() > kSequenceItemLimit) return fail();
    }
    out.name = std::move(word);
    p = SkipSeqBlanks(p);

    enum class State { Separator, Unquoted, Quoted };
    State state = State::Separator;
    std::string param;
    for (;;) {
        switch (state) {
            case State::Separator:
                p = SkipSeqBlanks(p);
                // The end here adds no parameter, so "a," gives one parameter, while "a,,b" gives
                // three with an empty one in the middle.
                if (*p == '\0') return QLIB_S_OK;
                param.clear();
                if (*p == '"') {
                    ++p;
                    state = State::Quoted;
                } else {
                    state = State::Unquoted;  // the character is read in that state
                }
                break;

            case State::Unquoted:
                if (*p == '\0') {
                    out.params.push_back(std::move(param));
                    return QLIB_S_OK;
                }
                // Blanks before the comma have already been appended and stay in the value: "a ,
                // b" gives "a " and "b".
                if (*p == ',') {
                    out.params.push_back(std::move(param));
                    param = std::string();
                    p = SkipSeqBlanks(p + 1);
                    state = State::Separator;
                    break;
                }
                // A quote may only open a parameter; one inside unquoted text needs a backslash
                // before it.
                if (*p == '"') return fail();
                if (*p == '\\') {
                    // The pair stays as written; only its power to end the parameter goes.
                    param.push_back('\\');
                    ++p;
                    if (*p != '\0') p = AppendChar(param, p);
                } else {
                    p = AppendChar(param, p);
                }
                if (param.size() > kSequenceItemLimit) return fail();
                break;

            case State::Quoted:
                if (*p == '\0') return fail();
                if (*p == '"') {
                    out.params.push_back(std::move(param));
                    param = std::string();
                    // Blanks alone separate a quoted parameter from the next: "a" "b" gives two
                    // parameters, whereas "a","b" gives three, the middle one empty.
                    p = SkipSeqBlanks(p + 1);
                    // A comma here is not consumed: it starts an empty unquoted parameter.
                    state = State::Separator;
                    break;
                }
                // Unlike in unquoted text the backslash is dropped and the next character taken
                // literally, so \" puts a plain quote into the value.
                if (*p == '\\') {
                    ++p;
                    if (*p == '\0') return fail();
                }
                p = AppendChar(param, p);
                if (param.size() > kSequenceItemLimit) return fail();
                break;
        }
    }
}

namespace {

// Line breaks count as blanks here, unlike in a "$" command, so an effect text may span several
// lines.
bool IsEffectBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipEffectBlanks(const char* p) {
    while (IsEffectBlank(*p)) ++p;
    return p;
}

// Reads a quoted value after its opening quote; p ends past the closing quote.
// Returns 0, or 1 for the end inside the quotes, 2 for the end after a backslash.
int ReadQuoted(const char*& p, char quote, std::string& value) {
    for (;;) {
        if (*p == '\0') return 1;
        if (*p == quote) {
            ++p;
            return 0;
        }
        if (*p == '\\') {
            ++p;
            if (*p == '\0') return 2;
        }
        p = AppendChar(value, p);
    }
}

}  // namespace

// Records are appended to out, which is not cleared; null or blank text succeeds and adds none.
// The number in a report tells which check failed.
HRESULT ParseEffectCommandText(const char* text, std::vector<NamedStringMap>& out, const ScenarioReportFn& report) {
    if (text == nullptr) return QLIB_S_OK;
    auto fail = [&](int number) {
        Report(report, QLibFormatString("コマンド書式エラー(%d)", number));
        return QLIB_E_PARSE;
    };

    const char* p = text;
    for (;;) {
        p = SkipEffectBlanks(p);
        if (*p == '\0') return QLIB_S_OK;
        if (*p != '<') return fail(0);
        p = SkipEffectBlanks(p + 1);
        if (*p == '>') return fail(1);

        NamedStringMap record;
        // Only a space or '>' ends the name; a tab or line break directly after it becomes part of
        // it.
        while (*p != ' ' && *p != '>') {
            if (*p == '\0') return fail(2);
            p = AppendChar(record.name, p);
        }

        for (;;) {
            p = SkipEffectBlanks(p);
            if (*p == '>') {
                ++p;
                out.push_back(std::move(record));
                break;
            }
            if (*p == '\0') return fail(4);
            std::string key;
            while (*p != '\0' && *p != '=' && *p != ' ' && *p != '>') p = AppendChar(key, p);
            // Skipping blanks before looking for '=' allows "key = value" as well as "key=value".
            p = SkipEffectBlanks(p);
            if (*p == '\0') return fail(12);

            std::string value;
            if (*p != '=') {
                // A key without '=' is a switch: <x a b=1> gives a the value "true" and b the
                // value "1".
                value = "true";
            } else {
                p = SkipEffectBlanks(p + 1);
                if (*p == '"' || *p == '\'') {
                    char quote = *p++;
                    int r = ReadQuoted(p, quote, value);
                    // Gives 6 or 7 for a double-quoted value and 8 or 9 for a single-quoted one;
                    // the higher number means the text ended right after a backslash.
                    if (r != 0) return fail(quote == '"' ? 5 + r : 7 + r);
                } else {
                    for (;;) {
                        if (*p == '\0') return fail(10);
                        // To hold a space or '>' an unquoted value needs a backslash before it:
                        // 1\>2 gives "1>2". With '>' straight after '=' the value is empty.
                        if (*p == ' ' || *p == '>') break;
                        if (*p == '\\') {
                            ++p;
                            if (*p == '\0') return fail(11);
                        }
                        p = AppendChar(value, p);
                    }
                }
            }
            // A key repeated within one element keeps its last value.
            record.attributes[key] = std::move(value);
        }
    }
}

std::string EnsureTrailingSlash(const char* text) {
    std::string s = text ? text : "";
    // Empty stays empty; adding a slash would turn "no folder" into the root path.
    if (s.empty()) return s;
    // The last character decides: a double-byte character whose trail byte is 0x5C
    // is not a backslash, so a folder name ending in one still gets its "/".
    const char* p = s.c_str();
    const char* last = p;
    while (*p != '\0') {
        last = p;
        p = sjis::NextCharPtr(p);
    }
    if (p - last == 1 && (*last == '/' || *last == '\\')) return s;
    s.push_back('/');
    return s;
}

std::string ToUpperAscii(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end) {
        // Double-byte characters are copied unchanged, because their second byte can have the code
        // of an ASCII letter. A lead byte at the very end has no partner and is handled as a
        // single byte, so the read stays within the string.
        if (sjis::IsLeadByte(*p) && p + 1 < end) {
            r.append(p, 2);
            p += 2;
        } else {
            r.push_back(sjis::FoldCase(*p));
            ++p;
        }
    }
    return r;
}
