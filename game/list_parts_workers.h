// A small pool of worker threads with one queue, for the work the game's lists do off
// the main thread (reading records, decoding thumbnails). Its owner makes it, hands it to
// whatever posts work, and destroys it: the destructor drops what is still queued and
// joins the threads, so a task never runs after its pool has gone.
//
// Threads start on the first Post or ForEach, up to the count given at construction.
// How a thread is started can be given too (a starter that throws std::system_error, as
// std::thread does when the system refuses one, makes Post answer false).
//
// The list items realize through their list's pool (AvgListParts::RealizeStart): one at
// a time, posted only while Pending() is 0.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class AvgListWorkers {
public:
    using Task = std::function<void()>;
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // threads: at most this many workers (at least one); starter: null for std::thread.
    explicit AvgListWorkers(int32_t threads = DefaultThreads(), ThreadStarter starter = {});
    ~AvgListWorkers();
    AvgListWorkers(const AvgListWorkers&) = delete;
    AvgListWorkers& operator=(const AvgListWorkers&) = delete;

    // Queues a task for the next free worker (first in, first out). False, with nothing
    // queued, when there is no worker and none could be started; refusal (when given)
    // then receives the starter's exception.
    bool Post(Task task, std::exception_ptr* refusal = nullptr);
    // The posted tasks that have not yet returned (queued or running); tasks dropped by
    // the pool's end are not counted down.
    size_t Pending() const { return m_pending.load(); }
    // Calls body(i) for every i below count, on the workers and on the calling thread,
    // and returns once every call has returned. Runs everything on the calling thread when
    // no worker can be started. body must not throw.
    void ForEach(size_t count, const std::function<void(size_t)>& body);

    // The processor count less one for the main thread, between 1 and 8.
    static int32_t DefaultThreads();
    // ForEach on a pool of its own, made for the call, for the work of one look at many
    // files; a few calls run on the calling thread alone (threads would cost more).
    static void ForEachOnce(size_t count, const std::function<void(size_t)>& body);

private:
    // Starts workers until there are wanted (or the limit); false when there is none,
    // with the last start's exception in refusal when given.
    bool StartWorkers(size_t wanted, std::exception_ptr* refusal = nullptr);
    void Run();

    const size_t m_limit;
    ThreadStarter m_starter;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::atomic<size_t> m_pending{0};
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
