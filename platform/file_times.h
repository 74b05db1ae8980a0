// File times: the moments the file system keeps for a file, and the form save records
// and signatures store them in. Linux keeps no settable creation time, so only the
// access and modification times are read and written here.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A moment as the file system keeps it: seconds and nanoseconds since 1970-01-01 UTC.
struct FileStamp {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

// The stored form: 100 ns ticks since 1601-01-01 UTC; moments before 1601 give 0.
uint64_t ToFileTime(const FileStamp& stamp);

// The calendar fields of a moment, as a file's time is shown to the user.
struct CalendarTime {
    uint16_t year = 1601, month = 1, dayOfWeek = 1, day = 1;  // month 1-12, dayOfWeek 0 = Sunday
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};
// Calendar fields of a file time read as UTC (years past 30827 are not reached by a
// 64-bit file time).
CalendarTime FileTimeToCalendar(uint64_t fileTime);
// The file time of calendar fields read as UTC (dayOfWeek is ignored); 0 before 1601.
uint64_t CalendarToFileTime(const CalendarTime& calendar);
// A UTC file time moved by the local time zone's offset at that moment, so that its
// calendar fields read as the local clock did.
uint64_t FileTimeToLocalFileTime(uint64_t fileTime);

// Sets the access and modification times of a file (native path). False when the file
// cannot be reached or the times cannot be set.
bool SetFileTimes(const std::string& path, const FileStamp& access, const FileStamp& write);

}  // namespace platform
