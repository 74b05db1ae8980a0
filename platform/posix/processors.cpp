/*
 * Counts the processors the calling thread may run on, falling back to the hardware count, then to
 * 1.
 */
#include "platform/processors.h"

#include <sched.h>

#include <thread>

namespace platform {

int32_t ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int32_t(n) : 1;
}

}  // namespace platform
