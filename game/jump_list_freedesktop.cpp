#include "game/jump_list_freedesktop.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/diagnostics.h"
#include "game/save_files.h"
#include "platform/file_info.h"
#include "platform/file_replace.h"
#include "platform/folders.h"
#include "platform/text_encoding.h"
#include "storage/host_path.h"

namespace {

constexpr const char* kRoot =
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">";

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// A file URI: every byte but the unreserved ones and '/' percent-encoded.
std::string FileUri(const std::string& path) {
    std::string out = "file://";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// One argument for a command line that desktops split as a shell does.
std::string ShellQuote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A command line as the list's exec field holds it: readers take the field as one quoted
// text, unquote it and replace its "%" codes (a file's URI for %u, "%" for %%) before
// they split it into arguments.
std::string ExecField(const std::string& commandLine) {
    std::string codes;
    for (char c : commandLine) codes += c == '%' ? std::string("%%") : std::string(1, c);
    return ShellQuote(codes);
}

// The file's last-write time (100 ns ticks since 1601); false when it is no regular file.
bool WriteTime(const std::string& path, uint64_t* fileTime) {
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, &info) || !info.isRegular) return false;
    *fileTime = platform::ToFileTime(info.writeTime);
    return true;
}

// A time as XBEL writes times (UTC).
std::string XbelTime(uint64_t fileTime) {
    const platform::CalendarTime t = platform::FileTimeToCalendar(fileTime);
    char text[80];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned(t.year), unsigned(t.month),
                  unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    return text;
}

// One bookmark of this program: the file (native path), its title (engine text) and the
// command line that opens it (its arguments quoted as a shell splits them).
std::string Bookmark(const std::string& path, uint64_t fileTime, const std::string& title, const std::string& command) {
    const std::string time = XbelTime(fileTime);
    std::string text = "  <bookmark href=\"" + XmlEscape(FileUri(path)) + "\" added=\"" + time + "\" modified=\"" +
                       time + "\" visited=\"" + time + "\">\n";
    text += "    <title>" + XmlEscape(platform::Cp932ToUtf8(title)) + "</title>\n";
    text += "    <info>\n      <metadata owner=\"http://freedesktop.org\">\n";
    text += std::string("        <mime:mime-type type=\"") + FreedesktopJumpListBackend::kSaveMimeType + "\"/>\n";
    text += "        <bookmark:applications>\n";
    text += std::string("          <bookmark:application name=\"") + FreedesktopJumpListBackend::kApplicationName +
            "\" exec=\"" + XmlEscape(ExecField(command)) + "\" modified=\"" + time + "\" count=\"1\"/>\n";
    text += "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
    return text;
}

bool HasResumeTask(const std::vector<JumpListCategory>& categories) {
    for (const JumpListCategory& category : categories)
        if (category.name == kJumpListTasks)
            for (const JumpListItem& item : category.items)
                if (item.arguments == kResumeCommand) return true;
    return false;
}

// Whether a bookmark was written by this program alone: it names applications, and
// every one of them is this program.
bool OnlyOurs(const std::string& bookmark) {
    const std::string tag = "<bookmark:application ";
    const std::string ours = std::string("name=\"") + FreedesktopJumpListBackend::kApplicationName + "\"";
    size_t count = 0, mine = 0;
    for (size_t at = bookmark.find(tag); at != std::string::npos; at = bookmark.find(tag, at + 1)) {
        ++count;
        const size_t end = bookmark.find('>', at);
        if (bookmark.substr(at, end == std::string::npos ? std::string::npos : end - at).find(ours) !=
            std::string::npos)
            ++mine;
    }
    return count > 0 && mine == count;
}

// The UTF-8 bytes of a code point (at most 0x10FFFF).
std::string Utf8Of(unsigned long code) {
    if (code < 0x80) return std::string(1, char(code));
    static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
    const int tail = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    std::string out(1, char(kLead[tail] | (code >> (6 * tail))));
    for (int k = tail - 1; k >= 0; --k) out += char(0x80 | ((code >> (6 * k)) & 0x3F));
    return out;
}

// An attribute value as an XML reader gives it: the five named entities and character
// references replaced (an unknown or broken reference stays as it stands).
std::string XmlUnescape(const std::string& text) {
    static const std::pair<const char*, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        std::string replaced;
        if (end != std::string::npos && end - i <= 12) {
            const std::string name = text.substr(i + 1, end - i - 1);
            for (const auto& [entity, c] : kNamed)
                if (name == entity) replaced = std::string(1, c);
            if (replaced.empty() && name.size() > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                char* stop = nullptr;
                const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), &stop, hex ? 16 : 10);
                if (stop && *stop == '\0' && code > 0 && code <= 0x10FFFF) replaced = Utf8Of(code);
            }
        }
        if (replaced.empty()) {
            out += text[i];
        } else {
            out += replaced;
            i = end;
        }
    }
    return out;
}

// The URI a bookmark element names (its href attribute, as a reader sees it); empty when
// it names none.
std::string BookmarkHref(const std::string& bookmark) {
    const size_t close = bookmark.find('>');
    const std::string tag = bookmark.substr(0, close);
    for (size_t at = tag.find("href"); at != std::string::npos; at = tag.find("href", at + 4)) {
        // The attribute's own name: a blank before it, "=" (blanks around it allowed) after.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
        size_t i = at + 4;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const size_t end = tag.find(tag[i], i + 1);
        if (end == std::string::npos) return std::string();
        return XmlUnescape(tag.substr(i + 1, end - i - 1));
    }
    return std::string();
}

// Files larger than this are no list this program rewrites: reading one whole would hold
// up the start for long.
constexpr uint64_t kMaxListBytes = 4u << 20;

}  // namespace

