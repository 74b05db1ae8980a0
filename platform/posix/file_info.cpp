#include "platform/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_times.h"

namespace platform {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600ll;
constexpr uint64_t kTicksPerSecond = 10000000ull;

FileStamp StampOf(const timespec& t) { return FileStamp{int64_t(t.tv_sec), uint32_t(t.tv_nsec)}; }

timespec TimespecOf(const FileStamp& s) {
    timespec t{};
    t.tv_sec = time_t(s.seconds);
    t.tv_nsec = long(s.nanoseconds);
    return t;
}

}  // namespace

uint64_t ToFileTime(const FileStamp& stamp) {
    const int64_t seconds = stamp.seconds + kSecondsFrom1601To1970;
    if (seconds < 0) return 0;
    return uint64_t(seconds) * kTicksPerSecond + uint64_t(stamp.nanoseconds) / 100u;
}

bool SetFileTimes(const std::string& path, const FileStamp& access, const FileStamp& write) {
    const timespec times[2] = {TimespecOf(access), TimespecOf(write)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool GetFileInfo(const std::string& path, FileInfo* info) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (info) {
        info->isFolder = S_ISDIR(st.st_mode);
        info->isRegular = S_ISREG(st.st_mode);
        info->size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
        info->permissions = uint32_t(st.st_mode & 07777);
        info->accessTime = StampOf(st.st_atim);
        info->writeTime = StampOf(st.st_mtim);
    }
    return true;
}

}  // namespace platform
