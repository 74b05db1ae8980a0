// A per-user lock that keeps a program to one running instance: an advisory lock
// (flock) on a file in the user's private runtime folder (the message channel's
// folder, see message_channel.h). Taking the lock is one atomic step, so two
// instances started together cannot both win. The lock ends with the process, even
// when it crashes, so a stale lock file never blocks a later start.
#pragma once
#include <string>

namespace platform {

enum class InstanceLockResult {
    kAcquired,       // this process holds the lock now
    kHeldElsewhere,  // another process holds it
    kUnsafe,         // the folder or the lock file fails the owner and mode checks
    kFailed,         // any other system failure
};

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named name in folder (the folder is created 0700 and checked as
    // CheckChannelFolder does; the lock file must be a plain file of this user). Never
    // waits.
    InstanceLockResult Acquire(const std::string& folder, const std::string& name);
    bool IsHeld() const { return m_fd >= 0; }
    // Gives the lock up; the file stays (removing it would race a new holder).
    void Release();

private:
    int m_fd = -1;
};

}  // namespace platform
