// The job tree: the task-tree node from which sprites, managers and scene objects
// derive. A job has a parent, children ordered by a signed priority (equal priorities
// keep the order of insertion; the order is both update order and drawing order), a
// flags word for the derived classes, a resident flag and an optional micro-thread.
//
// Changes to a job's children are recorded as child events and applied when the job is
// processed, so the tree may be changed from inside its own hooks. A tree is live when
// its top is a root job, which answers GetRoot with itself and processes every job once
// per frame; a job outside a live tree applies a new child at once.
//
// Ownership: the parent holds one counted reference per child. A non-resident child
// stays only while something else holds it too: once the parent's entry is its only
// reference, the parent's next Process removes it. Jobs are heap objects held through
// ref_ptr (the tree counts references and releases them). Main thread only, except
// that a reference may be let go on any thread.
//
// A job is left with the parent's reference alone only by a Release (residency, once
// set, stays), so Release notes every non-resident job it leaves with one reference,
// and a job looks for such children only when one was noted since its last look or
// when a child was put in since.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/callback.h"
#include "core/micro_thread.h"
#include "core/object.h"
#include "core/ref_ptr.h"

class QLibJob;

// Opaque enumeration handle (Begin.../Next.../End...).
struct QLibJobEnum;

using QLibJobVisitor = IQCallbackProc_v1<QLibJob*>;

class QLibJob : public QLibUnknown<IUnknown> {
public:
    // Child-event codes (QLibJob::ChildEvent).
    enum : int32_t {
        kChildAdd = 1,         // queue an addition
        kChildRemove = 2,      // close: cancel a queued addition, else queue a removal
        kChildMoveIn = 3,      // move in, receiver not live: queue an addition
        kChildMoveOut = 4,     // move out, old parent: cancel a queued addition, else queue a removal
        kChildMoveInNow = 5,   // move in, receiver live: insert now (the reference moves with it)
        kChildMoveOutNow = 6,  // move out, old parent, receiver live: erase now (reference kept)
    };
    // Flag bits set by the sprite classes; with both set, a leaving job releases its draw area.
    static constexpr uint32_t kDrawAreaFlags = 0x3;

    QLibJob() = default;
    ~QLibJob() override;
    QLibJob(const QLibJob&) = delete;
    QLibJob& operator=(const QLibJob&) = delete;

    // Notes a job left with one reference while not resident (see above), then as
    // QLibUnknown; final, since the look counts on every job's release passing here.
    // The count goes first, with release order: a pass that reads the new note
    // (acquire) then sees the job's one reference. Residency is read before the count
    // goes down: once it is down, the holder of the other reference (the parent, on the
    // main thread) may let go of it and delete the job, so a release on another thread
    // touches no member after its decrement. Residency set between the read and the
    // decrement only costs a needless look. The last release runs OnFinalRelease before
    // the delete.
    uint32_t Release() final {
        const bool resident = m_resident.load(std::memory_order_relaxed);
        const uint32_t n = m_refCount.Decrement();
        if (n == 1 && !resident) s_leftAlone.fetch_add(1, std::memory_order_release);
        if (n == 0) {
            OnFinalRelease();
            delete this;
        }
        return n;
    }

    virtual QLibJob* GetRoot();
    virtual QLibJob* GetParent();
    virtual int32_t GetPriority();
    // Attaches the child under the priority, or moves it (another parent or another
    // priority). The caller keeps its own reference; the tree takes one of its own.
    virtual HRESULT AddChild(QLibJob* child, int32_t priority);
    // Asks the parent to remove this job (applied when the parent is processed).
    virtual HRESULT Close();
    virtual bool IsAttached();
    virtual uint32_t GetFlags();
    virtual HRESULT SetFlags(uint32_t flags);
    // Residency is for good: nothing clears it, and IsResident answers the flag (the
    // look for lone children relies on both).
    virtual void SetResident();
    virtual bool IsResident();

    // Enumeration of the children; the children must not change between Begin and End.
    virtual QLibJobEnum* BeginEnum();
    virtual QLibJob* NextEnum(QLibJobEnum* handle);
    virtual HRESULT EndEnum(QLibJobEnum* handle);
    virtual QLibJobEnum* BeginReverseEnum();
    virtual QLibJob* NextReverseEnum(QLibJobEnum* handle);
    virtual HRESULT EndReverseEnum(QLibJobEnum* handle);

    // Hooks.
    virtual void OnStart() {}  // the job has joined a live tree
    virtual void Update();     // once per frame while live; runs the micro-thread
    virtual void OnEnd();      // the job leaves a live tree; stops the micro-thread
    virtual void MicroThreadMain() {}