FreedesktopJumpListBackend::FreedesktopJumpListBackend(std::string dataFolder, std::vector<std::string> command)
    : m_command(std::move(command)) {
    if (dataFolder.empty()) dataFolder = platform::SavedGamesFolder();
    if (!dataFolder.empty() && dataFolder.back() != '/') dataFolder += '/';
    m_path = dataFolder + "recently-used.xbel";
}

std::vector<std::string> FreedesktopJumpListBackend::SplitBookmarks(const std::string& xbel) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        at = xbel.find("<bookmark", at);
        if (at == std::string::npos) break;
        const char next = at + 9 < xbel.size() ? xbel[at + 9] : '\0';
        if (next != ' ' && next != '>' && next != '\n' && next != '\t' && next != '\r' && next != '/') {
            at += 9;  // <bookmark:...> and other names
            continue;
        }
        const size_t close = xbel.find('>', at);
        if (close == std::string::npos) break;
        size_t end;
        if (xbel[close - 1] == '/') {
            end = close + 1;
        } else {
            const size_t tail = xbel.find("</bookmark>", close);
            if (tail == std::string::npos) break;
            end = tail + 11;
        }
        out.push_back(xbel.substr(at, end - at));
        at = end;
    }
    return out;
}

void FreedesktopJumpListBackend::Commit(const std::vector<JumpListCategory>& categories) {
    m_wrote = false;
    if (m_path.front() != '/') return;  // no data folder known
    const std::string shownPath = platform::Utf8ToCp932(m_path);
    // A list of an unlikely size is left as it stands, unread: the desktop's own programs
    // keep theirs far smaller, and reading it whole would hold up the game.
    const auto leaveTooLarge = [&] {
        if (!m_toldTooLarge)
            QLibSystemLog().Printf(
                "recently-used list %s is larger than %u MiB; left as it is, without the recent saves",
                shownPath.c_str(), unsigned(kMaxListBytes >> 20));
        m_toldTooLarge = true;
    };
    platform::FileInfo info;
    if (platform::GetFileInfo(m_path, &info) && info.isRegular && info.size > kMaxListBytes) return leaveTooLarge();
    std::string old;
    const platform::FileRead read = platform::ReadWholeFile(m_path, &old);
    if (read == platform::FileRead::kRead && old.size() > kMaxListBytes) return leaveTooLarge();  // grew meanwhile
    if (read == platform::FileRead::kFailed ||
        (read == platform::FileRead::kRead && !old.empty() && old.find("<xbel") == std::string::npos)) {
        // Rewriting a list that cannot be read would lose the other applications' entries.
        QLibSystemLog().Printf("recently-used list %s cannot be read; left as it is", shownPath.c_str());
        return;
    }
    std::string root = kRoot;
    if (const size_t at = old.find("<xbel"); at != std::string::npos) {
        const size_t end = old.find('>', at);
        const std::string oldRoot = old.substr(at, end == std::string::npos ? 0 : end - at + 1);
        if (oldRoot.find("xmlns:bookmark=") != std::string::npos && oldRoot.find("xmlns:mime=") != std::string::npos)
            root = oldRoot;
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "\n";
    // Readers refuse the whole list when two bookmarks name one file: each file gets one.
    // Of the other applications' bookmarks the first of each file stays (a second one,
    // which only a list broken elsewhere holds, goes); this program's own go, and a file
    // one of theirs names keeps that one.
    std::set<std::string> listed;
    for (const std::string& bookmark : SplitBookmarks(old)) {
        if (OnlyOurs(bookmark)) continue;
        const std::string href = BookmarkHref(bookmark);
        if (!href.empty() && !listed.insert(href).second) {
            QLibSystemLog().Printf("recently-used list %s named %s twice; the second bookmark left out",
                                   shownPath.c_str(), platform::Utf8ToCp932(href).c_str());
            continue;
        }
        text += "  " + bookmark + "\n";
    }

    std::string prefix;
    for (const std::string& part : m_command) prefix += ShellQuote(part) + " ";
    // One bookmark of this program, unless its file has one already.
    const auto add = [&](const std::string& path, uint64_t fileTime, const std::string& title,
                         const std::string& command) {
        if (!listed.insert(FileUri(path)).second) return false;
        text += Bookmark(path, fileTime, title, command);
        return true;
    };
    if (m_resumeSave && HasResumeTask(categories)) {
        const std::string save = m_resumeSave();
        const std::string path = save.empty() ? std::string() : QLibHostPath(save.c_str());
        uint64_t fileTime = 0;
        if (!path.empty() && path.front() == '/' && WriteTime(path, &fileTime)) {
            game::FileStamp stamp(fileTime);
            stamp.ToLocal();
            add(path, fileTime, ResumeTaskTitle(stamp.calendar), prefix + ShellQuote(kResumeCommand));
        }
    }
    size_t saves = 0;
    for (const JumpListCategory& category : categories) {
        if (category.name != kJumpListRecentSaves) continue;
        for (const JumpListItem& item : category.items) {
            if (saves == kMaxRecentSaves) break;
            // "load:" + a three-character tag + the save's engine path.
            if (item.arguments.size() <= 8 || item.arguments.compare(0, 5, "load:") != 0) continue;
            const std::string path = QLibHostPath(item.arguments.c_str() + 8);
            uint64_t fileTime = 0;
            if (path.empty() || path.front() != '/' || !WriteTime(path, &fileTime)) continue;
            if (add(path, fileTime, item.title, prefix + ShellQuote(item.arguments.substr(0, 8) + path))) ++saves;
        }
    }
    text += "</xbel>\n";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    m_wrote = platform::WriteFileReplacing(m_path, text);
    if (!m_wrote) QLibSystemLog().Printf("recently-used list %s could not be written", shownPath.c_str());
}
