/*
 * Converts between file stamps (seconds and nanoseconds since 1970), file times (100-nanosecond
 * ticks since 1601) and calendar fields, and reads or sets the metadata of files. Calendar
 * conversions go through a count of days since 1970, and results before 1601 are clamped to 0
 * because file times are unsigned.
 */
#include "platform/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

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

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era is 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing. The last day of an era, 146096, becomes 145999 and
    // gives year 399, not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

CalendarTime FileTimeToCalendar(uint64_t fileTime) {
    const int64_t seconds = int64_t(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 needs this: second -1 becomes second
    // 86399 of day -1.
    if (rest < 0) rest += 86400, --days;
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    CalendarTime c;
    c.year = uint16_t(y);
    c.month = uint16_t(m);
    c.day = uint16_t(d);
    // Adding 11 keeps the sum positive for negative days: day 0 gives 4 (Sunday is 0), day -1
    // gives 3.
    c.dayOfWeek = uint16_t(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    c.hour = uint16_t(rest / 3600);
    c.minute = uint16_t(rest / 60 % 60);
    c.second = uint16_t(rest % 60);
    c.milliseconds = uint16_t(fileTime % kTicksPerSecond / 10000u);
    return c;
}

uint64_t CalendarToFileTime(const CalendarTime& c) {
    const int64_t seconds = DaysFromCivil(c.year, c.month, c.day) * 86400 + int64_t(c.hour) * 3600 +
                            int64_t(c.minute) * 60 + int64_t(c.second) + kSecondsFrom1601To1970;
    if (seconds < 0) return 0;
    return uint64_t(seconds) * kTicksPerSecond + uint64_t(c.milliseconds) * 10000u;
}

uint64_t FileTimeToLocalFileTime(uint64_t fileTime) {
    const time_t t = time_t(int64_t(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970);
    struct tm local {};
    if (!localtime_r(&t, &local)) return fileTime;
    // The offset is the one in force at the converted time, not today's, so summer time follows
    // the date.
    const int64_t moved = int64_t(fileTime) + int64_t(local.tm_gmtoff) * int64_t(kTicksPerSecond);
    return moved < 0 ? 0 : uint64_t(moved);
}

uint64_t ToFileTime(const FileStamp& stamp) {
    const int64_t seconds = stamp.seconds + kSecondsFrom1601To1970;
    if (seconds < 0) return 0;
    return uint64_t(seconds) * kTicksPerSecond + uint64_t(stamp.nanoseconds) / 100u;
}

bool SetFileTimes(const std::string& path, const FileStamp& access, const FileStamp& write) {
    // utimensat takes the access time first, then the write time; with flags 0 it follows a
    // symbolic link.
    const timespec times[2] = {TimespecOf(access), TimespecOf(write)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

namespace {

void FillInfo(const struct stat& st, FileInfo* info) {
    // A null info makes the callers a plain test of existence.
    if (!info) return;
    info->isFolder = S_ISDIR(st.st_mode);
    info->isRegular = S_ISREG(st.st_mode);
    info->size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    info->permissions = uint32_t(st.st_mode & 07777);
    info->accessTime = StampOf(st.st_atim);
    info->writeTime = StampOf(st.st_mtim);
    info->device = uint64_t(st.st_dev);
    info->inode = uint64_t(st.st_ino);
    info->changeTime = StampOf(st.st_ctim);
}

}  // namespace

bool GetFileInfo(const std::string& path, FileInfo* info) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    FillInfo(st, info);
    return true;
}

bool GetLinkInfo(const std::string& path, FileInfo* info) {
    struct stat st;
    // Describes a symbolic link itself, so a dangling link succeeds here but fails in GetFileInfo.
    if (::lstat(path.c_str(), &st) != 0) return false;
    FillInfo(st, info);
    return true;
}

}  // namespace platform
