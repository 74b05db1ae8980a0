#include "platform/file_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/file_ops.h"
#include "platform/stale_files.h"

namespace platform {
namespace {

std::atomic<void (*)(const std::string&)> g_syncObserver{nullptr};
std::atomic<bool> g_unnamedCopies{true};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

static bool WriteAllBytes(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

static int CreateReplacementFile(const std::string& target, std::string* tempPath) {
    if (target.empty() || !tempPath) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = NewWriterTemporaryPath(target);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Keep the permissions of a file being replaced.
        struct stat st;
        if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
        *tempPath = temp;
        return fd;
    }
    return -1;
}

void SetFolderSyncObserver(void (*observer)(const std::string& folder)) { g_syncObserver = observer; }

bool SyncFolderOf(const std::string& path) {
    if (const int error = WriteFault(WriteStep::kFolderSync); error != 0) {
        errno = error;
        return false;
    }
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;  // no folder sync there
    ::close(fd);
    if (auto* observer = g_syncObserver.load()) observer(folder);
    return ok;
}

bool RenameOver(const std::string& tempPath, const std::string& target) {
    if (const int error = WriteFault(WriteStep::kRename); error != 0) {
        errno = error;
        return false;
    }
    return ::rename(tempPath.c_str(), target.c_str()) == 0;
}

bool RenameAsNew(const std::string& tempPath, const std::string& target) {
    // The test hook's fault first, as for every rename.
    if (const int error = WriteFault(WriteStep::kRename); error != 0) {
        errno = error;
        return false;
    }
    return RenameNoReplace(tempPath, target);
}

bool ReplaceWithFile(const std::string& tempPath, const std::string& target) {
    return RenameOver(tempPath, target) && SyncFolderOf(target);
}

bool CanReplaceFile(const std::string& target) {
    std::string temp;
    const int fd = CreateReplacementFile(target, &temp);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(temp.c_str());
    return true;
}

bool WriteFileReplacing(const std::string& target, std::string_view bytes) {
    WriteOutcome outcome;
    return WriteFileReplacing(target, bytes, &outcome) && outcome.step == WriteOutcome::Step::kNone;
}

bool WriteFileReplacing(const std::string& target, std::string_view bytes, WriteOutcome* outcome) {
    using Step = WriteOutcome::Step;
    WriteOutcome seen;
    const auto failed = [&seen](Step step) {
        if (seen.step == Step::kNone) seen = {step, errno};
    };
    // The test hook fails each step as a failing disk would; a failed write stops part
    // way, the first half of the bytes in the file.
    std::string temp;
    int fd = -1;
    if (const int error = WriteFault(WriteStep::kReplaceCreate); error != 0)
        errno = error;
    else
        fd = CreateReplacementFile(target, &temp);
    if (fd < 0) {
        failed(Step::kCreate);
    } else {
        if (const int error = WriteFault(WriteStep::kReplaceWrite); error != 0) {
            WriteAllBytes(fd, bytes.data(), bytes.size() / 2);
            errno = error;
            failed(Step::kWrite);
        } else if (!WriteAllBytes(fd, bytes.data(), bytes.size())) {
            failed(Step::kWrite);
        }
        if (seen.step == Step::kNone) {
            if (const int error = WriteFault(WriteStep::kReplaceSync); error != 0) {
                errno = error;
                failed(Step::kSync);
            } else if (::fsync(fd) != 0) {
                failed(Step::kSync);
            }
        }
        if (::close(fd) != 0) failed(Step::kWrite);
        if (seen.step == Step::kNone && !RenameOver(temp, target)) failed(Step::kRename);
        if (seen.step != Step::kNone) {
            ::unlink(temp.c_str());
        } else if (!SyncFolderOf(target)) {
            // The file has its name: only the rename is not known to be on the disk.
            failed(Step::kFolderSync);
        }
    }
    if (outcome) *outcome = seen;
    return seen.Named();
}

// Gives the synced temporary file the target's name when no file has it; the temporary
// file is gone afterwards either way.
static NewFile TakeNewName(const std::string& temp, const std::string& target) {
    // The name is taken only when free, in whichever way the file system allows.
    if (!RenameNoReplace(temp, target)) {
        const int why = errno;
        ::unlink(temp.c_str());
        errno = why;
        return why == EEXIST ? NewFile::kExists : NewFile::kFailed;
    }
    return SyncFolderOf(target) ? NewFile::kWritten : NewFile::kFailed;
}

NewFile WriteNewFile(const std::string& target, std::string_view bytes) {
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) return NewFile::kExists;
    std::string temp;
    const int fd = CreateReplacementFile(target, &temp);
    if (fd < 0) return NewFile::kFailed;
    bool ok = WriteAllBytes(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return NewFile::kFailed;
    }
    return TakeNewName(temp, target);
}

namespace {

// A copy under way: the two files, the block buffer, what stops it and the bytes
// written since its last sync.
struct CopyRun {
    int in = -1, out = -1;
    std::vector<char> buffer = std::vector<char>(kCopyBlockBytes);
    const std::function<bool()>* stop = nullptr;
    size_t unsynced = 0;
    bool stopped = false;
};

// Copies the bytes [from, to) of the source to the same place of the copy, block by
// block, asking the run's stop before each block.
bool CopyRange(CopyRun& run, off_t from, off_t to) {
    while (from < to) {
        if (*run.stop && (*run.stop)()) {
            run.stopped = true;
            return false;
        }
        const size_t want = size_t(std::min<off_t>(to - from, off_t(run.buffer.size())));
        const ssize_t n = ::pread(run.in, run.buffer.data(), want, from);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;   // the file became shorter meanwhile
        if (n <= 0) return false;  // an error
        size_t done = 0;
        while (done < size_t(n)) {
            const ssize_t w = ::pwrite(run.out, run.buffer.data() + done, size_t(n) - done, from + off_t(done));
            if (w < 0 && errno == EINTR) continue;
            if (w == 0) errno = ENOSPC;  // nothing written: the disk took no more
            if (w <= 0) return false;
            done += size_t(w);
        }
        from += n;
        run.unsynced += size_t(n);
        if (run.unsynced >= kCopySyncBytes) {
            if (::fdatasync(run.out) != 0) return false;
            run.unsynced = 0;
        }
    }
    return true;
}

// Copies the size bytes of the source to the copy, skipping the holes of the source
// where the file system tells them; the copy is then cut to size, which leaves the holes
// holes.
bool CopyContent(CopyRun& run, off_t size) {
    off_t at = 0;
    while (at < size) {
        off_t data = ::lseek(run.in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole from here to the end
            data = at;                  // no hole finding here: everything is data
        }
        if (data >= size) break;
        off_t hole = ::lseek(run.in, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        if (!CopyRange(run, data, hole)) return false;
        at = hole;
    }
    return ::ftruncate(run.out, size) == 0;
}

// The file a copy is written to: unnamed (O_TMPFILE) where the file system makes such
// files, so that a run killed in the middle of the copy leaves nothing behind; else a
// temporary file under this program's mark beside the target, which a later look at
// the folder finds (stale_files.h). temp is empty for an unnamed file.
struct CopyFile {
    int fd = -1;
    std::string temp;
};

// Opens the copy's file in target's folder. False with errno when it cannot be made.
bool OpenCopyFile(const std::string& target, CopyFile* file) {
    // The unnamed file gets its name through its /proc link where the program may not
    // link it by its descriptor alone, so it is made only where /proc is there.
    if (g_unnamedCopies.load() && ::access("/proc/self/fd", X_OK) == 0) {
        file->fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file->fd >= 0) return true;
        // Not made by this kernel (EISDIR) or this file system (EOPNOTSUPP): a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    file->fd = CreateReplacementFile(target, &file->temp);
    return file->fd >= 0;
}

// Closes the copy's file and removes what it left.
void DropCopyFile(CopyFile& file) {
    const int why = errno;
    ::close(file.fd);
    if (!file.temp.empty()) ::unlink(file.temp.c_str());
    errno = why;
}

// Gives the synced copy the target's name when no file has it, and closes it; nothing of
// it is left when it does not get the name.
NewFile NameCopyFile(CopyFile& file, const std::string& target) {
    if (!file.temp.empty()) {
        if (::close(file.fd) != 0) {
            const int why = errno;
            ::unlink(file.temp.c_str());
            errno = why;
            return NewFile::kFailed;
        }
        return TakeNewName(file.temp, target);
    }
    // A link never replaces a file at the name.
    int result = ::linkat(file.fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
    if (result != 0 && errno != EEXIST) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
        result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (result != 0) {
        const bool exists = errno == EEXIST;
        DropCopyFile(file);
        return exists ? NewFile::kExists : NewFile::kFailed;
    }
    if (::close(file.fd) != 0) {
        const int why = errno;
        ::unlink(target.c_str());
        errno = why;
        return NewFile::kFailed;
    }
    return SyncFolderOf(target) ? NewFile::kWritten : NewFile::kFailed;
}

}  // namespace

void SetUnnamedCopies(bool allowed) { g_unnamedCopies = allowed; }

FileCopy CopyNewFile(const std::string& source, const std::string& target, const std::function<bool()>& stop,
                     int* error) {
    auto failed = [error](int why) {
        if (error) *error = why;
        return FileCopy::kFailed;
    };
    // Opened without waiting (a named pipe at the path would hold the open until a writer
    // came) and without following a link at the name. Only a regular file is copied,
    // with blocking reads.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (in < 0) return errno == ENOENT ? FileCopy::kMissing : failed(errno);
    struct stat st {};
    int refused = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (!refused && ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0) refused = errno;
    if (refused) {
        ::close(in);
        return failed(refused);
    }
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0) {
        ::close(in);
        return FileCopy::kExists;
    }
    CopyFile out;
    if (!OpenCopyFile(target, &out)) {
        const int why = errno;
        ::close(in);
        return failed(why);
    }
    CopyRun run;
    run.in = in;
    run.out = out.fd;
    run.stop = &stop;
    // The source's times go on the copy before it has its name.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    const bool ok = CopyContent(run, st.st_size) && ::futimens(out.fd, times) == 0 && ::fsync(out.fd) == 0;
    const int why = errno;
    ::close(in);
    if (!ok) {
        DropCopyFile(out);
        return run.stopped ? FileCopy::kStopped : failed(why);
    }
    switch (NameCopyFile(out, target)) {
        case NewFile::kWritten: return FileCopy::kCopied;
        case NewFile::kExists: return FileCopy::kExists;
        case NewFile::kFailed: break;
    }
    return failed(errno);
}

FileRead ReadWholeFile(const std::string& path, std::string* out) {
    out->clear();
    // Opened without waiting: a named pipe at the path would hold the open until a
    // writer came. Only a regular file is read, with blocking reads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? FileRead::kMissing : FileRead::kFailed;
    struct stat st;
    bool ok =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out->append(buf, size_t(n));
    }
    // Less than the size the file had when opened is a short read.
    if (ok && out->size() < uint64_t(st.st_size)) ok = false;
    ::close(fd);
    if (!ok) out->clear();
    return ok ? FileRead::kRead : FileRead::kFailed;
}

}  // namespace platform
