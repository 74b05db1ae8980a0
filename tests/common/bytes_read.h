// What this process has read so far, in bytes (the "rchar" figure of /proc/self/io: every
// byte a read call handed over, from the disk, the page cache or a file's holes alike).
// 0, and a test failure, where the figure is not told.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace qlibtest {

inline uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "/proc/self/io tells no rchar";
    return 0;
}

}  // namespace qlibtest
