// While it lives, one step of the writes of files through a stream fails with an errno,
// as on a full or failing disk (platform::SetWriteFaultForTests): kWrite with ENOSPC is
// a full disk, kSync with EIO a sync that fails. The first passes times the step is
// asked it is done (a write that fails part way through the file: kStreamWrite with
// some passes), then it fails times times (every time after the passes: -1), then it
// is done again. Failures() counts the steps it failed. One at a time; not for threads
// that write meanwhile.
#pragma once
#include <atomic>
#include <cerrno>

#include "platform/file_ops.h"

namespace qlibtest {

class WriteFault {
public:
    WriteFault(platform::WriteStep step, int error, int passes = 0, int times = -1) {
        s_step = step;
        s_error = error;
        s_passes = passes;
        s_times = times;
        s_failures = 0;
        platform::SetWriteFaultForTests(&Fault);
    }
    ~WriteFault() { platform::SetWriteFaultForTests(nullptr); }
    WriteFault(const WriteFault&) = delete;
    WriteFault& operator=(const WriteFault&) = delete;

    int Failures() const { return s_failures; }

private:
    static int Fault(platform::WriteStep step) {
        if (step != s_step) return 0;
        if (s_passes > 0) {
            --s_passes;
            return 0;
        }
        if (s_times >= 0 && s_failures >= s_times) return 0;
        ++s_failures;
        return s_error;
    }
    static inline std::atomic<platform::WriteStep> s_step{platform::WriteStep::kWrite};
    static inline std::atomic<int> s_error{0};
    static inline std::atomic<int> s_passes{0};
    static inline std::atomic<int> s_times{-1};
    static inline std::atomic<int> s_failures{0};
};

// While it lives, the file system of every write lacks ways of taking a new name
// (platform::RenameNoReplace): the rename that refuses to replace fails with
// noReplaceRename, the hard link with hardLink (0: the way is there). A virtual
// machine's shared folder or many a FUSE file system has neither: EINVAL and EPERM.
class LackingNameWays {
public:
    LackingNameWays(int noReplaceRename, int hardLink) {
        s_noReplaceRename = noReplaceRename;
        s_hardLink = hardLink;
        platform::SetWriteFaultForTests(&Fault);
    }
    ~LackingNameWays() { platform::SetWriteFaultForTests(nullptr); }
    LackingNameWays(const LackingNameWays&) = delete;
    LackingNameWays& operator=(const LackingNameWays&) = delete;

private:
    static int Fault(platform::WriteStep step) {
        if (step == platform::WriteStep::kNoReplaceRename) return s_noReplaceRename;
        if (step == platform::WriteStep::kHardLink) return s_hardLink;
        return 0;
    }
    static inline std::atomic<int> s_noReplaceRename{0};
    static inline std::atomic<int> s_hardLink{0};
};

// The file systems a new name is taken on: every way there; no rename that refuses to
// replace (a hard link takes the name); neither that nor hard links, as the systems tell
// it (a reservation takes the name).
struct NameWays {
    const char* what;
    int noReplaceRename, hardLink;
};
inline const NameWays kNameWays[] = {
    {"every way", 0, 0},
    {"no no-replace rename", EINVAL, 0},
    {"neither the no-replace rename nor hard links", EINVAL, EPERM},
    {"neither, told as not implemented", ENOSYS, EOPNOTSUPP},
};

// A step of a write that fails and what the player is told of it: a full disk, a sync
// that fails, a rename the disk fails and one refused with an error that has no words of
// its own.
struct FailedWrite {
    const char* what;
    platform::WriteStep step;
    int error;
    const char* cause;
};
inline const FailedWrite kFailedWrites[] = {
    {"a full disk", platform::WriteStep::kWrite, ENOSPC, "ディスクの空き容量が足りません。"},
    {"a sync that fails", platform::WriteStep::kSync, EIO,
     "ファイルの内容をディスクに書き出せませんでした。ディスクの読み書きでエラーが起きました。"},
    {"a rename the disk fails", platform::WriteStep::kRename, EIO,
     "書き終えたファイルを本来の名前に変えられませんでした。ディスクの読み書きでエラーが起きました。"},
    {"a rename refused", platform::WriteStep::kRename, EBUSY,
     "書き終えたファイルを本来の名前に変えられませんでした。（エラー番号16）"},
};

}  // namespace qlibtest
