// The lists' worker pool: every task runs once, in order on one worker; ForEach covers
// every index once and finishes without workers; the pool's end waits for a running task;
// Pending counts what was posted until it returns.
#include "game/list_parts_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

// Throws the error std::thread itself raises when the system has no thread to give, so a test gets
// a pool without workers and needn't exhaust the system.
AvgListWorkers::ThreadStarter Refusing() {
    return [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
}

// A gate the test opens; tasks wait at it.
struct Gate {
    // Guards both open and waiting; the one condition variable signals changes to either.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        // Tasks and the test wait on the same condition variable, so waking just one could wake
        // another task and leave WaitForWaiters asleep.
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void WaitForWaiters(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waiting >= count; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(ListWorkers, ForEachCoversEveryIndexOnceWithOrWithoutWorkers) {
    for (const int32_t threads : {1, 4}) {
        for (const bool refuse : {false, true}) {
            AvgListWorkers workers(threads, refuse ? Refusing() : AvgListWorkers::ThreadStarter());
            // Atomic because the callback may run on several threads at once; each counter starts
            // at zero.
            std::vector<std::atomic<int>> runs(1000);
            workers.ForEach(runs.size(), [&](size_t i) { ++runs[i]; });
            for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i << " threads " << threads;
            workers.ForEach(0, [](size_t) { FAIL() << "nothing to run"; });
        }
    }
}

TEST(ListWorkers, OneWorkerRunsTasksInTheOrderPosted) {
    AvgListWorkers workers(1);
    std::mutex mutex;
    std::vector<int> order;
    Gate done;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(workers.Post([&, i] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            }
            // The last task parks after recording its index, so the test can compare all 20
            // entries while Pending still counts this one.
            if (i == 19) done.Wait();
        }));
    done.WaitForWaiters(1);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(order, expected);
    }
    EXPECT_EQ(workers.Pending(), 1u);  // the last task has not returned
    done.Open();
    // Opening the gate only lets the task go on; the count drops some time after, so poll for up
    // to 5000 sleeps of 1 ms.
    for (int i = 0; i < 5000 && workers.Pending() != 0; ++i) platform::SleepMilliSeconds(1);
    EXPECT_EQ(workers.Pending(), 0u);
}

TEST(ListWorkers, PostFailsWhenNoThreadStartsAndTheEndWaitsForTheRunningTask) {
    {
        AvgListWorkers refused(2, Refusing());
        bool ran = false;
        std::exception_ptr refusal;
        EXPECT_FALSE(refused.Post([&] { ran = true; }, &refusal));
        EXPECT_FALSE(ran);
        EXPECT_TRUE(refusal);  // the starter's error, for the caller's report
        EXPECT_EQ(refused.Pending(), 0u);
    }
    // The counter and gate are declared outside the pool's block so that they outlive the task
    // using them.
    std::atomic<int> ran{0};
    Gate gate;
    std::thread opener;
    {
        AvgListWorkers workers(1);
        ASSERT_TRUE(workers.Post([&] {
            gate.Wait();
            ++ran;
        }));
        // Ensures the task is already running, not merely queued, when the pool is destroyed.
        gate.WaitForWaiters(1);
        // Opened from another thread because this one goes on into the pool's destructor, which
        // waits for the task held at the gate.
        opener = std::thread([&] { gate.Open(); });
    }
    opener.join();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
