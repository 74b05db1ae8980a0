#include "core/job.h"

#include "core/diagnostics.h"

namespace {

using ChildMap = std::multimap<int32_t, QLibJob*>;
using Visitor = QLibClassCallBackProc_mv1<QLibJob, QLibJob*>;

// Holds a counted copy of a job's children while a walk visits them, so that hooks
// that change the tree cannot pull an entry from under the walk. Small child lists
// stay on the stack.
class ChildSnapshot {
public:
    template <class It>
    ChildSnapshot(It first, It last, size_t count) {
        m_items = count <= kInline ? m_inline : (m_heap.resize(count), m_heap.data());
        for (; first != last; ++first) {
            first->second->AddRef();
            m_items[m_count++] = first->second;
        }
    }
    ~ChildSnapshot() {
        for (size_t i = 0; i < m_count; ++i) m_items[i]->Release();
    }
    ChildSnapshot(const ChildSnapshot&) = delete;
    ChildSnapshot& operator=(const ChildSnapshot&) = delete;
    size_t size() const { return m_count; }
    QLibJob* operator[](size_t i) const { return m_items[i]; }

private:
    static constexpr size_t kInline = 16;
    QLibJob* m_inline[kInline];
    std::vector<QLibJob*> m_heap;
    QLibJob** m_items;
    size_t m_count = 0;
};

const char kBadHandle[] = "QLibJob::列挙ハンドルが異常です";

}  // namespace

struct QLibJobEnum {
    bool reverse;
    ChildMap::iterator forward;
    ChildMap::iterator forwardEnd;
    ChildMap::reverse_iterator backward;
    ChildMap::reverse_iterator backwardEnd;
};

// ---- lifetime

QLibJob::~QLibJob() {
    // Stop the body first: it runs the job's own code.
    m_microThread = nullptr;
    // The children this job lets go keep no link to it or to its root: a job outside
    // the tree must not reach a destroyed parent.
    auto clearRoots = [](QLibJob* top) {
        std::vector<QLibJob*> stack{top};
        while (!stack.empty()) {
            QLibJob* j = stack.back();
            stack.pop_back();
            j->ClearRoot();
            for (auto& e : j->m_children) stack.push_back(e.second);
        }
    };
    auto letGo = [&](QLibJob* child) {
        if (child->GetParent() == this) child->SetParent(nullptr, 0);
        if (child->GetRoot() && child->GetRoot() != child) clearRoots(child);
    };
    ChildMap children;
    children.swap(m_children);
    m_order.clear();
    for (auto& e : children) {
        letGo(e.second);
        e.second->Release();
    }
    std::vector<EventRecord> additions;
    additions.swap(m_additions);
    for (auto& rec : additions)
        if (rec.child) letGo(rec.child.Get());
    additions.clear();
    m_removals.clear();
}

std::atomic<uint64_t> QLibJob::s_leftAlone{0};

// ---- plain accessors

QLibJob* QLibJob::GetRoot() { return m_root; }
QLibJob* QLibJob::GetParent() { return m_parent; }
int32_t QLibJob::GetPriority() { return m_priority; }
bool QLibJob::IsAttached() { return m_parent != nullptr; }
uint32_t QLibJob::GetFlags() { return m_flags; }
HRESULT QLibJob::SetFlags(uint32_t flags) {
    m_flags = flags;
    return QLIB_S_OK;
}
void QLibJob::SetResident() { m_resident.store(true, std::memory_order_relaxed); }
bool QLibJob::IsResident() { return m_resident.load(std::memory_order_relaxed); }
HRESULT QLibJob::SetParent(QLibJob* parent, int32_t priority) {
    m_parent = parent;
    m_priority = priority;
    return QLIB_S_OK;
}
void QLibJob::SetRoot(QLibJob* root) { m_root = root; }
void QLibJob::ClearRoot() { m_root = nullptr; }

// ---- changing the tree

bool QLibJob::IsAncestorOrSelf(QLibJob* job) {
    for (QLibJob* j = this; j; j = j->GetParent())
        if (j == job) return true;
    return false;
}

bool QLibJob::HasQueuedAddition(QLibJob* child) const {
    for (const auto& rec : m_additions)
        if (rec.child.Get() == child) return true;
    return false;
}

