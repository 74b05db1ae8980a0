#include "core/diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/channel_capture.h"
#include "core/if_debug.h"
#include "platform/debug_output.h"
#include "platform/file_open.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

std::string QLibVFormat(const char* format, va_list args) {
    std::string out;
    if (!format) return out;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(size_t(n));
    }
    return out;
}

namespace {

std::atomic<void* (*)()> g_ownerLookup{nullptr};

std::mutex& FolderLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::string& Folder() {
    static std::string* f = new std::string;
    return *f;
}

// What a log keeps of a text: one line per event. A text of several lines (a box's
// message with the path under it, which boxes indent with a tab) becomes one line, its
// lines joined by kLineJoin without the indentation in front of them (tabs, spaces, wide
// spaces) and without empty lines. In CP932 a line end, a tab or a space is never the
// second byte of a character, and a line starts on the first byte of one.
constexpr char kLineJoin[] = " ― ";
constexpr char kWideSpace[] = "　";

std::string OneLine(const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    std::string line;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        size_t start = at;
        while (start < end) {
            if (text[start] == '\t' || text[start] == ' ')
                ++start;
            else if (text.compare(start, 2, kWideSpace) == 0)
                start += 2;
            else
                break;
        }
        if (start < end) {
            if (!line.empty()) line += kLineJoin;
            line.append(text, start, end - start);
        }
        at = end + 1;
    }
    return line;
}

// The innermost capture of the calling thread.
thread_local QLibChannelCapture* t_capture = nullptr;
// The box the calling thread is showing whose event is in the system log already (the
// caller wrote it in words of its own), until that box has been handed to the log. It
// stands for that one box only: a box shown while it is up (from the frames the box runs,
// or from the sink before it hands the box on) is another event and is kept. Each thread
// has its own, so a box of another thread is never taken for it.
struct LoggedBox {
    const std::string* caption;
    const std::string* text;
};
thread_local const LoggedBox* t_loggedBox = nullptr;

// Whether the box handed to the log is the one of this thread whose event is logged
// already; that box is then no longer waited for.
bool IsTheLoggedBox(const char* caption, const char* text) {
    const LoggedBox* box = t_loggedBox;
    if (!box || *box->caption != caption || *box->text != text) return false;
    t_loggedBox = nullptr;
    return true;
}

// Message boxes are kept in the system log too. Until the log has a folder its lines go
// to standard error, where a box without a window is written already (and a box in the
// window is seen): the echo would only say it twice.
void EchoBoxToLog(const char* caption, const char* text) {
    if (IsTheLoggedBox(caption, text) || QLibLogFile::GetFolder().empty()) return;
    const std::string line = std::string("[") + caption + "] " + text;
    // A log that cannot be written sends its lines to standard error: the box is there
    // already when it was shown there.
    if (platform::EchoedBoxIsOnStandardError())
        QLibSystemLog().WriteToFileOnly(line);
    else
        QLibSystemLog().Write(line);
}

}  // namespace

// ---- message boxes

QLibMessageBoxChannel::QLibMessageBoxChannel(const char* caption) : m_caption(caption ? caption : "") {}

std::string QLibMessageBoxChannel::GetCaption() const { return m_caption; }

void QLibMessageBoxChannel::SetOwnerLookup(void* (*lookup)()) { g_ownerLookup.store(lookup); }

void QLibMessageBoxChannel::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

void QLibMessageBoxChannel::VPrintf(const char* format, va_list args) {
    if (!IsEnabled()) return;
    std::string text = QLibVFormat(format, args);
    if (QLibChannelCapture::Take(this, &text)) return;
    auto lookup = g_ownerLookup.load();
    void* owner = lookup ? lookup() : nullptr;
    platform::ShowMessageBox(m_caption.c_str(), text.c_str(), owner);
}

