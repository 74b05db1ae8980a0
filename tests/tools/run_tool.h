// Runs a shell command line for the tool tests and captures its exit status and
// everything it printed.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
    int status = -1;  // -1: could not start, or did not exit normally
    std::string out;
};

// In a sanitizer build the tools' leak checker leaves the system libraries' own leaks
// alone, as the test programs' does (other builds ignore the variable).
inline ToolRun RunCommand(const std::string& command) {
    ToolRun r;
    const std::string withSuppressions = "export LSAN_OPTIONS=suppressions=" QLIB_TEST_DATA "/lsan.supp; " + command;
    FILE* p = popen(withSuppressions.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