bool QLibJob::CancelQueuedAddition(QLibJob* child) {
    size_t before = m_additions.size();
    std::erase_if(m_additions, [child](const EventRecord& rec) { return rec.child.Get() == child; });
    return m_additions.size() != before;
}

HRESULT QLibJob::AddChild(QLibJob* child, int32_t priority) {
    // A job cannot hold itself, an ancestor (a cycle) or a root job.
    if (!child || IsAncestorOrSelf(child) || child->GetRoot() == child) return QLIB_E_FAIL;
    QLibJob* old = child->GetParent();
    if (!old) {
        ChildEvent(kChildAdd, child, priority);
        child->SetParent(this, priority);
        if (!GetRoot()) Process();
        return QLIB_S_OK;
    }
    if (old == this && child->GetPriority() == priority) return QLIB_S_OK;
    if (GetRoot()) {
        if (old->GetRoot() && !old->HasQueuedAddition(child)) {
            // Within the live tree: the entry (and its reference) moves at once, no hook runs.
            old->ChildEvent(kChildMoveOutNow, child, 0);
            ChildEvent(kChildMoveInNow, child, priority);
            child->SetParent(this, priority);
            return QLIB_S_OK;
        }
        // The child is not live yet (its old parent is outside the tree, or its
        // addition is still queued): it joins through a queued addition, so that it gets
        // its root and its start hook like any new child.
        old->ChildEvent(kChildMoveOut, child, 0);
        ChildEvent(kChildAdd, child, priority);
        child->SetParent(this, priority);
        if (!old->GetRoot()) old->Process();
        return QLIB_S_OK;
    }
    old->ChildEvent(kChildMoveOut, child, 0);
    ChildEvent(kChildMoveIn, child, priority);
    child->SetParent(this, priority);
    Process();
    return QLIB_S_OK;
}

HRESULT QLibJob::Close() {
    QLibJob* parent = GetParent();
    if (!parent) return QLIB_S_OK;
    // The queued addition may hold the only reference: keep the job alive to the end of
    // the call.
    ref_ptr<QLibJob> keep(this);
    if (parent->CancelQueuedAddition(this)) {
        // It never joined: it is detached at once.
        SetParent(nullptr, 0);
        return QLIB_S_OK;
    }
    parent->ChildEvent(kChildRemove, this, 0);
    if (!GetRoot()) Process();
    // Out of a live tree no frame processes the parent: the removal is applied now.
    if (!parent->GetRoot()) parent->Process();
    return QLIB_S_OK;
}

HRESULT QLibJob::ChildEvent(int32_t code, QLibJob* child, int32_t priority) {
    if (!child) return QLIB_E_FAIL;
    switch (code) {
        case kChildAdd:
        case kChildMoveIn: m_additions.push_back({code, priority, ref_ptr<QLibJob>(child)}); return QLIB_S_OK;
        case kChildRemove:
        case kChildMoveOut:
            if (!CancelQueuedAddition(child))
                m_removals.insert_or_assign(child, EventRecord{code, priority, ref_ptr<QLibJob>(child)});
            return QLIB_S_OK;
        case kChildMoveInNow: InsertChild(priority, child); return QLIB_S_OK;
        case kChildMoveOutNow: {
            auto range = m_children.equal_range(child->GetPriority());
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == child) {
                    EraseChild(it);
                    return QLIB_S_OK;
                }
            for (auto it = m_children.begin(); it != m_children.end(); ++it)
                if (it->second == child) {
                    EraseChild(it);
                    return QLIB_S_OK;
                }
            return QLIB_S_OK;
        }
        default: QLibErrorChannel().Printf("不正なタスクです"); return QLIB_E_FAIL;
    }
}

void QLibJob::RebuildOrder() const {
    m_order.clear();
    for (const auto& e : m_children) m_order.push_back(e.second);
    m_orderStale = false;
}

// ---- processing

HRESULT QLibJob::Process() {
    if (GetRoot()) Update();
    while (RunPass()) {}
    return QLIB_S_OK;
}

