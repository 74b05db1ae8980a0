/*
 * Checks switching between the main fiber and a created one, and the stack the created one gets. A
 * PingPong in the test's frame carries the fiber to return to and a trace; the bodies append to
 * the trace and switch back, so its contents show the order in which control moved. It must
 * outlive the fiber's last run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/fiber.h"

namespace {

struct PingPong {
    platform::Fiber* back;
    std::vector<int>* trace;
    int steps;
};

void Body(void* arg) {
    auto* p = static_cast<PingPong*>(arg);
    for (int i = 0; i < p->steps; ++i) {
        p->trace->push_back(i);
        platform::SwitchToFiber(p->back);
    }
    p->trace->push_back(-1);
    platform::SwitchToFiber(p->back, true);
}

// Deep recursion that needs well over the minimum stack.
__attribute__((noinline)) int Deep(int n) {
    volatile char pad[1024];
    pad[n % 1024] = 1;
    if (n == 0) return 0;
    // Each level above zero adds its 1, so Deep(400) returns 400, the value the test expects.
    int r = Deep(n - 1);
    return r + pad[n % 1024];  // the frame is still needed after the call
}

void DeepBody(void* arg) {
    auto* p = static_cast<PingPong*>(arg);
    p->trace->push_back(Deep(p->steps));
    platform::SwitchToFiber(p->back, true);
}

}  // namespace

TEST(Fiber, SwitchesBackAndForth) {
    std::vector<int> trace;
    PingPong p{platform::CurrentFiber(), &trace, 3};
    EXPECT_EQ(platform::CurrentFiber(), platform::MainFiber());
    platform::Fiber* f = platform::CreateFiber(32768, &Body, &p);
    ASSERT_NE(f, nullptr);
    EXPECT_GE(platform::FiberStackSize(f), 64u * 1024);  // small requests are rounded up
    // Three steps take four switches: the first three trace 0, 1 and 2, the last traces -1 and
    // leaves the body.
    for (int i = 0; i < 4; ++i) {
        platform::SwitchToFiber(f);
        EXPECT_EQ(platform::CurrentFiber(), platform::MainFiber());
    }
    platform::DeleteFiber(f);
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 2, -1}));
}

TEST(Fiber, LargeStacksAreKept) {
    std::vector<int> trace;
    PingPong p{platform::CurrentFiber(), &trace, 400};  // ~400 KiB of frames
    platform::Fiber* f = platform::CreateFiber(1024 * 1024, &DeepBody, &p);
    ASSERT_NE(f, nullptr);
    EXPECT_GE(platform::FiberStackSize(f), 1024u * 1024);
    platform::SwitchToFiber(f);
    platform::DeleteFiber(f);
    EXPECT_EQ(trace, (std::vector<int>{400}));
}

TEST(FiberDeathTest, OverflowHitsTheGuardPage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto overflow = [] {
        std::vector<int> trace;
        // 100000 frames of over 1 KiB need about 100 MB, far beyond the 64 KiB requested.
        PingPong p{platform::CurrentFiber(), &trace, 100000};
        platform::Fiber* f = platform::CreateFiber(64 * 1024, &DeepBody, &p);
        platform::SwitchToFiber(f);
    };
    EXPECT_DEATH(overflow(), "");
}
