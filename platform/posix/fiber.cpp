#include "platform/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define QLIB_FIBER_ASAN 1
#endif
// The thread sanitizer follows each fiber as a thread of its own, told of every switch.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define QLIB_FIBER_TSAN 1
#endif

namespace platform {

struct Fiber {
    ucontext_t context;
    void* mapping = nullptr;  // stack with its guard page (null for the main fiber)
    size_t mappingSize = 0;
    const void* stackBottom = nullptr;  // lowest usable address
    size_t stackSize = 0;
    FiberEntry entry = nullptr;
    void* argument = nullptr;
#if QLIB_FIBER_TSAN
    void* tsanFiber = nullptr;  // the sanitizer's record of this fiber
#endif
};

namespace {

thread_local Fiber* t_main = nullptr;
thread_local Fiber* t_current = nullptr;
#if QLIB_FIBER_ASAN
thread_local Fiber* t_switchingFrom = nullptr;  // whose bounds the next finish reports
#endif

constexpr size_t kMinimumStack = 64 * 1024;
#if QLIB_FIBER_ASAN || QLIB_FIBER_TSAN
constexpr size_t kSanitizerMinimum = 256 * 1024;  // instrumented frames are larger
#endif

size_t PageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

#if QLIB_FIBER_ASAN
// Called first thing on the fiber that a switch arrived at.
void FinishSwitch(void* fakeStack) {
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
    // The fiber we came from: learn its bounds (needed for the main fiber's stack).
    if (t_switchingFrom && !t_switchingFrom->mapping) {
        t_switchingFrom->stackBottom = bottom;
        t_switchingFrom->stackSize = size;
    }
}
#endif

void Trampoline(unsigned int high, unsigned int low) {
    auto* self = reinterpret_cast<Fiber*>((uintptr_t(high) << 32) | uintptr_t(low));
#if QLIB_FIBER_ASAN
    FinishSwitch(nullptr);
#endif
    self->entry(self->argument);
    std::abort();  // an entry must switch away for good, never return
}

}  // namespace

Fiber* MainFiber() {
    if (!t_main) {
        t_main = new Fiber;  // freed with the thread? kept: one small record per thread
#if QLIB_FIBER_TSAN
        t_main->tsanFiber = __tsan_get_current_fiber();
#endif
        if (!t_current) t_current = t_main;
    }
    return t_main;
}

Fiber* CurrentFiber() {
    if (!t_current) t_current = MainFiber();
    return t_current;
}

Fiber* CreateFiber(size_t stackSize, FiberEntry entry, void* argument) {
    MainFiber();
    const size_t page = PageSize();
    size_t size = stackSize < kMinimumStack ? kMinimumStack : stackSize;
#if QLIB_FIBER_ASAN || QLIB_FIBER_TSAN
    if (size < kSanitizerMinimum) size = kSanitizerMinimum;
#endif
    size = (size + page - 1) / page * page;
    const size_t total = size + page;
    void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    if (mprotect(mapping, page, PROT_NONE) != 0) {  // guard page below the stack
        munmap(mapping, total);
        return nullptr;
    }
    auto* fiber = new Fiber;
    fiber->mapping = mapping;
    fiber->mappingSize = total;
    fiber->stackBottom = static_cast<char*>(mapping) + page;
    fiber->stackSize = size;
    fiber->entry = entry;
    fiber->argument = argument;
    if (getcontext(&fiber->context) != 0) {
        munmap(mapping, total);
        delete fiber;
        return nullptr;
    }
    fiber->context.uc_stack.ss_sp = const_cast<void*>(fiber->stackBottom);
    fiber->context.uc_stack.ss_size = size;
    fiber->context.uc_link = nullptr;
    const uintptr_t p = reinterpret_cast<uintptr_t>(fiber);
    makecontext(&fiber->context, reinterpret_cast<void (*)()>(&Trampoline), 2, unsigned(p >> 32),
                unsigned(p & 0xFFFFFFFFu));
#if QLIB_FIBER_TSAN
    fiber->tsanFiber = __tsan_create_fiber(0);
#endif
    return fiber;
}

void DeleteFiber(Fiber* fiber) {
    if (!fiber || fiber == t_main || fiber == t_current) return;
#if QLIB_FIBER_TSAN
    __tsan_destroy_fiber(fiber->tsanFiber);
#endif
    munmap(fiber->mapping, fiber->mappingSize);
    delete fiber;
}

size_t FiberStackSize(const Fiber* fiber) { return fiber && fiber->mapping ? fiber->stackSize : 0; }

void SwitchToFiber(Fiber* to, bool exiting) {
    Fiber* from = CurrentFiber();
    if (!to || to == from) return;
    t_current = to;
#if QLIB_FIBER_ASAN
    void* fakeStack = nullptr;
    t_switchingFrom = from;
    __sanitizer_start_switch_fiber(exiting ? nullptr : &fakeStack, to->stackBottom, to->stackSize);
    swapcontext(&from->context, &to->context);
    FinishSwitch(fakeStack);
#else
    (void)exiting;
#if QLIB_FIBER_TSAN
    __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
    swapcontext(&from->context, &to->context);
#endif
}

}  // namespace platform