bool QLibJob::RunPass() {
    // Read before the children are looked at: a job left alone while they are counts
    // after this value, so the next pass looks again.
    const uint64_t leftAlone = s_leftAlone.load(std::memory_order_acquire);
    const bool look = leftAlone != m_lookedAt;
    // Every pass that goes on looks at all the children below.
    m_lookedAt = leftAlone;
    // The common frame: nothing queued and every child still held from outside (no job
    // was left alone since this job last looked, and no child was put in).
    if (m_removals.empty() && m_additions.empty()) {
        if (!look) return false;
        bool lone = false;
        for (const auto& e : m_children)
            if (e.second->GetRefCount() == 1 && !e.second->IsResident()) {
                lone = true;
                break;
            }
        if (!lone) return false;
    }
    // Removals: closed or moved-out children, and children that only this job still holds.
    std::unordered_map<QLibJob*, EventRecord> removals;
    removals.swap(m_removals);
    // Each leaving child is held here until its turn is over: letting go of one may run
    // code (its destructor, its hooks) that closes a sibling, and out of a live tree that
    // close applies at once, in a pass of its own that lets the sibling go. A child that
    // such a pass took out is passed over.
    struct Leave {
        ref_ptr<QLibJob> child;
        int32_t key;
        bool leaving;  // false: moving out
    };
    std::vector<Leave> leaves;
    auto findChild = [this](QLibJob* child, int32_t key) {
        auto range = m_children.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == child) return it;
        for (auto it = m_children.begin(); it != m_children.end(); ++it)
            if (it->second == child) return it;
        return m_children.end();
    };
    for (;;) {
        leaves.clear();
        for (auto& e : m_children) {
            QLibJob* k = e.second;
            int kind = 0;  // 1 leaving, 2 moving out
            if (!removals.empty()) {
                auto r = removals.find(k);
                if (r != removals.end()) {
                    kind = r->second.code == kChildMoveOut ? 2 : 1;
                    removals.erase(r);
                }
            }
            if (kind == 0 && k->GetRefCount() == 1 && !k->IsResident()) kind = 1;
            if (kind) leaves.push_back({ref_ptr<QLibJob>(k), e.first, kind == 1});
        }
        if (leaves.empty()) break;
        for (Leave& l : leaves) {
            QLibJob* child = l.child.Get();
            if (findChild(child, l.key) == m_children.end()) {
                l.child = nullptr;
                continue;
            }
            if (GetRoot()) {
                Visitor v(this, l.leaving ? &QLibJob::LeaveVisitor : &QLibJob::MoveOutVisitor);
                WalkReverse(child, &v);
            }
            if (l.leaving && child->GetParent() == this) child->SetParent(nullptr, 0);
            // The hooks may have changed the children: looked up again.
            auto found = findChild(child, l.key);
            if (found != m_children.end()) {
                EraseChild(found);
                // The tree's reference goes without a note: the one held here is still
                // there, and letting go of it below notes the job as any release does.
                child->m_refCount.Decrement();
            }
            // The last reference may go here, and with it the job.
            l.child = nullptr;
        }
    }
    removals.clear();  // removals of jobs that are not children are dropped

    // Additions, in the order they were queued.
    if (!m_additions.empty()) {
        std::vector<EventRecord> additions;
        additions.swap(m_additions);
        for (auto& rec : additions) {
            if (rec.code != kChildAdd && rec.code != kChildMoveIn) continue;
            QLibJob* k = rec.child.Get();
            k->AddRef();
            k->SetParent(this, rec.priority);
            InsertChild(rec.priority, k);
            if (GetRoot()) {
                Visitor v(this, rec.code == kChildAdd ? &QLibJob::EnterVisitor : &QLibJob::MoveInVisitor);
                Walk(k, &v);
            }
        }
    }
    return !m_additions.empty() || !m_removals.empty();
}

void QLibJob::Walk(QLibJob* job, QLibJobVisitor* visitor) {
    visitor->Invoke(job);
    if (job->m_children.empty()) return;
    ChildSnapshot children(job->m_children.begin(), job->m_children.end(), job->m_children.size());
    for (size_t i = 0; i < children.size(); ++i) Walk(children[i], visitor);
}

void QLibJob::WalkReverse(QLibJob* job, QLibJobVisitor* visitor) {
    if (!job->m_children.empty()) {
        ChildSnapshot children(job->m_children.rbegin(), job->m_children.rend(), job->m_children.size());
        for (size_t i = 0; i < children.size(); ++i) WalkReverse(children[i], visitor);
    }
    visitor->Invoke(job);
}