void QLibMessageBoxChannel::ShowLogged(const char* text) {
    const std::string shown = text ? text : "";
    const LoggedBox box{&m_caption, &shown};
    // A logged box of this thread that is up around this one and has not been handed to
    // the log yet waits on for its own.
    const LoggedBox* outer = std::exchange(t_loggedBox, &box);
    Printf("%s", shown.c_str());
    // Handed to the log or not (a disabled channel, a capture, a sink that keeps its
    // boxes), this box is over.
    t_loggedBox = outer;
}

QLibChannelCapture::QLibChannelCapture(QLibMessageBoxChannel& channel) : m_channel(channel), m_outer(t_capture) {
    t_capture = this;
}

QLibChannelCapture::~QLibChannelCapture() { t_capture = m_outer; }

bool QLibChannelCapture::Take(const QLibMessageBoxChannel* channel, std::string* text) {
    for (QLibChannelCapture* c = t_capture; c; c = c->m_outer)
        if (&c->m_channel == channel) {
            c->m_texts.push_back(std::move(*text));
            return true;
        }
    return false;
}

// ---- log files

QLibLogFile::QLibLogFile(const char* name, bool echo) : m_name(name ? name : ""), m_echo(echo) {}

QLibLogFile::~QLibLogFile() { Close(); }

void QLibLogFile::SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(FolderLock());
    Folder() = folder;
}

std::string QLibLogFile::GetFolder() {
    std::lock_guard<std::mutex> guard(FolderLock());
    return Folder();
}

std::string QLibLogFile::GetPath() const {
    std::string folder = GetFolder();
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder + m_name;
}

void QLibLogFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

void QLibLogFile::VPrintf(const char* format, va_list args) {
    if (!IsEnabled()) return;
    Write(QLibVFormat(format, args));
}

void QLibLogFile::Write(const std::string& text) { WriteLine(text, true); }

void QLibLogFile::WriteToFileOnly(const std::string& text) { WriteLine(text, false); }

void QLibLogFile::WriteLine(const std::string& event, bool elsewhere) {
    if (!IsEnabled()) return;
    const std::string text = OneLine(event);
    bool noFile = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Until the folder of the user's settings is known there is no place for the file:
        // the current folder may be the game's or anybody's, so the line goes to standard
        // error instead. So does a line the file cannot take: it is never lost.
        if (!m_file && !GetFolder().empty()) OpenFile();  // a failed open retries on the next line
        noFile = !m_file;
        if (m_file) {
            // The file is for people and their tools: UTF-8, like everything the program
            // writes outside.
            const std::string line = platform::Cp932ToUtf8(text) + "\r\n";
            const size_t written = std::fwrite(line.data(), 1, line.size(), m_file);
            if (std::fflush(m_file) != 0 || written != line.size()) {
                const int error = errno;
                std::fclose(m_file);
                m_file = nullptr;
                TellUnwritable(error);
                noFile = true;
            }
        }
    }
    if (!elsewhere) return;
    if (m_echo.load()) {
        platform::DebugOutput(text.data(), text.size());
        if (noFile) platform::DebugOutput("\n");
    } else if (noFile) {
        const std::string line = text + "\n";
        platform::DebugOutput(line.data(), line.size());
    }
}

void QLibLogFile::OpenFile() {
    // Only a regular file of our own at the path: a named pipe there must not hold the
    // program in its open, and a symbolic link must not send the log (and its emptying)
    // into a file elsewhere. A file with other names (hard links) gets a new file at
    // this name; the others keep what they hold.
    m_file = platform::OpenRegularFile(GetPath(), "wb", platform::Links::kRefuse);
    if (!m_file) TellUnwritable(errno);
}

void QLibLogFile::TellUnwritable(int error) {
    const std::string path = GetPath();
    if (m_refusedPath == path) return;
    m_refusedPath = path;  // said once per place
    const std::string note = m_name + " に書き込めません。" + WhyLogUnwritable(error) + "\n" +
                             platform::Utf8ToCp932(path) + "\n以後の記録は標準エラー出力に書きます。\n";
    platform::DebugOutput(note.data(), note.size());
}

