// Fibers: execution contexts with stacks of their own that one thread switches between
// explicitly (ucontext underneath). Nothing here is shared between threads: every
// thread has its own main fiber and may switch only among fibers it created.
//
// Stacks: the requested size is the minimum; it is rounded up to whole pages and to at
// least 64 KiB (more under AddressSanitizer), with an inaccessible guard page below the
// stack so that an overflow faults instead of corrupting memory.
#pragma once
#include <cstddef>

namespace platform {

struct Fiber;

// Body of a fiber. It must not return and must not let an exception escape: it ends by
// switching to another fiber with SwitchToFiber(other, /*exiting=*/true).
using FiberEntry = void (*)(void* argument);

// The fiber of the calling thread's original stack (made on first use).
Fiber* MainFiber();
// The fiber running now on this thread.
Fiber* CurrentFiber();

// Creates a fiber that starts running entry(argument) on its first switch.
// Returns null when the stack cannot be made.
Fiber* CreateFiber(size_t stackSize, FiberEntry entry, void* argument);
// Frees a fiber that is not running. Deleting the main fiber does nothing.
void DeleteFiber(Fiber* fiber);
// Usable stack size of a fiber (after rounding), 0 for the main fiber.
size_t FiberStackSize(const Fiber* fiber);

// Saves the current fiber and continues the given one. Returns when some fiber switches
// back. exiting: the current fiber will never be resumed (its last switch).
void SwitchToFiber(Fiber* to, bool exiting = false);

}  // namespace platform
