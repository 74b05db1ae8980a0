/*
 * Settles what a start of the game does with its command line and which commands may be acted on.
 * ClaimInstance tries the lock: the holder runs and polls CommandReceiver, while a later start
 * sends its text over the channel. Load commands pass two filters, a rough one on the sender's
 * side (MayBeAllowed) and the deciding one against the real save folders (CheckCommandOnDisk).
 * Text from the system is UTF-8 and becomes CP932 through GameCommandLine, so each function
 * depends on being given the right one of the two.
 */
#include "game/program_entry.h"

#include <cerrno>

#include "game/save_files.h"
#include "platform/folder_facts.h"
#include "platform/text_encoding.h"
#include "storage/host_path.h"

namespace game {

using platform::ChannelResult;
using platform::InstanceLockResult;

std::string InstanceFolder() { return platform::ChannelFolder(kInstanceName); }

// The blanks matter to a load path: the arguments "load:abc/s/my" and "file" become "load:abc/s/my
// file". Without arguments the result is empty, which ClaimInstance turns into kShowActiveCommand.
std::string CommandLineText(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

std::string GameCommandLine(std::string_view systemText) { return platform::Utf8ToCp932(systemText); }

LoadRefusal SystemLoadRefusal(std::string_view systemText) {
    const std::string given = LoadCommandPath(systemText);
    if (given.empty()) return LoadRefusal::None;
    std::string back;
    // The path is converted there and back: a character CP932 lacks does not return as it was, and
    // the difference shows that the game would read another name.
    const bool exact = platform::Cp932ToUtf8Exact(platform::Utf8ToCp932(given), &back) && back == given;
    return exact ? LoadRefusal::None : LoadRefusal::UnusableName;
}

bool SendToRunningInstance(const std::string& folder, std::string_view text) {
    std::string message(text);
    message += '\0';
    return platform::MessageChannel::Send(folder, kCommandChannelName, message, kCommandMessageCap, kHandOverWaitMs) ==
           ChannelResult::kOk;
}

std::string CommandFromMessage(std::string_view bytes) {
    size_t end = bytes.find('\0');
    // Without a NUL, find gives npos and substr takes all the bytes. A message that starts with a
    // NUL gives an empty text, which Next drops.
    return std::string(bytes.substr(0, end));
}

StartRole ClaimInstance(const std::string& folder, const std::string& commandLine, platform::InstanceLock* lock,
                        bool* sent, bool (*mayHandOver)(std::string_view commandLine), bool* unanswered) {
    if (sent) *sent = false;
    if (unanswered) *unanswered = false;
    switch (lock->Acquire(folder, kInstanceLockName)) {
        case InstanceLockResult::kAcquired: return StartRole::kFirstInstance;
        case InstanceLockResult::kHeldElsewhere: {
            // Asked only once the lock is known to be held elsewhere, so a first start is never
            // refused here. The callback gets the command line as given, even when it is empty.
            if (mayHandOver && !mayHandOver(commandLine)) return StartRole::kRefused;
            std::string message(commandLine.empty() ? kShowActiveCommand : commandLine);
            message += '\0';
            const ChannelResult result = platform::MessageChannel::Send(
                folder, kCommandChannelName, message, kCommandMessageCap, kHandOverWaitMs, kHandOverAnswerMs);
            // Both flags stay false when the send failed in some other way, such as when nobody
            // listens; the role is kHandedOver all the same.
            if (sent) *sent = result == ChannelResult::kOk;
            if (unanswered) *unanswered = result == ChannelResult::kNotTaken;
            return StartRole::kHandedOver;
        }
        default: return StartRole::kUnlocked;
    }
}

ChannelResult CommandReceiver::Open(const std::string& folder) {
    return m_channel.Listen(folder, kCommandChannelName, kCommandMessageCap);
}

bool CommandReceiver::Next(std::string* command) {
    std::string bytes;
    while (m_channel.IsOpen() && m_backlog.size() < kCommandBacklog) {
        const ChannelResult got = m_channel.Receive(&bytes);
        // A refused message is skipped and the next one tried; any other failure ends the round,
        // and what is in the backlog is still served.
        if (got == ChannelResult::kRefused) continue;
        if (got != ChannelResult::kOk) break;
        std::string taken = CommandFromMessage(bytes);
        if (!taken.empty()) m_backlog.push_back(std::move(taken));
    }
    if (m_backlog.empty()) return false;
    *command = std::move(m_backlog.front());
    m_backlog.pop_front();
    return true;
}

void CommandReceiver::Close() {
    m_channel.Close();
    // Commands taken but not yet fetched are dropped too, so Next returns false after this until
    // the channel is opened again.
    m_backlog.clear();
}

std::string LoadCommandPath(std::string_view command) {
    constexpr std::string_view kLoad = "load:";
    constexpr size_t kTagSize = 3;
    // The prefix and tag take 8 bytes: "load:abc/x" gives "/x", while "load:abc" has nothing after
    // the tag and gives an empty path.
    if (command.substr(0, kLoad.size()) != kLoad || command.size() <= kLoad.size() + kTagSize) return {};
    return std::string(command.substr(kLoad.size() + kTagSize));
}

namespace {

// Whether path is absolute with no empty, "." or ".." component after its first '/'.
bool IsPlainAbsolutePath(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    size_t start = 1;
    // The test includes start == size so that a trailing '/' is seen as an empty last part: "/a/"
    // and "/" are both refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool IsCommandAllowed(std::string_view command, const std::vector<std::string>& saveFolders) {
    if (command.substr(0, 5) != "load:") return true;
    std::string path = LoadCommandPath(command);
    if (!IsPlainAbsolutePath(path)) return false;
    for (std::string folder : saveFolders) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // An empty folder must not get this far, since its prefix would be "/" and match every
        // absolute path.
        if (folder.empty() || folder[0] != '/') continue;
        // The closing '/' keeps a folder from matching a longer name: "/s/save" must not admit
        // "/s/save2/x".
        std::string prefix = folder == "/" ? folder : folder + "/";
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

bool IsCommandAllowedOnDisk(std::string_view command, const std::vector<std::string>& saveFolders) {
    return CheckCommandOnDisk(command, saveFolders) == LoadRefusal::None;
}

LoadRefusal CheckCommandOnDisk(std::string_view command, const std::vector<std::string>& saveFolders) {
    if (!IsCommandAllowed(command, saveFolders)) return LoadRefusal::OutsideSaveFolders;
    if (command.substr(0, 5) != "load:") return LoadRefusal::None;
    std::string real;
    // Cleared first, as the reason for a refusal is read from errno and an older value would give
    // a wrong one.
    errno = 0;
    if (!platform::CanonicalPath(LoadCommandPath(command), &real))
        return errno == EACCES || errno == EPERM ? LoadRefusal::FolderNotReadable
               : errno == ENOENT                 ? LoadRefusal::Missing
                                                 : LoadRefusal::OutsideSaveFolders;
    std::vector<std::string> realFolders;
    for (const std::string& folder : saveFolders) {
        std::string realFolder;
        // A save folder that cannot be resolved is left out, so nothing is allowed on its account.
        if (platform::CanonicalPath(folder, &realFolder)) realFolders.push_back(realFolder);
    }
    // The first 8 bytes, prefix and tag, are put before the real path so that the same check can
    // run again. If "/s/save/a" links to "/other/x", the second run sees "/other/x" and refuses
    // it.
    return IsCommandAllowed(std::string(command.substr(0, 8)) + real, realFolders) ? LoadRefusal::None
                                                                                   : LoadRefusal::OutsideSaveFolders;
}

namespace {

// Whether a folder on path (not its last part, the file's own name) bears one of the
// save folders' names.
bool PassesASaveFolderName(const std::string& path) {
    // Starts after the leading '/', so path must be absolute. A part has to equal a folder name
    // whole.
    for (size_t start = 1, end; start < path.size(); start = end + 1) {
        end = path.find('/', start);
        if (end == std::string::npos) break;  // the file's own name is no folder
        const std::string_view part = std::string_view(path).substr(start, end - start);
        for (const char* name : kSaveFolderNames)
            if (part == name) return true;
    }
    return false;
}

}  // namespace

bool MayBeAllowed(std::string_view commandLine) {
    if (commandLine.substr(0, 5) != "load:") return true;
    const std::string given = LoadCommandPath(commandLine);
    if (given.empty()) return false;
    // The path as the running game reads it: as engine text, then on the file system.
    const std::string path = QLibHostPath(GameCommandLine(given).c_str());
    std::string real;
    if (!IsPlainAbsolutePath(path)) return false;
    // A name the game cannot read names no file as the running game reads it: in a save
    // folder, it tells what is wrong with the name.
    if (SystemLoadRefusal(commandLine) != LoadRefusal::None) return PassesASaveFolderName(path);
    errno = 0;
    // Without a real path only the given one can be searched for a folder name. A missing file is
    // refused here whatever its folder.
    if (!platform::CanonicalPath(path, &real))
        return (errno == EACCES || errno == EPERM) && PassesASaveFolderName(path);
    // The running game compares real paths, and a save folder may be reached through a
    // link of another name, or be a link itself: either path may show the name.
    return PassesASaveFolderName(path) || PassesASaveFolderName(real);
}

}  // namespace game
