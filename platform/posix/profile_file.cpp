#include "platform/profile_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct Line {
    size_t begin;           // offset of the line in the text
    size_t end;             // offset after its line end
    std::string_view body;  // without the line end
    std::string_view eol;   // its line end: CR LF, LF, CR, or none for a last line without one
};

// Lines end in CR LF, LF or CR alone, whichever a file uses, even mixed.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        const size_t brk = std::min(text.find_first_of("\r\n", pos), text.size());
        size_t stop = brk;
        if (brk < text.size()) stop += text.compare(brk, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({pos, stop, text.substr(pos, brk - pos), text.substr(brk, stop - brk)});
        pos = stop;
    }
    return lines;
}

// The line end a new line of the text gets: that of its first line, CR LF when it has
// none (ProfileUpdate keeps a CR alone from joining the LF of the line after it).
std::string_view LineEndOf(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.eol.empty()) return l.eol;
    return "\r\n";
}

bool EndsLine(std::string_view text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

// The section name of a "[name]" line.
bool SectionOf(std::string_view body, std::string_view* name) {
    std::string_view t = Trim(body);
    if (t.empty() || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line.
bool KeyOf(std::string_view body, std::string_view* key, std::string_view* value) {
    size_t eq = body.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(body.substr(0, eq));
    *value = Trim(body.substr(eq + 1));
    return true;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string Capped(std::string_view v, bool* cut = nullptr) {
    if (cut) *cut = v.size() > kProfileValueMax;
    return std::string(v.substr(0, kProfileValueMax));
}

}  // namespace

std::string ProfileLookup(std::string_view text, std::string_view section, std::string_view key, std::string_view def,
                          bool* cut) {
    bool inSection = false;
    for (const Line& l : SplitLines(text)) {
        std::string_view name;
        if (SectionOf(l.body, &name)) {
            inSection = SameName(name, section);
            continue;
        }
        if (!inSection) continue;
        std::string_view k, v;
        if (KeyOf(l.body, &k, &v) && SameName(k, key)) return Capped(Unquote(v), cut);
    }
    return Capped(def, cut);
}

std::string ProfileUpdate(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
    const std::vector<Line> lines = SplitLines(text);
    const std::string eol(LineEndOf(lines));
    const std::string entry = std::string(key) + "=" + std::string(value);

    bool inSection = false;
    bool found = false;
    size_t insertAt = 0;         // after the last non-blank line of the section
    std::string_view insertEol;  // that line's own line end
    for (const Line& l : lines) {
        std::string_view name;
        if (SectionOf(l.body, &name)) {
            if (found) break;  // end of our section
            inSection = SameName(name, section);
            if (inSection) {
                found = true;
                insertAt = l.end;
                insertEol = l.eol;
            }
            continue;
        }
        if (!inSection) continue;
        std::string_view k, v;
        if (KeyOf(l.body, &k, &v) && SameName(k, key)) {
            // The line keeps its own line end.
            std::string out(text.substr(0, l.begin));
            out += entry;
            out += l.eol;
            out += text.substr(l.end);
            return out;
        }
        if (!Trim(l.body).empty()) {
            insertAt = l.end;
            insertEol = l.eol;
        }
    }
    std::string out(text.substr(0, found ? insertAt : text.size()));
    // A last line without its line end gets one before the new line.
    if (!out.empty() && !EndsLine(out)) out += eol;
    if (!found) out += "[" + std::string(section) + "]" + eol;
    const std::string_view rest = found ? text.substr(insertAt) : std::string_view();
    // A CR alone before a line that starts with LF would join it into one CR LF, taking
    // that line's own line end: there the new line ends as the line before it does.
    out += entry + (eol == "\r" && !rest.empty() && rest.front() == '\n' ? std::string(insertEol) : eol);
    out += rest;
    return out;
}

bool ProfileReadsAsSettings(std::string_view text) {
    bool inSection = false;
    bool other = false;  // a line that is neither blank, a comment, a section nor a setting
    for (const Line& l : SplitLines(text)) {
        std::string_view name, k, v;
        const std::string_view t = Trim(l.body);
        if (SectionOf(l.body, &name))
            inSection = true;
        else if (inSection && KeyOf(l.body, &k, &v) && !k.empty())
            return true;
        else if (!t.empty() && t.front() != ';' && t.front() != '#')
            other = true;
    }
    return !other;
}

namespace {

// What tells a file from the one that was read: a file renamed into place (a new
// one written, also by another program) has another inode, a file changed in place
// another modification time or size.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// Of the file at path itself: a link there has none.
bool IdentityOf(const std::string& path, FileIdentity* id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

struct KeptText {
    FileIdentity id;
    std::shared_ptr<const std::string> text;  // shared with readers: a key read copies nothing
};

struct KeptTexts {
    std::mutex lock;
    std::map<std::string, KeptText> files;
};

KeptTexts& Kept() {
    static KeptTexts* kept = new KeptTexts;  // never destroyed: settings may be read at exit
    return *kept;
}

std::atomic<void (*)(const std::string&)> g_readObserver{nullptr};

// Keeps text as the file now at path (after it was read or written here).
void Keep(const std::string& path, const FileIdentity& id, const std::string& text) {
    KeptTexts& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    k.files[path] = {id, std::make_shared<const std::string>(text)};
}

// The text kept of path while the file there is still the one kept; null otherwise.
std::shared_ptr<const std::string> KeptIfCurrent(const std::string& path, const FileIdentity& id) {
    KeptTexts& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    auto it = k.files.find(path);
    return it != k.files.end() && it->second.id == id ? it->second.text : nullptr;
}

void Forget(const std::string& path) {
    KeptTexts& k = Kept();
    std::lock_guard<std::mutex> guard(k.lock);
    k.files.erase(path);
}

}  // namespace

void SetProfileReadObserver(void (*observer)(const std::string& path)) { g_readObserver.store(observer); }

FileRead ReadProfileText(const std::string& path, std::string* text, bool* tooLarge) {
    text->clear();
    if (tooLarge) *tooLarge = false;
    // A link is not followed: what it leads to is no file of the player's.
    if (struct stat named{}; ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
        Forget(path);
        errno = ELOOP;
        return FileRead::kFailed;
    }
    FileIdentity before;
    if (IdentityOf(path, &before)) {
        if (auto kept = KeptIfCurrent(path, before)) {
            *text = *kept;
            return FileRead::kRead;
        }
        if (uint64_t(before.size) > kProfileFileMax) {
            Forget(path);
            if (tooLarge) *tooLarge = true;
            return FileRead::kFailed;
        }
    }
    if (auto* observer = g_readObserver.load()) observer(path);
    const FileRead got = ReadWholeFile(path, text);
    FileIdentity after;
    // Kept only when the file did not change while it was read.
    if (got == FileRead::kRead && IdentityOf(path, &after) && after == before && text->size() <= kProfileFileMax)
        Keep(path, after, *text);
    else
        Forget(path);
    if (got == FileRead::kRead && text->size() > kProfileFileMax) {
        text->clear();
        if (tooLarge) *tooLarge = true;
        return FileRead::kFailed;
    }
    return got;
}

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view def, bool* cut) {
    FileIdentity now;
    if (IdentityOf(path, &now))
        if (auto kept = KeptIfCurrent(path, now)) return ProfileLookup(*kept, section, key, def, cut);
    std::string text;
    if (ReadProfileText(path, &text) != FileRead::kRead) return Capped(def, cut);
    return ProfileLookup(text, section, key, def, cut);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
                        WriteOutcome* outcome) {
    WriteOutcome seen;
    // Only a file that does not exist starts empty: one that cannot be read whole is
    // left as it is, never replaced by the single key.
    std::string text;
    errno = 0;
    if (ReadProfileText(path, &text) == FileRead::kFailed) {
        seen = {WriteOutcome::Step::kRead, errno};
        if (outcome) *outcome = seen;
        return false;
    }
    if (outcome) *outcome = seen;
    const std::string updated = ProfileUpdate(text, section, key, value);
    if (updated == text) return true;  // the file says so already
    if (!WriteFileReplacing(path, updated, &seen)) {
        if (outcome) *outcome = seen;
        Forget(path);
        return false;
    }
    if (outcome) *outcome = seen;
    FileIdentity written;
    if (IdentityOf(path, &written))
        Keep(path, written, updated);
    else
        Forget(path);
    return true;
}

}  // namespace platform