const char* QLibLogFile::WhyLogUnwritable(int error) {
    switch (error) {
        case EMLINK: return "ほかの名前も持つファイル（ハードリンク）を置き換えられません。";
        case ELOOP:
        case EINVAL:
        case ENXIO:
        case EISDIR: return "通常のファイルではないものがあります。";
        case EACCES:
        case EPERM: return "書き込みが許可されていません。";
        case EROFS: return "読み込み専用のファイルシステムです。";
        case ENOSPC:
        case EDQUOT: return "ディスクの空き容量が足りません。";
        case ENOENT:
        case ENOTDIR: return "フォルダがありません。";
        default: return "ファイルを書き込めません。";
    }
}

bool QLibLogFile::CanWrite(int* error) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The place is probed even while a file is open: the folder may have changed since.
    const std::string path = GetPath();
    if (path.empty()) return true;
    // A file made here goes again; appending changes nothing in a file that is there.
    if (std::FILE* made = platform::OpenRegularFile(path, "abx", platform::Links::kRefuse)) {
        std::fclose(made);
        std::remove(path.c_str());
        return true;
    }
    std::FILE* file = errno == EEXIST ? platform::OpenRegularFile(path, "ab", platform::Links::kRefuse) : nullptr;
    if (!file) {
        if (error) *error = errno;
        return false;
    }
    std::fclose(file);
    return true;
}

void QLibLogFile::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

// ---- debug output

void QLibDebugOutput::Printf(const char* format, ...) {
    if (!IsEnabled()) return;
    va_list args;
    va_start(args, format);
    std::string text = QLibVFormat(format, args);
    va_end(args);
    text += '\n';
    platform::DebugOutput(text.data(), text.size());
}

// ---- the program-wide channels (built on first use, never destroyed)

QLibMessageBoxChannel& QLibErrorChannel() {
    static QLibMessageBoxChannel* channel = [] {
        platform::SetMessageBoxEcho(&EchoBoxToLog);
        return new QLibMessageBoxChannel("エラー");
    }();
    return *channel;
}

QLibMessageBoxChannel& QLibNoticeChannel() {
    static QLibMessageBoxChannel* channel = [] {
        QLibErrorChannel();  // the echo that keeps the boxes in the system log
        return new QLibMessageBoxChannel("お知らせ");
    }();
    return *channel;
}

QLibLogFile& QLibSystemLog() {
    static QLibLogFile* log = new QLibLogFile("system.log", false);
    return *log;
}

QLibLogFile& QLibDeviceLog() {
    static QLibLogFile* log = new QLibLogFile("device.log", false);
    return *log;
}

QLibDebugOutput& QLibDebugChannel() {
    static QLibDebugOutput* channel = [] {
        auto* c = new QLibDebugOutput;
        c->SetEnabled(platform::DebugOutputRequested());
        return c;
    }();
    return *channel;
}

// ---- fatal channel

void QLibFatalError(const char* format, ...) {
    static std::recursive_mutex* lock = new std::recursive_mutex;
    lock->lock();  // a second thread waits here until the process is gone
    va_list args;
    va_start(args, format);
    std::string text = QLibVFormat(format, args);
    va_end(args);
    QLibErrorChannel();  // makes sure headless boxes reach the system log
    platform::ShowMessageBox("システムエラー", text.c_str(), nullptr);
    platform::ShowMessageBox("システムエラー", "システムを終了します", nullptr);
    std::fflush(nullptr);
    std::_Exit(255);
}

// ---- the leak tracker reports through the channels

namespace {

void IfDebugError(const char* text) { QLibErrorChannel().Printf("%s", text); }
void IfDebugDebug(const char* text) { platform::DebugOutput(text); }
void IfDebugBox(const char* text, const char* caption) { platform::ShowMessageBox(caption, text, nullptr); }

const QLibIfDebugOutput kIfDebugChannels{IfDebugError, IfDebugDebug, IfDebugBox};

}  // namespace

void QLibInstallIfDebugChannels() { QLibSetIfDebugOutput(&kIfDebugChannels); }

namespace {
// Installed before main runs, so before any interface manager starts.
const bool g_ifDebugInstalled = (QLibInstallIfDebugChannels(), true);
}  // namespace
