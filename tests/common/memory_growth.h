// How much memory a piece of work takes: it runs in a child process (fork), whose
// peak address space (VmPeak) and peak resident memory (VmHWM) start where the
// parent stood; what they rose to by the end is reported back. An allocation the
// work asks for counts in the address space even when it never touches the pages.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace qlibtest {

struct MemoryGrowth {
    bool measured = false;  // false: see failure
    std::string failure;
    bool result = false;  // what the work returned
    int64_t addressKiB = 0;
    int64_t residentKiB = 0;
};

namespace memory_growth_detail {

// A "Name:   123 kB" line of /proc/self/status, or -1.
inline int64_t StatusKiB(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::stoll(line.substr(n + 1));
    return -1;
}

}  // namespace memory_growth_detail

inline MemoryGrowth MeasureMemoryGrowth(const std::function<bool()>& work) {
    using memory_growth_detail::StatusKiB;
    MemoryGrowth g;
    int fds[2];
    if (pipe(fds) != 0) {
        g.failure = "no pipe";
        return g;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        g.failure = "cannot fork";
        close(fds[0]);
        close(fds[1]);
        return g;
    }
    if (pid == 0) {
        close(fds[0]);
        const int64_t address0 = StatusKiB("VmSize"), resident0 = StatusKiB("VmRSS");
        const bool result = work();
        const int64_t address1 = StatusKiB("VmPeak"), resident1 = StatusKiB("VmHWM");
        char text[96];
        const int n =
            std::snprintf(text, sizeof text, "%d %lld %lld", result ? 1 : 0,
                          static_cast<long long>(address1 - address0), static_cast<long long>(resident1 - resident0));
        const bool known = address0 >= 0 && resident0 >= 0 && address1 >= 0 && resident1 >= 0;
        if (known && write(fds[1], text, size_t(n)) != n) _exit(3);
        _exit(known ? 0 : 2);
    }
    close(fds[1]);
    std::string text;
    char buffer[96];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        g.failure = "the child process died of signal " + std::to_string(WTERMSIG(status));
        return g;
    }
    long long address = 0, resident = 0;
    int result = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%d %lld %lld", &result, &address, &resident) != 3) {
        g.failure = "the child process could not read its memory figures (/proc/self/status)";
        return g;
    }
    g.measured = true;
    g.result = result != 0;
    g.addressKiB = address;
    g.residentKiB = resident;
    return g;
}

}  // namespace qlibtest
