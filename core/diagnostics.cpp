#include "core/diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// The innermost capture of the calling thread.
thread_local QLibChannelCapture* t_capture = nullptr;

// Message boxes are kept in the system log too. Until the log has a folder its lines go
// to standard error, where a box without a window is written already (and a box in the
// window is seen): the echo would only say it twice.
void EchoBoxToLog(const char* caption, const char* text) {
    if (QLibLogFile::GetFolder().empty()) return;
    QLibSystemLog().Printf("[%s] %s", caption, text);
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

void QLibLogFile::Write(const std::string& text) {
    if (!IsEnabled()) return;
    bool noFile = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Until the folder of the user's settings is known there is no place for the file:
        // the current folder may be the game's or anybody's, so the line goes to standard
        // error instead.
        noFile = !m_file && GetFolder().empty();
        if (!m_file && !noFile) OpenFile();  // a failed open retries on the next line
        if (m_file) {
            // The file is for people and their tools: UTF-8, like everything the program
            // writes outside.
            const std::string line = platform::Cp932ToUtf8(text) + "\r\n";
            std::fwrite(line.data(), 1, line.size(), m_file);
            std::fflush(m_file);
        }
    }
    if (m_echo.load()) {
        platform::DebugOutput(text.data(), text.size());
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
    const std::string path = GetPath();
    m_file = platform::OpenRegularFile(path, "wb", platform::Links::kRefuse);
    const int error = errno;
    if (m_file || (error != ELOOP && error != EINVAL && error != ENXIO && error != EISDIR && error != EMLINK)) return;
    if (m_refusedPath == path) return;
    m_refusedPath = path;  // said once per place
    const char* what = error == EMLINK ? "ほかの名前も持つファイル(ハードリンク)を置き換えられません"
                                       : "通常のファイルではないものがあります";
    const std::string note = m_name + " を書き込めません。" + what + ": " + platform::Utf8ToCp932(path) + "\n";
    platform::DebugOutput(note.data(), note.size());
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
