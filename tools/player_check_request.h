// What a check notes as it sends the player a termination request, on any thread: the
// threads of a lower priority than the main thread that the process has then, one a line,
// in low_priority_threads.txt, and the time the request goes (seconds since the epoch) in
// terminate.txt. A process ends only once all its threads have, and on a machine whose
// processors are all busy a thread of nice 19 gets 1.5 % of one beside each busy program
// of nice 0, one of SCHED_IDLE none: the end then waits seconds for it. The test of
// the end finds such a thread here, whatever the load of the machine it runs on.
#pragma once
#include <dirent.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace playercheck {

// The names of the process's threads of a lower priority than its main thread (a nice
// value above the main thread's, or SCHED_IDLE), each with its id and nice value.
inline std::string LowPriorityThreads() {
    std::string names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return "(the threads could not be listed)\n";
    errno = 0;
    const int mainNice = ::getpriority(PRIO_PROCESS, id_t(::getpid()));  // the main thread's
    while (const dirent* e = ::readdir(tasks)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0) continue;
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
        if (errno != 0) continue;  // ended meanwhile
        if (nice <= mainNice && ::sched_getscheduler(tid) != SCHED_IDLE) continue;
        std::string name;
        std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm"), name);
        names += name + " (" + std::to_string(tid) + ", nice " + std::to_string(nice) + ")\n";
    }
    ::closedir(tasks);
    return names;
}

inline void NoteTerminationRequest(const std::string& out) {
    if (FILE* f = std::fopen((out + "/low_priority_threads.txt").c_str(), "wb")) {
        const std::string names = LowPriorityThreads();
        std::fwrite(names.data(), 1, names.size(), f);
        std::fclose(f);
    }
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    if (FILE* f = std::fopen((out + "/terminate.txt").c_str(), "wb")) {
        std::fprintf(f, "%lld.%09ld\n", static_cast<long long>(t.tv_sec), t.tv_nsec);
        std::fclose(f);
    }
}

}  // namespace playercheck
