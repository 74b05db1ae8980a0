/*
 * Parses tag lists by walking one pointer through the text: the helpers advance the caller's
 * pointer, and a false from a reader abandons the whole parse. Stop bytes and backslashes are
 * tested only where a character starts, since the second byte of a CP932 character may equal a
 * backslash. Switches take another path: the arguments are kept process-wide under a lock, copied
 * out when options are built, and split one by one into a map.
 */
#include "core/command_string.h"

#include <mutex>

#include "core/sjis.h"
#include "platform/process_arguments.h"
#include "platform/text_encoding.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipSpace(const char*& p) {
    while (IsSpace(*p)) ++p;
}

// Appends the character at p (one or two bytes) to out and steps over it.
void TakeChar(const char*& p, std::string& out) {
    const char* next = sjis::NextCharPtr(p);
    out.append(p, size_t(next - p));
    p = next;
}

// Reads characters up to (not including) one of the stop bytes. False at the end of the text.
bool ReadUntil(const char*& p, const char* stops, std::string& out) {
    for (;;) {
        if (*p == '\0') return false;
        if (!sjis::IsLeadByte(*p)) {
            for (const char* s = stops; *s; ++s)
                if (*p == *s) return true;
        }
        TakeChar(p, out);
    }
}

// A value up to the closing quote (consumed), or, for a bare value (quote 0), up to a
// space or '>' (not consumed). A backslash takes the next character literally.
bool ReadValue(const char*& p, char quote, std::string& out) {
    for (;;) {
        if (*p == '\0') return false;
        if (!sjis::IsLeadByte(*p)) {
            // An escaped quote stays in the value and reading goes on. Bare values are unescaped
            // too, so a\>b reads as a>b.
            if (*p == '\\') {
                ++p;
                if (*p == '\0') return false;
                TakeChar(p, out);
                continue;
            }
            if (quote && *p == quote) {
                ++p;
                return true;
            }
            if (!quote && (*p == ' ' || *p == '>')) return true;
        }
        TakeChar(p, out);
    }
}

bool Parse(const char* p, std::vector<NamedStringMap>& tags) {
    for (;;) {
        SkipSpace(p);
        if (*p == '\0') return true;
        if (*p != '<') return false;  // p is always at a character boundary
        ++p;
        SkipSpace(p);
        if (*p == '>') return false;  // an empty tag
        NamedStringMap tag;
        if (!ReadUntil(p, " >", tag.name)) return false;
        for (;;) {
            SkipSpace(p);
            if (*p == '>') {
                ++p;
                tags.push_back(std::move(tag));
                break;
            }
            std::string key;
            if (!ReadUntil(p, "= >", key)) return false;
            SkipSpace(p);
            if (*p == '\0') return false;
            std::string value;
            // Spaces after the key are gone by now, so quality = 50 reads like quality=50. In
            // baseline method=fast, p stands at the m instead of '=', so baseline becomes "true"
            // and the next round reads method.
            if (*p == '=') {
                ++p;
                SkipSpace(p);
                char quote = 0;
                if (*p == '"' || *p == '\'') quote = *p++;
                // A bare value leaves its closing '>' unread, because the head of the loop needs
                // it to finish the tag.
                if (!ReadValue(p, quote, value)) return false;
            } else {
                value = "true";
            }
            tag.attributes[key] = std::move(value);
        }
    }
}

// ASCII case-insensitive equality over CP932 text; two-byte characters compare exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Trail bytes can look like letters: 83 41 and 83 61 are different characters, yet folding
        // their second bytes would make them equal. The equal sizes keep b[i + 1] in range.
        if (sjis::IsLeadByte(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (sjis::FoldCase(a[i]) != sjis::FoldCase(b[i])) return false;
    }
    return true;
}

std::mutex g_argumentsLock;
bool g_argumentsKept = false;
std::vector<std::string> g_arguments;  // CP932

}  // namespace

std::vector<NamedStringMap> ParseCommandString(const char* text) {
    std::vector<NamedStringMap> tags;
    // Tags completed before an error are already in the list. Clearing makes the result all or
    // nothing: a good tag followed by an unclosed one gives no tags.
    if (!text || !Parse(text, tags)) tags.clear();
    return tags;
}

void QLibSetCommandLineArguments(int argc, const char* const* argv) {
    std::lock_guard<std::mutex> guard(g_argumentsLock);
    g_arguments.clear();
    // A null entry is kept as an empty string, so the entries after it keep their index.
    for (int i = 0; i < argc && argv; ++i) g_arguments.push_back(platform::Utf8ToCp932(argv[i] ? argv[i] : ""));
    g_argumentsKept = true;
}

CommandLineOptions::CommandLineOptions() {
    std::vector<std::string> args;
    {
        std::lock_guard<std::mutex> guard(g_argumentsLock);
        if (g_argumentsKept) args = g_arguments;
    }
    // Also true when an empty vector was kept, so argc 0 falls back to the process's own
    // arguments.
    if (args.empty()) {
        for (const std::string& a : platform::ProcessArguments()) args.push_back(platform::Utf8ToCp932(a));
    }
    for (size_t i = 1; i < args.size(); ++i) Add(args[i]);
}

CommandLineOptions::CommandLineOptions(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i]) Add(argv[i]);
}

// Drops at most one prefix character, then splits at the first '=': -a=b=c stores b=c under a, and
// --x stores an empty value under -x.
void CommandLineOptions::Add(const std::string& argument) {
    std::string rest = argument;
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '-')) {
        if (rest.size() == 1) return;  // a lone prefix
        rest.erase(0, 1);
    }
    size_t eq = rest.find('=');  // '=' is never a trail byte of CP932
    if (eq == std::string::npos)
        m_options[rest] = "";
    else
        m_options[rest.substr(0, eq)] = rest.substr(eq + 1);
}

const std::string* CommandLineOptions::Find(const std::string& name) const {
    for (const auto& [key, value] : m_options)
        if (EqualNoCase(key, name)) return &value;
    return nullptr;
}

bool CommandLineOptions::HasOption(const std::string& name) const { return Find(name) != nullptr; }

std::string CommandLineOptions::GetOption(const std::string& name) const {
    const std::string* v = Find(name);
    return v ? *v : std::string();
}
