// A named local message channel between processes of the same user: one process
// listens under a name, others send it whole messages. Built on Unix datagram sockets
// in a folder only the user can open (mode 0700), so no other user can reach an
// endpoint; every received message is also checked for the sender's user id, and its
// size is capped (a larger one is dropped whole, never cut).
//
// The folder: ChannelFolder(app) is "$XDG_RUNTIME_DIR/<app>/", else the user's cache
// folder's "<app>/" ($XDG_CACHE_HOME, else ~/.cache: no other user can make it first),
// and "/tmp/<app>-<uid>/" only when the user has no home. Listen creates it (0700) when missing; a folder that is not a
// real directory, belongs to another user or can be opened by group or others is
// refused, as is an endpoint there that is not a socket of this user.
//
// Messages are bytes, not text: nothing is NUL-terminated. Receive never blocks, so
// the main thread polls it once per frame. The system queues only a few messages for a
// listener (ten on Linux unless raised); a sender may wait for room. One MessageChannel object per endpoint;
// not thread-safe. The same channel serves every local hand-over between processes of
// the program (developer tools, the single-instance hand-over, command lines).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class ChannelResult {
    kOk,          // a message was sent, or received into *out
    kEmpty,       // Receive: nothing waiting
    kRefused,     // a message was dropped: too large, or from another user
    kUnsafe,      // the folder or the endpoint fails the owner and mode checks
    kNoEndpoint,  // Send: nobody listens under the name
    kTooLarge,    // Send: the message is over the cap
    kBusy,        // Send: the listener's queue stayed full for the whole wait
    kNotTaken,    // Send: the message went, and the listener did not read it within the wait
    kFailed,      // any other system failure (also a name that does not fit)
};

// The largest message a channel takes unless told otherwise (192 KiB: below the
// system's usual datagram limit, enough for a few thousand scenario rows).
constexpr size_t kDefaultMessageCap = 192 * 1024;

// "$XDG_RUNTIME_DIR/<app>/", else "<cache>/<app>/" ($XDG_CACHE_HOME or ~/.cache, made
// when missing), else "/tmp/<app>-<uid>/"; the app name is used as given (it must not
// hold '/').
std::string ChannelFolder(const std::string& app);

// Checks that folder is a directory (not a link) of this user with no group or other
// permissions; creates it with 0700 when create is set and it is missing.
ChannelResult CheckChannelFolder(const std::string& folder, bool create);

class MessageChannel {
public:
    MessageChannel() = default;
    ~MessageChannel() { Close(); }
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // Becomes the endpoint name in folder (created as CheckChannelFolder does). A
    // stale socket of this user under the name is replaced; anything else there is
    // refused (kUnsafe). Messages over cap bytes are dropped on receipt.
    ChannelResult Listen(const std::string& folder, const std::string& name, size_t cap = kDefaultMessageCap);
    bool IsOpen() const { return m_fd >= 0; }
    // Takes the next waiting message into *out (kOk), or answers kEmpty. A message
    // over the cap or from another user is dropped: kRefused, *out empty.
    ChannelResult Receive(std::string* out);
    // Stops listening and removes the endpoint.
    void Close();

    // Sends one message to the endpoint name in folder, after the same folder and
    // endpoint checks. Over cap bytes: kTooLarge, nothing sent. While the listener's
    // queue is full it waits for room, up to waitMs milliseconds (0: not at all), and
    // answers kBusy when none came; a listener that goes meanwhile ends the wait
    // (kNoEndpoint). With takenMs it then waits up to takenMs milliseconds for the
    // listener to read the message, and answers kNotTaken when it has not (the message
    // stays in the listener's queue). A signal the process takes does not cut the waits
    // short; one that ends the process ends them.
    static ChannelResult Send(const std::string& folder, const std::string& name, std::string_view bytes,
                              size_t cap = kDefaultMessageCap, int32_t waitMs = 0, int32_t takenMs = 0);

private:
    int m_fd = -1;
    size_t m_cap = 0;
    std::string m_path;
};

}  // namespace platform