    virtual HRESULT ChildEvent(int32_t code, QLibJob* child, int32_t priority);
    // Update (when live), then apply the pending child changes. Returns 0.
    virtual HRESULT Process();
    virtual HRESULT SetParent(QLibJob* parent, int32_t priority);
    virtual void SetRoot(QLibJob* root);
    virtual void ClearRoot();
    // Pre-order walk of job's subtree; reverse post-order walk (last-drawn leaves first).
    // Both recurse through the walker's own slot.
    virtual void Walk(QLibJob* job, QLibJobVisitor* visitor);
    virtual void WalkReverse(QLibJob* job, QLibJobVisitor* visitor);

    // Hook of the sprite classes: a sprite that leaves (reset = true) or moves out of
    // (reset = false) a live tree adds its area to the dirty rectangles. Empty here.
    virtual void ReleaseDrawArea(bool reset) { (void)reset; }
    // Hook of the root job: a job of its tree is leaving it (ending, or moved to a
    // parent outside the live tree), so the root lets go of it as focus, capture or
    // focus limit. Empty here.
    virtual void OnJobLeaving(QLibJob* job) { (void)job; }

    // Gives the job a micro-thread that runs MicroThreadMain. The body is stopped when the
    // job leaves the live tree (OnEnd); a job that may be destroyed with a halted body
    // (it moved out of the tree, which runs no OnEnd) should stop it in its own
    // destructor, since the base destructor unwinds the body after the derived parts
    // are gone. Returns 0, or the generic
    // failure code when called from the job's own running micro-thread.
    HRESULT StartMicroThread(uint32_t stackSize);
    QLibMicroThread* GetMicroThread() const { return m_microThread.Get(); }
    // Called from inside the job's micro-thread body: gives the frame back until the
    // job's next Update. Outside a micro-thread this is fatal.
    void _halt();

    // The visitors that Process runs over subtrees (bound to the processing job).
    void EnterVisitor(QLibJob* job);
    void MoveInVisitor(QLibJob* job);
    void LeaveVisitor(QLibJob* job);
    void MoveOutVisitor(QLibJob* job);

protected:
    // Called by the last Release, on its thread, just before the job is deleted: the whole
    // object is still there (none of its destructors has begun). A job whose work on
    // another thread calls its virtual functions or reads its members ends that work here,
    // since a destructor of a base class would be too late (the derived parts, and the
    // virtual functions' dispatch to them, are gone by then). It must not take a
    // reference to the job. Nothing in the base.
    virtual void OnFinalRelease() {}

public:
    // Number of children in the children map (not counting queued additions).
    size_t GetChildCount() const { return m_children.size(); }
    // Appends the children in walk order (ascending priority) to out, without
    // references; for walks that keep their own buffer from frame to frame. The order
    // is kept in a plain array between changes of the children.
    void AppendChildren(std::vector<QLibJob*>* out) const {
        if (m_orderStale) RebuildOrder();
        out->insert(out->end(), m_order.begin(), m_order.end());
    }

private:
    struct EventRecord {
        int32_t code;
        int32_t priority;
        ref_ptr<QLibJob> child;
    };
    using ChildMap = std::multimap<int32_t, QLibJob*>;

    bool CancelQueuedAddition(QLibJob* child);
    bool HasQueuedAddition(QLibJob* child) const;
    bool IsAncestorOrSelf(QLibJob* job);
    // A child put in may already be held by this job alone: the next pass looks.
    void InsertChild(int32_t priority, QLibJob* child) {
        m_children.emplace(priority, child);
        m_orderStale = true;
        m_lookedAt = kLookDue;
    }
    void EraseChild(ChildMap::iterator it) {
        m_children.erase(it);
        m_orderStale = true;
    }
    void RebuildOrder() const;
    bool RunPass();

    // Count of the non-resident jobs left with one reference, over the process; a
    // job's m_lookedAt is its value when the job last looked at all its children.
    static std::atomic<uint64_t> s_leftAlone;
    static constexpr uint64_t kLookDue = ~uint64_t(0);

    ChildMap m_children;
    std::vector<EventRecord> m_additions;
    std::unordered_map<QLibJob*, EventRecord> m_removals;
    QLibJob* m_parent = nullptr;
    QLibJob* m_root = nullptr;
    int32_t m_priority = 0;
    std::atomic<bool> m_resident{false};  // read by Release, which may run on any thread
    uint32_t m_flags = 0;
    uint64_t m_lookedAt = kLookDue;
    mutable std::vector<QLibJob*> m_order;  // the children in walk order, for AppendChildren
    mutable bool m_orderStale = false;
    ref_ptr<QLibMicroThread> m_microThread;
};
