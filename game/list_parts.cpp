#include "game/list_parts.h"

#include <system_error>
#include <utility>

#include "core/diagnostics.h"

namespace {

// Workers started and not yet through their work, in the whole process.
std::atomic<int32_t> g_pendingWorkers{0};

AvgListParts::ThreadStarter& Starter() {
    static AvgListParts::ThreadStarter starter;
    return starter;
}

}  // namespace

AvgListParts::AvgListParts(AvgUICallback callback) : m_callback(std::move(callback)) {}

AvgListParts::~AvgListParts() { JoinRealize(); }

std::mutex& AvgListParts::RealizeMutex() {
    static std::mutex mutex;
    return mutex;
}

void AvgListParts::SetThreadStarter(ThreadStarter starter) { Starter() = std::move(starter); }

void AvgListParts::JoinRealize() {
    JoinWorker();
    // A worker that ended leaves the mutex free; taking it once makes sure no realize of
    // this item is still on its way out.
    std::lock_guard<std::mutex> lock(RealizeMutex());
}

void AvgListParts::Notify(const AvgUICallbackStatus& status) {
    if (!m_callback) return;
    if (status.index == -1 && m_listIndex != -1) {
        AvgUICallbackStatus copy = status;
        copy.index = m_listIndex;
        m_callback(copy);
    } else {
        m_callback(status);
    }
}

void AvgListParts::NotifyEvent(const char* name, int32_t value) {
    AvgUICallbackStatus status;
    status.name = name ? name : "";
    status.values.push_back(value);
    status.index = m_listIndex;
    Notify(status);
}

bool AvgListParts::IsRealizeBusy() {
    std::mutex& mutex = RealizeMutex();
    if (!mutex.try_lock()) return true;
    mutex.unlock();
    return false;
}

bool AvgListParts::CanRealize() {
    // A worker started on an earlier frame may not have taken the mutex yet: wait for it
    // too, so that workers run in the order they were started and never pile up.
    return m_realizeState.load() == RealizeState::Idle && !m_worker.joinable() && g_pendingWorkers.load() == 0 &&
           !IsRealizeBusy();
}

bool AvgListParts::RealizeStart() {
    if (!CanRealize()) return false;
    // Running from here on, so that the item is not offered again before the worker runs.
    m_realizeState.store(RealizeState::Running);
    ++g_pendingWorkers;
    try {
        std::function<void()> body = [this] { t_RealizeStart(); };
        m_worker = Starter() ? Starter()(std::move(body)) : std::thread(std::move(body));
    } catch (const std::system_error& e) {
        // Reported once: the item is not offered again, so a lasting failure does not
        // bring up a box every frame.
        --g_pendingWorkers;
        m_realizeState.store(RealizeState::Failed);
        QLibErrorChannel().Printf("例外発生：AvgListParts::t_RealizeStart\n%s\n%s", e.what(),
                                  e.code().message().c_str());
    }
    return true;
}

void AvgListParts::t_RealizeStart() {
    m_realizeState.store(RealizeState::Running);
    {
        std::lock_guard<std::mutex> lock(RealizeMutex());
        try {
            RealizeContent();
        } catch (const std::exception& e) {
            QLibSystemLog().Printf("AvgListParts::RealizeContent: %s", e.what());
        } catch (...) {
            QLibSystemLog().Printf("AvgListParts::RealizeContent: unknown error");
        }
        m_realizeState.store(RealizeState::Done);
    }
    --g_pendingWorkers;
}