void QLibJob::EnterVisitor(QLibJob* job) {
    job->SetRoot(GetRoot());
    job->OnStart();
}

void QLibJob::MoveInVisitor(QLibJob* job) { job->SetRoot(GetRoot()); }

void QLibJob::LeaveVisitor(QLibJob* job) {
    job->OnEnd();
    if ((job->GetFlags() & kDrawAreaFlags) == kDrawAreaFlags) job->ReleaseDrawArea(true);
    if (QLibJob* root = job->GetRoot()) root->OnJobLeaving(job);
    job->ClearRoot();
    // Changes it queued while live (a child closed in its last frame) would wait for a
    // pass that never comes out of the tree: a job that lives on detached would keep its
    // closed children for good. A detached job applies its changes at once, as Close does.
    while (job->RunPass()) {}
}

void QLibJob::MoveOutVisitor(QLibJob* job) {
    if ((job->GetFlags() & kDrawAreaFlags) == kDrawAreaFlags) job->ReleaseDrawArea(false);
    // Out of the live tree the job cannot stay the root's focus, capture or limit: the
    // root keeps plain pointers, and the job may be gone before it comes back.
    if (QLibJob* root = job->GetRoot()) root->OnJobLeaving(job);
    job->ClearRoot();
}

// ---- enumeration

QLibJobEnum* QLibJob::BeginEnum() {
    return new QLibJobEnum{false, m_children.begin(), m_children.end(), m_children.rbegin(), m_children.rend()};
}

QLibJob* QLibJob::NextEnum(QLibJobEnum* handle) {
    if (!handle || handle->reverse) {
        QLibErrorChannel().Printf("%s", kBadHandle);
        return nullptr;
    }
    if (handle->forward == handle->forwardEnd) return nullptr;
    return (handle->forward++)->second;
}

HRESULT QLibJob::EndEnum(QLibJobEnum* handle) {
    if (!handle || handle->reverse) {
        QLibErrorChannel().Printf("%s", kBadHandle);
        return QLIB_E_FAIL;
    }
    delete handle;
    return QLIB_S_OK;
}

QLibJobEnum* QLibJob::BeginReverseEnum() {
    return new QLibJobEnum{true, m_children.begin(), m_children.end(), m_children.rbegin(), m_children.rend()};
}

QLibJob* QLibJob::NextReverseEnum(QLibJobEnum* handle) {
    if (!handle || !handle->reverse) {
        QLibErrorChannel().Printf("%s", kBadHandle);
        return nullptr;
    }
    if (handle->backward == handle->backwardEnd) return nullptr;
    return (handle->backward++)->second;
}

HRESULT QLibJob::EndReverseEnum(QLibJobEnum* handle) {
    if (!handle || !handle->reverse) {
        QLibErrorChannel().Printf("%s", kBadHandle);
        return QLIB_E_FAIL;
    }
    delete handle;
    return QLIB_S_OK;
}

// ---- micro-thread

void QLibJob::Update() {
    if (!m_microThread) return;
    ref_ptr<QLibMicroThread> thread = m_microThread;
    if (!thread->Resume()) Close();
}

void QLibJob::OnEnd() {
    if (m_microThread) m_microThread->Stop();
}

HRESULT QLibJob::StartMicroThread(uint32_t stackSize) {
    if (m_microThread && m_microThread->IsCurrent()) {
        QLibErrorChannel().Printf("%s", "QLibJob::StartMicroThread:実行中のマイクロスレッドからは呼べません");
        return QLIB_E_FAIL;
    }
    ref_ptr<QLibMicroThread> thread;
    thread.Attach(new QLibMicroThread(32768));
    m_microThread = thread;
    ref_ptr<IQFunctionContainer> container(new QLibFunctionContainer_v0(MakeCallback(this, &QLibJob::MicroThreadMain)));
    return thread->Reset(container.Get(), stackSize);
}

void QLibJob::_halt() {
    if (!m_microThread || !m_microThread->IsCurrent()) QLibFatalError("%s", "JOB中から_halt()は呼べません");
    m_microThread->Yield();
}
