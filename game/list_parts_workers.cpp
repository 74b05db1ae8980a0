/*
 * Runs queued closures on threads started on demand and shares indexed loops between those threads
 * and the caller. Post and ForEach both start threads and append to the queue under one mutex,
 * then wake sleepers; each thread loops in Run, taking a closure under the lock and calling it
 * outside. Only posted tasks count as pending, so the helpers of a ForEach do not show in Pending.
 */
#include "game/list_parts_workers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <utility>

AvgListWorkers::AvgListWorkers(int32_t threads, ThreadStarter starter)
    : m_limit(size_t(std::max(threads, 1))), m_starter(std::move(starter)) {}

AvgListWorkers::~AvgListWorkers() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        // Joined outside the lock, since a worker needs the mutex to wake up and see the stop
        // flag.
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

int32_t AvgListWorkers::DefaultThreads() {
    // hardware_concurrency may answer 0 when it cannot tell; the resulting -1 is raised to 1. Four
    // processors give 3 workers, and sixteen give 15, cut to 8.
    const int32_t processors = int32_t(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 1, 8);
}

bool AvgListWorkers::StartWorkers(size_t wanted, std::exception_ptr* refusal) {
    // Called with m_mutex held.
    wanted = std::min(wanted, m_limit);
    while (m_threads.size() < wanted) {
        try {
            std::function<void()> body = [this] { Run(); };
            m_threads.push_back(m_starter ? m_starter(std::move(body)) : std::thread(std::move(body)));
        } catch (const std::system_error&) {
            // Threads already started are kept, so the answer can be true while refusal holds an
            // exception.
            if (refusal) *refusal = std::current_exception();
            break;
        }
    }
    return !m_threads.empty();
}

bool AvgListWorkers::Post(Task task, std::exception_ptr* refusal) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One worker is enough here, so posting alone does not grow the pool past its first
        // thread; ForEach asks for more.
        if (m_stopping || !StartWorkers(1, refusal)) return false;
        // Counted before a worker can take the task, so Pending does not read 0 between the
        // posting and the task's return.
        ++m_pending;
        m_queue.push_back([this, task = std::move(task)] {
            task();
            --m_pending;
        });
    }
    m_wake.notify_one();
    return true;
}

void AvgListWorkers::ForEachOnce(size_t count, const std::function<void(size_t)>& body) {
    // Below this many calls the work stays on the calling thread.
    constexpr size_t kAloneBelow = 16;
    if (count < kAloneBelow) {
        for (size_t i = 0; i < count; ++i) body(i);
        return;
    }
    AvgListWorkers workers;
    workers.ForEach(count, body);
}

void AvgListWorkers::ForEach(size_t count, const std::function<void(size_t)>& body) {
    if (count == 0) return;
    // Every taker draws the next index until none is left; the caller takes too, so the
    // work ends even when the workers are busy with something else.
    struct Shared {
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
        std::mutex mutex;
        std::condition_variable finished;
    };
    // Shared ownership, because a helper may still sit in the queue when ForEach has returned, and
    // it then reads next once more.
    auto shared = std::make_shared<Shared>();
    const std::function<void(size_t)>* work = &body;
    const size_t total = count;
    auto take = [shared, work, total] {
        size_t ran = 0;
        for (size_t i = shared->next++; i < total; i = shared->next++) {
            (*work)(i);
            ++ran;
        }
        // Only the taker whose addition brings done to total wakes the caller. Taking the lock
        // keeps the notice from falling between the caller's test and its sleep.
        if (ran != 0 && shared->done.fetch_add(ran) + ran == total) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->finished.notify_all();
        }
    };
    size_t helpers = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The caller is itself a taker, so count - 1 helpers are enough; a count of 1 queues none.
        if (!m_stopping && StartWorkers(count - 1)) {
            helpers = std::min(m_threads.size(), count - 1);
            for (size_t i = 0; i < helpers; ++i) m_queue.push_back(take);
        }
    }
    for (size_t i = 0; i < helpers; ++i) m_wake.notify_one();
    take();
    // A helper that starts after the work is gone draws nothing; body stays alive until
    // every index has run, which is all the helpers can touch.
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done.load() == total; });
}

void AvgListWorkers::Run() {
    for (;;) {
        // Made anew in each round, so what a finished task captured is let go before the worker
        // sleeps again.
        Task task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}
