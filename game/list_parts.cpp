/*
 * Hands a list item's heavy preparation to a worker pool and makes sure that work is over before
 * the item is unprepared or goes away. RealizeStart posts a closure that shares a ticket with the
 * item; the ticket's phase settles whether the worker or JoinRealize gets there first, while the
 * atomic state tells the list how far the item has come. Unrealize joins before it releases
 * content, because both steps would otherwise work on the same content at once. Items also report
 * to a callback and enter a shared record when turned on.
 */
#include "game/list_parts.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/diagnostics.h"
#include "game/list_parts_workers.h"

// Owned from both sides: the item may drop its pointer while the closure is still queued, and the
// closure may be destroyed with its pool while the item still holds the ticket. The phase is read
// and written only under the mutex.
struct AvgListParts::RealizeTicket {
    enum Phase { Queued, Begun, Ended, CalledOff };
    std::mutex mutex;
    std::condition_variable ended;
    Phase phase = Queued;
};

AvgListParts::AvgListParts(AvgUICallback callback) : m_callback(std::move(callback)) {}

AvgListParts::~AvgListParts() { JoinRealize(); }

void AvgListParts::OnFinalRelease() {
    JoinRealize();
    AVGPtButton::OnFinalRelease();
}

void AvgListParts::JoinRealize() {
    // Taking the ticket out first makes a second call return at once and lets CanRealize answer
    // true again when the state is idle.
    const std::shared_ptr<RealizeTicket> ticket = std::move(m_ticket);
    if (!ticket) return;
    std::unique_lock<std::mutex> lock(ticket->mutex);
    if (ticket->phase == RealizeTicket::Queued) {
        // Not begun (or dropped with its pool): it will not touch this item.
        ticket->phase = RealizeTicket::CalledOff;
        m_realizeState.store(RealizeState::Idle);
        return;
    }
    // The phase is tested before sleeping, so a realize that ended earlier does not block here.
    ticket->ended.wait(lock, [&] { return ticket->phase == RealizeTicket::Ended; });
}

void AvgListParts::RequestSize() {
    if (HasSize()) return;
    PrepareSize();
    m_sized = true;
}

void AvgListParts::Unrealize() {
    JoinRealize();
    ReleaseContent();
    // With the request flag cleared below, this alone keeps HasSize true, so RequestSize does not
    // prepare the item again.
    m_sized = true;
    m_realizeRequested = false;
    if (m_realizeState.load() != RealizeState::Failed) m_realizeState.store(RealizeState::Idle);
}

void AvgListOnRecord::Add(AvgListParts* item) {
    for (const ref_ptr<AvgListParts>& held : items)
        if (held.Get() == item) return;
    items.emplace_back(item);
}

void AvgListParts::SetOnRecord(const std::shared_ptr<AvgListOnRecord>& record) {
    m_onRecord = record;
    if (record && IsOn()) record->Add(this);
}

void AvgListParts::OnChange() {
    AVGPtButton::OnChange();
    // Turning an item off leaves its entry in the record, which may therefore hold items that are
    // no longer on.
    if (!IsOn()) return;
    if (const std::shared_ptr<AvgListOnRecord> record = m_onRecord.lock()) record->Add(this);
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

bool AvgListParts::CanRealize() { return m_realizeState.load() == RealizeState::Idle && !m_ticket; }

bool AvgListParts::RealizeStart(AvgListWorkers& workers) {
    // One realize at a time on the pool: the next item is chosen when the last is
    // through, so that realizes run in the order started and never pile up.
    if (!CanRealize() || workers.Pending() != 0) return false;
    // Running from here on, so that the item is not offered again before the work runs.
    m_realizeState.store(RealizeState::Running);
    auto ticket = std::make_shared<RealizeTicket>();
    auto body = [this, ticket] {
        {
            std::lock_guard<std::mutex> lock(ticket->mutex);
            if (ticket->phase == RealizeTicket::CalledOff) return;
            ticket->phase = RealizeTicket::Begun;
        }
        t_RealizeStart();
        std::lock_guard<std::mutex> lock(ticket->mutex);
        ticket->phase = RealizeTicket::Ended;
        ticket->ended.notify_all();
    };
    std::exception_ptr refusal;
    if (workers.Post(std::move(body), &refusal)) {
        // The closure may already have ended by now; JoinRealize then finds Ended in the ticket
        // and returns without waiting.
        m_ticket = std::move(ticket);
        return true;
    }
    // Reported once: the item is not offered again, so a lasting failure does not bring
    // up a box every frame.
    m_realizeState.store(RealizeState::Failed);
    try {
        if (refusal) std::rethrow_exception(refusal);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no worker");
    } catch (const std::system_error& e) {
        QLibErrorChannel().Printf("例外発生：AvgListParts::t_RealizeStart\n%s\n%s", e.what(),
                                  e.code().message().c_str());
    }
    return true;
}

// No exception leaves this method, so the closure in RealizeStart goes on to mark the ticket
// Ended, which JoinRealize waits for. A RealizeContent that throws is logged and still ends in
// Done, so CanRealize stays false until the state is set back to Idle.
void AvgListParts::t_RealizeStart() {
    m_realizeState.store(RealizeState::Running);
    try {
        RealizeContent();
    } catch (const std::exception& e) {
        QLibSystemLog().Printf("一覧の項目を用意できませんでした: %s", e.what());
    } catch (...) {
        QLibSystemLog().Printf("一覧の項目を用意できませんでした。");
    }
    m_realizeState.store(RealizeState::Done);
}
