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

// Sets the access and modification times of a file (native path). False when the file
// cannot be reached or the times cannot be set.
bool SetFileTimes(const std::string& path, const FileStamp& access, const FileStamp& write);

}  // namespace platform
