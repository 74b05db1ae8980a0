#include "platform/message_channel.h"

#include <linux/sockios.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// The socket address of folder + name; false when it does not fit.
bool MakeAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

bool ValidName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// What lies at path: none, a socket of this user, or something else.
enum class Endpoint { kNone, kOwnSocket, kForeign, kError };
Endpoint InspectEndpoint(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Endpoint::kNone : Endpoint::kError;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return Endpoint::kForeign;
    return Endpoint::kOwnSocket;
}

// The checks both ends make before they touch an endpoint: a plain name, a private
// folder of this user (created for a listener), an address that fits.
ChannelResult PrepareEndpoint(const std::string& folder, const std::string& name, bool create, std::string* path,
                              sockaddr_un* address) {
    if (!ValidName(name)) return ChannelResult::kFailed;
    ChannelResult checked = CheckChannelFolder(folder, create);
    if (checked != ChannelResult::kOk) return checked;
    *path = WithSlash(folder) + name;
    return MakeAddress(*path, address) ? ChannelResult::kOk : ChannelResult::kFailed;
}

// Milliseconds of the monotonic clock.
int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether a process still listens on the socket at address.
bool IsListening(const sockaddr_un& address) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool live = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return live;
}

}  // namespace

std::string ChannelFolder(const std::string& app) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return WithSlash(WithSlash(runtime) + app);
    // Without a runtime folder: the user's cache folder, which no other user can make
    // first (a shared folder such as /tmp would let one take the name).
    std::string cache;
    const char* xdgCache = std::getenv("XDG_CACHE_HOME");
    if (xdgCache && xdgCache[0] == '/') {
        cache = xdgCache;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeFolder = home && home[0] == '/' ? home : "";
        if (homeFolder.empty()) {
            std::vector<char> buffer(16384);
            struct passwd entry {};
            struct passwd* found = nullptr;
            if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
                found->pw_dir[0] == '/')
                homeFolder = found->pw_dir;
        }
        if (!homeFolder.empty()) cache = WithSlash(homeFolder) + ".cache";
    }
    if (!cache.empty()) {
        // The cache folder itself may not be there yet: made (private) on the way.
        for (size_t slash = cache.find('/', 1);; slash = cache.find('/', slash + 1)) {
            const std::string part = cache.substr(0, slash);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
            if (slash == std::string::npos) break;
        }
        return WithSlash(WithSlash(cache) + app);
    }
    return "/tmp/" + app + "-" + std::to_string(geteuid()) + "/";
}

ChannelResult CheckChannelFolder(const std::string& folder, bool create) {
    if (folder.empty()) return ChannelResult::kFailed;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return ChannelResult::kFailed;
        if (!create) return ChannelResult::kNoEndpoint;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return ChannelResult::kFailed;
        if (lstat(path.c_str(), &st) != 0) return ChannelResult::kFailed;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return ChannelResult::kUnsafe;
    return ChannelResult::kOk;
}

ChannelResult MessageChannel::Listen(const std::string& folder, const std::string& name, size_t cap) {
    Close();
    if (cap == 0) return ChannelResult::kFailed;
    std::string path;
    sockaddr_un address;
    ChannelResult prepared = PrepareEndpoint(folder, name, true, &path, &address);
    if (prepared != ChannelResult::kOk) return prepared;

    switch (InspectEndpoint(path)) {
        case Endpoint::kNone: break;
        case Endpoint::kForeign: return ChannelResult::kUnsafe;
        case Endpoint::kError: return ChannelResult::kFailed;
        case Endpoint::kOwnSocket:
            // Another process of ours listens under the name: it keeps it.
            if (IsListening(address)) return ChannelResult::kFailed;
            if (unlink(path.c_str()) != 0) return ChannelResult::kFailed;
            break;
    }

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return ChannelResult::kFailed;
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return ChannelResult::kFailed;
    }
    chmod(path.c_str(), 0600);
    m_fd = fd;
    m_cap = cap;
    m_path = path;
    return ChannelResult::kOk;
}

ChannelResult MessageChannel::Receive(std::string* out) {
    out->clear();
    if (m_fd < 0) return ChannelResult::kFailed;
    // One byte more than the cap, so that MSG_TRUNC's true length tells an oversized
    // message even where the buffer would have held it.
    std::vector<char> buffer(m_cap + 1);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        iovec io{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        ssize_t n = recvmsg(m_fd, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return ChannelResult::kEmpty;
            return ChannelResult::kFailed;
        }
        // The kernel attaches the sender's credentials to every message (SO_PASSCRED).
        bool sameUser = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
                sameUser = cred.uid == geteuid();
            }
        }
        if (!sameUser || size_t(n) > m_cap || (message.msg_flags & MSG_CTRUNC)) return ChannelResult::kRefused;
        out->assign(buffer.data(), size_t(n));
        return ChannelResult::kOk;
    }
}

void MessageChannel::Close() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    unlink(m_path.c_str());
    m_path.clear();
}

ChannelResult MessageChannel::Send(const std::string& folder, const std::string& name, std::string_view bytes,
                                   size_t cap, int32_t waitMs, int32_t takenMs) {
    if (!ValidName(name)) return ChannelResult::kFailed;
    if (bytes.size() > cap) return ChannelResult::kTooLarge;
    std::string path;
    sockaddr_un address;
    ChannelResult prepared = PrepareEndpoint(folder, name, false, &path, &address);
    if (prepared != ChannelResult::kOk) return prepared;
    switch (InspectEndpoint(path)) {
        case Endpoint::kNone: return ChannelResult::kNoEndpoint;
        case Endpoint::kForeign: return ChannelResult::kUnsafe;
        case Endpoint::kError: return ChannelResult::kFailed;
        case Endpoint::kOwnSocket: break;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return ChannelResult::kFailed;
    // A datagram must fit the send buffer whole.
    int size = int(bytes.size() + 4096);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    // Connected, so that a wait for room in the listener's queue can be a poll.
    int n = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int64_t deadline = NowMs() + std::max<int32_t>(waitMs, 0);
    bool busy = false;
    while (n == 0) {
        if (send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            n = -1;
            break;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            busy = true;
            break;
        }
        pollfd room{fd, POLLOUT, 0};
        poll(&room, 1, int(std::min<int64_t>(left, INT32_MAX)));
    }
    int error = errno;
    // A datagram counts against its sender's socket until the listener has read it: the
    // listener took it once the socket holds nothing unsent.
    bool taken = true;
    if (n == 0 && !busy && takenMs > 0) {
        const int64_t takenBy = NowMs() + takenMs;
        constexpr int kLookMs = 5;
        for (;;) {
            int unread = 0;
            if (ioctl(fd, SIOCOUTQ, &unread) != 0 || unread == 0) break;
            if (NowMs() >= takenBy) {
                taken = false;
                break;
            }
            poll(nullptr, 0, kLookMs);
        }
    }
    close(fd);
    if (busy) return ChannelResult::kBusy;
    if (n == 0) return taken ? ChannelResult::kOk : ChannelResult::kNotTaken;
    if (error == ECONNREFUSED || error == ENOENT || error == ECONNRESET) return ChannelResult::kNoEndpoint;
    if (error == EMSGSIZE || error == ENOBUFS) return ChannelResult::kTooLarge;
    return ChannelResult::kFailed;
}

}  // namespace platform
