/*
 * Answers questions about a folder (what it is, who owns it, whether it can be written to, what it
 * lies on), does small folder operations and hands folders to the desktop's opener. The inspecting
 * functions keep no state: they ask the system afresh, so an answer can be out of date by the time
 * it is used. Opening a folder starts a child process and a detached thread that waits for it.
 * Those threads report into one mutex-guarded record, which TakeFailedOpenings empties and
 * WaitForOpeners waits on.
 */
#include "platform/folder_facts.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/environment.h"

namespace platform {
namespace {

// Compares whole path components: /usr/share lies under /usr but /usrlocal does not, since the
// character after the root must be a slash. The root has to come without a trailing slash.
bool Under(const std::string& path, const char* root) {
    const std::string r = root;
    return path == r || (path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == '/');
}

// The test is purely textual, so the path must already be resolved: a link or a ".." could
// otherwise lead into one of these folders unnoticed.
bool IsSystemPath(const std::string& canonical) {
    // The root folder matches only itself. Listed among the roots below it would not read as the
    // parent of everything, because Under would look for a second slash at index 1.
    if (canonical == "/") return true;
    for (const char* root : {"/proc", "/sys", "/dev", "/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32",
                             "/etc", "/boot", "/var/lib", "/var/cache", "/var/log", "/run/lock", "/snap"})
        if (Under(canonical, root)) return true;
    return false;
}

bool IsNetworkFileSystem(long type) {
    // Where long has 32 bits, values with the top bit set, such as 0xFF534D42, can arrive
    // negative; as unsigned they match the labels.
    switch (static_cast<unsigned long>(type)) {
        case 0x6969:      // NFS
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x517B:      // SMB
        case 0x65735546:  // FUSE (sshfs, network drives)
        case 0x564C:      // NCP
        case 0x01021997:  // 9P
        case 0x73757245:  // Coda
        case 0x5346414F:  // AFS
        case 0x47504653:  // GPFS
        case 0x0BD00BD0:  // Lustre
        case 0x00C36400:  // Ceph
            return true;
        default: return false;
    }
}

}  // namespace

FolderFacts InspectFolder(const std::string& path) {
    FolderFacts facts;
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder. On failure just the two errno
    // facts are filled in and the rest keep their defaults.
    if (::stat(path.c_str(), &st) != 0) {
        facts.accessDenied = errno == EACCES || errno == EPERM;
        facts.tooLong = errno == ENAMETOOLONG;
        return facts;
    }
    facts.exists = true;
    facts.isFolder = S_ISDIR(st.st_mode);
    facts.otherOwner = st.st_uid != ::geteuid();
    // Listing a folder needs the read bit and reaching its entries the execute bit. access judges
    // by the real user id, while otherOwner above uses the effective one.
    if (::access(path.c_str(), R_OK | X_OK) != 0) facts.unreadable = true;
    struct statvfs vfs {};
    // readOnly has two sources: a file system mounted read-only, and missing permission to add
    // entries, which takes the write and execute bits together.
    if (::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) facts.readOnly = true;
    if (::access(path.c_str(), W_OK | X_OK) != 0) facts.readOnly = true;
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) == 0) facts.network = IsNetworkFileSystem(long(fs.f_type));
    std::string canonical;
    // If the path cannot be resolved, system and removable keep their defaults.
    if (CanonicalPath(path, &canonical)) {
        facts.system = IsSystemPath(canonical);
        facts.removable = Under(canonical, "/media") || Under(canonical, "/run/media");
    }
    return facts;
}

bool CanonicalPath(const std::string& path, std::string* out) {
    // Given a null buffer, realpath allocates the result with malloc, hence the free below. It
    // fails when a component does not exist, and then out is left untouched.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    if (out) *out = resolved;
    std::free(resolved);
    return true;
}

bool AvailableBytes(const std::string& path, uint64_t* bytes) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return false;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Both are widened first so that the product is not cut to 32 bits.
    if (bytes) *bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    return true;
}

// Makes one level: a missing parent or an existing entry of that name is a failure. The umask
// narrows the mode.
bool CreateOneFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::string UserLoginName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    // A user without an entry gives 0 with found null, so both are checked. The name points into
    // buffer and is copied out before buffer goes away.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

namespace {

// The openers still running, and the folders of those that failed.
struct Openers {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    std::vector<std::string> failed;
};

Openers& RunningOpeners() {
    static Openers* openers = new Openers;  // reapers may still run at exit
    return *openers;
}

}  // namespace

OpenFolderResult OpenInFileManager(const std::string& folder) {
    std::string canonical;
    struct stat st {};
    // The resolved path is absolute, so a folder named like an option, such as "-x", still reaches
    // the opener as a path.
    if (!CanonicalPath(folder, &canonical) || ::stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return OpenFolderResult::NotAFolder;
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), canonical.data(), nullptr};
    pid_t pid = 0;
    std::vector<char*> environment = ChildEnvironment();
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environment.data()) != 0)
        return OpenFolderResult::NoOpener;
    Openers& openers = RunningOpeners();
    {
        // Counted before the thread exists; otherwise WaitForOpeners could see zero while an
        // opener is already running.
        std::lock_guard<std::mutex> guard(openers.lock);
        ++openers.running;
    }
    // Reap the opener when it ends, without holding up the caller.
    std::thread([pid, folder, &openers] {
        int status = 0;
        pid_t done = -1;
        while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        std::lock_guard<std::mutex> guard(openers.lock);
        // An exit code other than 0 or death by a signal is a failure, recorded under the path the
        // caller gave. If waitpid itself failed, the outcome is unknown and nothing is recorded.
        if (done == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) openers.failed.push_back(folder);
        --openers.running;
        openers.ended.notify_all();
    }).detach();
    return OpenFolderResult::Started;
}

std::vector<std::string> TakeFailedOpenings() {
    Openers& openers = RunningOpeners();
    std::lock_guard<std::mutex> guard(openers.lock);
    std::vector<std::string> failed;
    // The swap empties the shared list, so each failure is handed out once.
    failed.swap(openers.failed);
    return failed;
}

void WaitForOpeners() {
    Openers& openers = RunningOpeners();
    std::unique_lock<std::mutex> guard(openers.lock);
    // Has no time limit: it blocks for as long as an opener runs.
    openers.ended.wait(guard, [&] { return openers.running == 0; });
}

}  // namespace platform
