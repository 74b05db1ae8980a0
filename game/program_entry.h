// Program entry side of the single running instance: the first start of the game
// takes a per-user lock and listens for command lines; a later start hands its own
// command line to the running one and ends without opening a window.
//
// A hand-over message is the command text followed by one NUL byte, at most
// kCommandMessageCap bytes in all (a larger one is dropped whole by the receiver).
// The receiver never trusts the NUL: the text ends at the first NUL or at the end of
// the bytes received, whichever comes first.
//
// The system queues only a few messages for the endpoint, and the running game acts on
// one command every 200 ms. So the receiver takes every message waiting whenever it is
// asked for a command and keeps them in order (up to kCommandBacklog), and a later start
// whose message finds the queue full waits for room (up to kHandOverWaitMs): a burst of
// starts is taken whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/message_channel.h"

namespace game {

// The name of the per-user runtime folder, of the lock in it, and of the endpoint
// that receives command lines.
inline constexpr const char* kInstanceName = "BrambleweedTrialWeb_APP";
inline constexpr const char* kInstanceLockName = "instance.lock";
inline constexpr const char* kCommandChannelName = "cmdline";
// The text takes at most 1023 bytes, plus its NUL.
inline constexpr size_t kCommandMessageCap = 1024;
// How long a later start waits for room when the running instance's queue is full.
inline constexpr int32_t kHandOverWaitMs = 5000;
// How long a later start then waits for the running instance to take its command line
// (a running game reads its commands five times a second): one that does not take it
// so long is held up (a window manager that never answers it, a disk that hangs), and
// the later start says so instead of ending as if the game had it.
inline constexpr int32_t kHandOverAnswerMs = 5000;
// The most commands the running instance keeps taken and not yet acted on; more stay in
// the system's queue, and their senders wait.
inline constexpr size_t kCommandBacklog = 256;
// Sent when a second start has no command line: bring the running game to the front.
inline constexpr const char* kShowActiveCommand = "showactive";

// The per-user folder of the lock and the command endpoint.
std::string InstanceFolder();

// The command line without the program path: argv[1..] joined with single blanks, as
// given (no quoting is added; the commands in use are "start_newgame",
// "load_abortdata" and "load:" + tag + path, and the reader takes the text after the
// tag as the path, blanks included).
std::string CommandLineText(int argc, const char* const* argv);

// A command line as the game reads it: the system gives it as UTF-8 text, the game takes
// its commands (and the save path of a "load:") as engine text. A first start's own
// command line and every one a later start hands over are read through this alike.
std::string GameCommandLine(std::string_view systemText);

// Sends text plus one NUL to the running instance's endpoint in folder, waiting for room
// up to kHandOverWaitMs. False when nobody listens there, the endpoint fails its checks,
// the message is too large, or no room came.
bool SendToRunningInstance(const std::string& folder, std::string_view text);

// The command text inside a received message: up to the first NUL, else all bytes.
std::string CommandFromMessage(std::string_view bytes);

enum class StartRole {
    kFirstInstance,  // holds the lock: run the game and listen for commands
    kHandedOver,     // another instance runs: its command line was passed on (or could not be); end now
    kUnlocked,       // the lock could not be taken or checked: run, without a single-instance guard
    kRefused,        // another instance runs, but it would refuse the command line: nothing was sent; end now
};

// Decides this start's role in folder: takes the lock when free; when another process
// holds it, sends it commandLine ("showactive" when empty), waits up to
// kHandOverAnswerMs for it to be taken, and answers kHandedOver whether or not it was,
// as the second start ends either way. *sent tells whether the running instance took
// it (may be null); *unanswered (may be null) whether it went and was not taken in
// time. With mayHandOver, a command line it answers false for is not sent (kRefused).
StartRole ClaimInstance(const std::string& folder, const std::string& commandLine, platform::InstanceLock* lock,
                        bool* sent = nullptr, bool (*mayHandOver)(std::string_view commandLine) = nullptr,
                        bool* unanswered = nullptr);

// The running instance's side: listens for command lines in folder.
class CommandReceiver {
public:
    platform::ChannelResult Open(const std::string& folder);
    bool IsOpen() const { return m_channel.IsOpen(); }
    // The next waiting command into *command, the oldest first; false when none waits.
    // Takes every message waiting at the endpoint first (while the backlog has room), so
    // that later starts find room for theirs. Messages that are too large, from another
    // user, or empty are skipped.
    bool Next(std::string* command);
    void Close();

private:
    platform::MessageChannel m_channel;
    std::deque<std::string> m_backlog;
};

// The save-file path a "load:" command names: the text after "load:" and its
// three-character tag; empty when command is not a load command with a path.
std::string LoadCommandPath(std::string_view command);

// Whether a received command may be acted on. Everything but "load:" passes; a load
// command passes only when its path is an absolute path with no "." or ".."
// component that lies inside one of saveFolders (absolute folder paths).
bool IsCommandAllowed(std::string_view command, const std::vector<std::string>& saveFolders);
// IsCommandAllowed, and for a load command also its file's real path (symbolic links
// resolved) inside the real path of one of saveFolders: a link in a save folder that
// leads out of it is refused, as is a file that does not exist.
bool IsCommandAllowedOnDisk(std::string_view command, const std::vector<std::string>& saveFolders);
// Why a load is refused before its file is opened; None when it is not.
enum class LoadRefusal {
    None,
    OutsideSaveFolders,  // not inside a save folder, or a link leading out of one
    FolderNotReadable,   // inside a save folder the user may not search or read
    Missing,             // inside a save folder, but no file is there
    UnusableName,        // its name has no engine text (not UTF-8, or characters CP932 lacks)
};
inline constexpr char kLoadOutsideSaveFolders[] = "セーブデータのフォルダの外にあるファイルはロードできません。";
// IsCommandAllowedOnDisk with the reason of a refusal: a load command whose path lies
// inside one of saveFolders as given but cannot be followed on disk is told as a folder
// the user may not read or as a missing file, not as one outside the save folders.
LoadRefusal CheckCommandOnDisk(std::string_view command, const std::vector<std::string>& saveFolders);
// UnusableName for a "load:" command (the system's text, UTF-8) whose path has no engine
// text: read as the game reads it, it would name another file. None otherwise.
LoadRefusal SystemLoadRefusal(std::string_view systemText);
// What a later start can tell of its own command line without the running game's save
// folders: false for a "load:" command that IsCommandAllowedOnDisk refuses whatever
// those folders are: its path (as the running game reads it: commandLine is the
// system's text, UTF-8) is not a plain absolute path, names no existing file, or has
// no folder of one of the save folders' names (kSaveFolderNames) on it or on its real
// path. A path the user may not follow (a folder on it not theirs to search), or whose
// name has no engine text (SystemLoadRefusal), goes over when it has such a folder on
// it: the running game tells why it will not load it.
bool MayBeAllowed(std::string_view commandLine);

}  // namespace game
