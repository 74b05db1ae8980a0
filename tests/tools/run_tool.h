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

inline ToolRun RunCommand(const std::string& command) {
    ToolRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
