#include "game/jump_list_freedesktop.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/diagnostics.h"
#include "game/save_files.h"
#include "platform/file_info.h"
#include "platform/file_replace.h"
#include "platform/folders.h"
#include "platform/recent_files.h"
#include "platform/text_encoding.h"
#include "storage/host_path.h"

namespace {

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

// A command line as the list's exec field gives it back: readers replace its "%" codes
// (a file's URI for %u, "%" for %%) before they split it into arguments.
std::string ExecField(const std::string& commandLine) {
    std::string codes;
    for (char c : commandLine) codes += c == '%' ? std::string("%%") : std::string(1, c);
    return codes;
}

// Whether a command naming the path reads back as that path wherever the list is read. A
// list is XML, whose readers turn a line end or a tab inside an attribute (the command
// is one) into a space, and the desktop entry rules give no escape for them there: a
// path holding any control character would start the player on a file of another name.
bool CommandKeepsPath(const std::string& path) {
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The file's last-write time; false when it is no regular file.
bool WriteTime(const std::string& path, platform::FileStamp* time) {
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, &info) || !info.isRegular) return false;
    *time = info.writeTime;
    return true;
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
bool OnlyOurs(const platform::RecentFileList& list, const std::string& uri) {
    const std::vector<std::string> applications = list.Applications(uri);
    return !applications.empty() && std::all_of(applications.begin(), applications.end(), [](const std::string& a) {
        return a == FreedesktopJumpListBackend::kApplicationName;
    });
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

void FreedesktopJumpListBackend::Commit(const std::vector<JumpListCategory>& categories) {
    m_wrote = false;
    if (m_path.front() != '/') return;  // no data folder known
    const std::string shownPath = platform::Utf8ToCp932(m_path);
    // A list of an unlikely size is left as it stands, unread: the desktop's own programs
    // keep theirs far smaller, and reading it whole would hold up the game.
    const auto leaveTooLarge = [&] {
        if (!m_toldTooLarge)
            QLibSystemLog().Printf(
                "デスクトップの最近使ったファイルの一覧(%s)が%"
                "uMiBより大きいため、最近のセーブデータを載せずにそのままにします。",
                shownPath.c_str(), unsigned(kMaxListBytes >> 20));
        m_toldTooLarge = true;
    };
    platform::FileInfo info;
    if (platform::GetFileInfo(m_path, &info) && info.isRegular && info.size > kMaxListBytes) return leaveTooLarge();
    std::string old;
    const platform::FileRead read = platform::ReadWholeFile(m_path, &old);
    if (read == platform::FileRead::kRead && old.size() > kMaxListBytes) return leaveTooLarge();  // grew meanwhile
    if (read == platform::FileRead::kFailed) {
        // Rewriting a list that cannot be read would lose the other applications' entries.
        QLibSystemLog().Printf("デスクトップの最近使ったファイルの一覧(%s)を読み込めないため、そのままにします。",
                               shownPath.c_str());
        return;
    }
    platform::RecentFileList list;
    if (read == platform::FileRead::kRead) {
        const platform::RecentFileList::ReadResult result = list.Read(old);
        if (!result.read) {
            QLibSystemLog().Printf(
                "デスクトップの最近使ったファイルの一覧(%s)を読み込めないため（%s）、そのままにします。",
                shownPath.c_str(), platform::Utf8ToCp932(result.error).c_str());
            return;
        }
        // Readers refuse the whole list when two bookmarks name one file: of the other
        // applications' bookmarks the first of each file stays (a second one, which only
        // a list broken elsewhere holds, goes).
        for (const std::string& uri : result.namedTwice)
            QLibSystemLog().Printf("デスクトップの最近使ったファイルの一覧(%s)に%sが二度あります。二つ目を除きます。",
                                   shownPath.c_str(), platform::Utf8ToCp932(uri).c_str());
        for (const std::string& uri : result.withoutApplication)
            QLibSystemLog().Printf(
                "デスクトップの最近使ったファイルの一覧(%s)の%sにはアプリケーションの記録がありません。除きます。",
                shownPath.c_str(), platform::Utf8ToCp932(uri).c_str());
    }
    // This program's own bookmarks go; a file one of the others names keeps that one.
    for (const std::string& uri : list.Uris())
        if (OnlyOurs(list, uri)) list.Remove(uri);

    std::string prefix;
    for (const std::string& part : m_command) prefix += ShellQuote(part) + " ";
    // One bookmark of this program, unless its file has one already.
    const auto add = [&](const std::string& path, const platform::FileStamp& time, const std::string& title,
                         const std::string& command) {
        if (!CommandKeepsPath(path)) return false;
        return list.Add({FileUri(path), platform::Cp932ToUtf8(title), kSaveMimeType, kApplicationName,
                         ExecField(command), time.seconds});
    };
    if (m_resumeSave && HasResumeTask(categories)) {
        const std::string save = m_resumeSave();
        const std::string path = save.empty() ? std::string() : QLibHostPath(save.c_str());
        platform::FileStamp time;
        if (!path.empty() && path.front() == '/' && WriteTime(path, &time)) {
            game::FileStamp stamp(platform::ToFileTime(time));
            stamp.ToLocal();
            add(path, time, ResumeTaskTitle(stamp.calendar), prefix + ShellQuote(kResumeCommand));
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
            platform::FileStamp time;
            if (path.empty() || path.front() != '/' || !WriteTime(path, &time)) continue;
            if (add(path, time, item.title, prefix + ShellQuote(item.arguments.substr(0, 8) + path))) ++saves;
        }
    }
    const std::string text = list.Text();
    if (text.empty()) {
        QLibSystemLog().Printf("デスクトップの最近使ったファイルの一覧(%s)を作れないため、そのままにします。",
                               shownPath.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    m_wrote = platform::WriteFileReplacing(m_path, text);
    if (!m_wrote)
        QLibSystemLog().Printf("デスクトップの最近使ったファイルの一覧(%s)を保存できませんでした。", shownPath.c_str());
}
