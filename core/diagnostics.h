// Diagnostics channels: where failures and notes leave the program.
//
//   QLibErrorChannel()  the program-wide error channel: a message box captioned "エラー"
//   QLibNoticeChannel() what the player is told of something done as asked that is no
//                       failure (data of another play joined): a box captioned "お知らせ"
//   QLibSystemLog()     "system.log", QLibDeviceLog(): "device.log" (UTF-8, CR LF and a
//                       flush per line)
//   QLibDebugChannel()  the debugger output (standard error here, in UTF-8); quiet unless
//                       the user asks for it (QLIB_DEBUG_OUTPUT, platform/debug_output.h)
//   QLibFatalError()    tells the user and ends the process
//   QLibTrace()         progress notes; discarded
//
// Every channel takes a printf format and its arguments. The format must be a literal
// of the caller: text from outside (file names, script cells, messages of other
// channels) goes in as an argument ("%s"), never as the format.
//
// The error channel, the fatal channel and the logs may be called from any thread.
// The program-wide channel objects are never destroyed, so they work until the
// process ends, also from worker threads and from static destructors.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#define QLIB_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

// printf into a string of any length from a va_list.
std::string QLibVFormat(const char* format, va_list args);

// A channel that shows each formatted text in a modal message box with an OK button.
class QLibMessageBoxChannel {
public:
    explicit QLibMessageBoxChannel(const char* caption);
    QLibMessageBoxChannel(const QLibMessageBoxChannel&) = delete;
    QLibMessageBoxChannel& operator=(const QLibMessageBoxChannel&) = delete;

    // When enabled: formats the text and shows it; returns when the box is closed.
    void Printf(const char* format, ...) QLIB_PRINTF_FORMAT(2, 3);
    void VPrintf(const char* format, va_list args);
    // Shows a text (as Printf("%s", text) does) that tells of an event its caller has
    // written to the system log in words of its own: this box is not copied into the log
    // a second time, so that one event makes one line there. Only this box: any other
    // box shown while it is up (from the frames it runs, or on another thread) is kept
    // in the log as every box is.
    void ShowLogged(const char* text);

    void SetEnabled(bool enabled) { m_enabled.store(enabled); }
    bool IsEnabled() const { return m_enabled.load(); }
    std::string GetCaption() const;

    // How the channel finds the main window that owns its boxes: the window layer
    // installs a function that returns the native handle, or null when there is no
    // window. Without one, boxes have no owner.
    static void SetOwnerLookup(void* (*lookup)());

private:
    std::atomic<bool> m_enabled{true};
    const std::string m_caption;
};

// A channel that writes each formatted text as one line (CR LF) of a log file, converted
// from CP932 to UTF-8. One event, one line: a text of several lines (a message with a
// path under it, as boxes show them) is written as one, its lines joined by " ― "
// without the tabs and spaces that indent them and without empty lines; the same line
// goes to standard error in place of the file. The file is created (or emptied) by the
// first line of a run and flushed after every line. Only a regular file is written: a symbolic link, a named
// pipe or a folder at the path is left alone. A file that cannot be written (one of
// those, a file or folder the user may not write, a full disk) loses no line: it is
// noted once on standard error, and its lines go to standard error while it cannot be
// written (each line tries the file again).
class QLibLogFile {
public:
    // name: the file name without folder; echo: also send every line to the debug output.
    QLibLogFile(const char* name, bool echo);
    ~QLibLogFile();
    QLibLogFile(const QLibLogFile&) = delete;
    QLibLogFile& operator=(const QLibLogFile&) = delete;

    void Printf(const char* format, ...) QLIB_PRINTF_FORMAT(2, 3);
    void VPrintf(const char* format, va_list args);
    // Writes a text as it is (no formatting).
    void Write(const std::string& text);
    // The same for a text that is on standard error already: written to the file only
    // (no echo, and nothing when the file cannot be written).
    void WriteToFileOnly(const std::string& text);

    void SetEnabled(bool enabled) { m_enabled.store(enabled); }
    bool IsEnabled() const { return m_enabled.load(); }
    void SetEcho(bool echo) { m_echo.store(echo); }
    const std::string& GetName() const { return m_name; }
    // The path the file is (or will be) opened at; empty while no folder is set.
    std::string GetPath() const;
    // Flushes and closes the file; the next line starts a new file.
    void Close();
    // Whether a line could be written to the file now, found without changing it (the
    // file opens for appending; a missing file is made and removed again).
    // True while no folder is set. On false, *error (when not null) holds the errno.
    bool CanWrite(int* error = nullptr);

    // The folder of the log files (the folder of the settings file, a native path). The
    // application shell sets it when it knows that folder. While it is empty no log file
    // is written anywhere: the lines go to standard error.
    static void SetFolder(const std::string& folder);
    static std::string GetFolder();

private:
    // Writes one line to the file, or to standard error when there is none (elsewhere:
    // also the echo and the standard error).
    void WriteLine(const std::string& text, bool elsewhere);
    // Opens the file for a run's first line (m_lock held); m_file stays null on failure.
    void OpenFile();
    // Notes on standard error, once per path, that the file cannot be written and why
    // (m_lock held).
    void TellUnwritable(int error);

public:
    // Why a log file cannot be written, by the errno of the failed open or write.
    static const char* WhyLogUnwritable(int error);

private:
    mutable std::mutex m_lock;
    std::FILE* m_file = nullptr;
    std::string m_refusedPath;  // where the file last could not be opened (told once)
    std::atomic<bool> m_enabled{true};
    const std::string m_name;
    std::atomic<bool> m_echo;
};

// A channel that sends each formatted text followed by "\n" to the debug output.
class QLibDebugOutput {
public:
    QLibDebugOutput() = default;
    void Printf(const char* format, ...) QLIB_PRINTF_FORMAT(2, 3);
    void SetEnabled(bool enabled) { m_enabled.store(enabled); }
    bool IsEnabled() const { return m_enabled.load(); }

private:
    std::atomic<bool> m_enabled{true};
};

// The program-wide channels.
QLibMessageBoxChannel& QLibErrorChannel();
QLibMessageBoxChannel& QLibNoticeChannel();
QLibLogFile& QLibSystemLog();
QLibLogFile& QLibDeviceLog();
QLibDebugOutput& QLibDebugChannel();

// Shows the text in a box captioned "システムエラー" without owner, then
// "システムを終了します" in a second box, flushes the files and ends the process with
// exit status 255 (the exit code -1 seen as a byte). Static destructors do
// not run, so threads that still work cannot race them. Never returns.
[[noreturn]] void QLibFatalError(const char* format, ...) QLIB_PRINTF_FORMAT(1, 2);

// Points the interface manager's leak tracker at these channels (error channel,
// debug output, message box). Done once before main runs; call again after another
// output was installed.
void QLibInstallIfDebugChannels();

// Progress notes of the engine; nothing is written.
inline void QLibTrace(const char*, ...) QLIB_PRINTF_FORMAT(1, 2);
inline void QLibTrace(const char*, ...) {}
