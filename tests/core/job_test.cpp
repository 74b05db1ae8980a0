#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/job.h"
#include "platform/message_box.h"

namespace {

using Log = std::vector<std::string>;

// A job that records its hooks.
class Rec : public QLibJob {
public:
    Rec(std::string name, Log* log) : name(std::move(name)), m_log(log) {}
    ~Rec() override {
        if (destroyed) *destroyed = true;
    }
    void OnStart() override {
        m_log->push_back("start:" + name);
        if (onStart) onStart(this);
    }
    void OnEnd() override {
        m_log->push_back("end:" + name);
        QLibJob::OnEnd();
    }
    void ReleaseDrawArea(bool reset) override { m_log->push_back("draw:" + name + (reset ? ":reset" : ":keep")); }
    std::string name;
    std::function<void(Rec*)> onStart;
    bool* destroyed = nullptr;

private:
    Log* m_log;
};

// Stand-in for the root job: it is its own root, cannot be a child, keeps focus,
// capture and focus limit, and processes the whole tree once per frame.
class FakeRoot : public QLibJob {
public:
    QLibJob* GetRoot() override { return this; }
    HRESULT SetParent(QLibJob*, int32_t) override { return QLIB_E_FAIL; }
    void OnJobLeaving(QLibJob* job) override {
        if (focus == job) focus = nullptr;
        if (capture == job) capture = nullptr;
        if (focusLimit == job) focusLimit = nullptr;
    }
    void Frame() {
        auto v = MakeFunctionCallback<void(QLibJob*)>([](QLibJob* j) { j->Process(); });
        Walk(this, v.Get());
    }
    QLibJob* focus = nullptr;
    QLibJob* capture = nullptr;
    QLibJob* focusLimit = nullptr;
};

std::vector<std::string> Names(QLibJob* job, bool reverse = false) {
    std::vector<std::string> names;
    QLibJobEnum* h = reverse ? job->BeginReverseEnum() : job->BeginEnum();
    while (QLibJob* c = reverse ? job->NextReverseEnum(h) : job->NextEnum(h))
        names.push_back(static_cast<Rec*>(c)->name);
    reverse ? job->EndReverseEnum(h) : job->EndEnum(h);
    return names;
}

using Names_t = std::vector<std::string>;

class JobTree : public ::testing::Test {
protected:
    ref_ptr<Rec> Make(const char* name) { return MakeRef<Rec>(name, &log); }
    Log log;
    ref_ptr<FakeRoot> root = MakeRef<FakeRoot>();
};

}  // namespace

TEST_F(JobTree, EqualPrioritiesKeepInsertionOrder) {
    auto p = Make("p"), a = Make("a"), b = Make("b"), c = Make("c");
    p->AddChild(a.Get(), 5);
    p->AddChild(b.Get(), 1);
    p->AddChild(c.Get(), 5);
    // Outside a live tree additions apply at once and no hook runs.
    EXPECT_EQ(Names(p.Get()), (Names_t{"b", "a", "c"}));
    EXPECT_EQ(Names(p.Get(), true), (Names_t{"c", "a", "b"}));
    EXPECT_EQ(a->GetParent(), p.Get());
    EXPECT_EQ(a->GetPriority(), 5);
    EXPECT_EQ(a->GetRoot(), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(JobTree, LiveAdditionsApplyAtTheNextProcessParentsFirst) {
    auto a = Make("a"), a1 = Make("a1"), a2 = Make("a2"), b = Make("b");
    a->AddChild(a1.Get(), 2);
    a->AddChild(a2.Get(), 1);
    root->AddChild(b.Get(), 9);
    root->AddChild(a.Get(), 0);
    EXPECT_EQ(root->GetChildCount(), 0u);  // queued
    EXPECT_EQ(a->GetParent(), root.Get());
    root->Frame();
    EXPECT_EQ(Names(root.Get()), (Names_t{"a", "b"}));
    EXPECT_EQ(log, (Log{"start:b", "start:a", "start:a2", "start:a1"}));  // queue order, subtree top-down
    EXPECT_EQ(a1->GetRoot(), root.Get());
    EXPECT_EQ(b->GetRoot(), root.Get());
}

TEST_F(JobTree, ClosingAQueuedChildCancelsIt) {
    auto a = Make("a");
    root->AddChild(a.Get(), 0);
    a->Close();
    EXPECT_FALSE(a->IsAttached());  // detached at once, not only after the next frame
    EXPECT_EQ(a->GetParent(), nullptr);
    root->Frame();
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_TRUE(log.empty());
    // Added again afterwards, it joins normally.
    root->AddChild(a.Get(), 0);
    root->Frame();
    EXPECT_EQ(root->GetChildCount(), 1u);
}

TEST_F(JobTree, ClosingAQueuedChildThatOnlyTheQueueHoldsFreesIt) {
    bool destroyed = false;
    Rec* a = new Rec("a", &log);  // nobody holds it yet
    a->destroyed = &destroyed;
    root->AddChild(a, 0);  // the queued addition holds the only reference
    a->Close();
    EXPECT_TRUE(destroyed);
    root->Frame();
    EXPECT_EQ(root->GetChildCount(), 0u);
}

TEST_F(JobTree, ChildrenOnlyTheTreeHoldsArePruned) {
    auto a = Make("a"), r = Make("r");
    bool aDestroyed = false;
    a->destroyed = &aDestroyed;
    r->SetResident();
    root->AddChild(a.Get(), 0);
    root->AddChild(r.Get(), 1);
    root->Frame();
    a = nullptr;
    r = nullptr;
    EXPECT_FALSE(aDestroyed);
    root->Frame();
    EXPECT_TRUE(aDestroyed);
    EXPECT_EQ(Names(root.Get()), (Names_t{"r"}));
    EXPECT_EQ(log, (Log{"start:a", "start:r", "end:a"}));
}

TEST_F(JobTree, ClosingALiveSubtreeEndsLeavesFirst) {
    auto a = Make("a"), a1 = Make("a1"), a2 = Make("a2"), a21 = Make("a21");
    a2->AddChild(a21.Get(), 0);
    a->AddChild(a1.Get(), 1);
    a->AddChild(a2.Get(), 2);
    root->AddChild(a.Get(), 0);
    root->Frame();
    log.clear();
    a->Close();
    EXPECT_EQ(a->GetParent(), root.Get());  // applied at the parent's next Process
    root->Frame();
    EXPECT_EQ(log, (Log{"end:a21", "end:a2", "end:a1", "end:a"}));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetRoot(), nullptr);
    EXPECT_EQ(a21->GetRoot(), nullptr);
    EXPECT_EQ(a2->GetParent(), a.Get());  // the subtree stays together
    EXPECT_EQ(root->GetChildCount(), 0u);
    a->Close();  // detached: nothing happens
}

TEST_F(JobTree, ChangingAPriorityInALiveTreeReordersAtOnce) {
    auto a = Make("a"), b = Make("b");
    root->AddChild(a.Get(), 1);
    root->AddChild(b.Get(), 2);
    root->Frame();
    log.clear();
    root->AddChild(a.Get(), 3);
    EXPECT_EQ(Names(root.Get()), (Names_t{"b", "a"}));
    EXPECT_EQ(a->GetPriority(), 3);
    root->Frame();
    EXPECT_EQ(Names(root.Get()), (Names_t{"b", "a"}));
    EXPECT_TRUE(log.empty());
    a->AddRef();  // the entry's reference moved with it: nothing was lost or doubled
    EXPECT_EQ(a->Release(), 2u);
}

TEST_F(JobTree, MovingBetweenJobsOutsideTheTree) {
    auto p = Make("p"), q = Make("q"), k = Make("k");
    p->AddChild(k.Get(), 1);
    q->AddChild(k.Get(), 4);
    EXPECT_EQ(k->GetParent(), q.Get());
    EXPECT_EQ(k->GetPriority(), 4);
    EXPECT_EQ(Names(q.Get()), (Names_t{"k"}));
    p->Process();
    EXPECT_EQ(Names(p.Get()), (Names_t{}));
    EXPECT_EQ(k->GetParent(), q.Get());
    EXPECT_EQ(k->GetPriority(), 4);
}

TEST_F(JobTree, ReAddingUnderAnotherParentWithTheSamePriorityMoves) {
    auto p = Make("p"), q = Make("q"), k = Make("k");
    p->AddChild(k.Get(), 2);
    q->AddChild(k.Get(), 2);
    p->Process();
    EXPECT_EQ(k->GetParent(), q.Get());
    EXPECT_EQ(Names(q.Get()), (Names_t{"k"}));
    EXPECT_TRUE(Names(p.Get()).empty());
    q->AddChild(k.Get(), 2);  // same parent, same priority: nothing
    EXPECT_EQ(Names(q.Get()), (Names_t{"k"}));
}

TEST_F(JobTree, ChildClosedFromAnotherChildsStartLeavesInTheSameProcess) {
    auto a = Make("a"), b = Make("b");
    a->onStart = [&](Rec*) { b->Close(); };
    root->AddChild(b.Get(), 0);
    root->Frame();
    root->AddChild(a.Get(), 1);
    root->Process();
    EXPECT_EQ(Names(root.Get()), (Names_t{"a"}));
    EXPECT_EQ(log, (Log{"start:b", "start:a", "end:b"}));
}

TEST_F(JobTree, LeavingSpritesReleaseTheirAreaAndTheRootForgetsThem) {
    auto s = Make("s"), plain = Make("plain"), half = Make("half");
    s->SetFlags(0x3 | 0x100);
    half->SetFlags(0x1);
    s->AddChild(half.Get(), 0);
    root->AddChild(s.Get(), 0);
    root->AddChild(plain.Get(), 1);
    root->Frame();
    root->focus = s.Get();
    root->capture = s.Get();
    root->focusLimit = plain.Get();
    log.clear();
    s->Close();
    root->Frame();
    EXPECT_EQ(log, (Log{"end:half", "end:s", "draw:s:reset"}));
    EXPECT_EQ(root->focus, nullptr);
    EXPECT_EQ(root->capture, nullptr);
    EXPECT_EQ(root->focusLimit, plain.Get());
}

TEST_F(JobTree, MovingOutOfTheLiveTreeKeepsTheArea) {
    auto s = Make("s"), outside = Make("outside");
    s->SetFlags(0x3);
    root->AddChild(s.Get(), 0);
    root->Frame();
    log.clear();
    outside->AddChild(s.Get(), 0);
    EXPECT_EQ(s->GetParent(), outside.Get());
    root->Frame();
    EXPECT_EQ(log, (Log{"draw:s:keep"}));  // no end hook on a move
    EXPECT_EQ(s->GetRoot(), nullptr);
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(Names(outside.Get()), (Names_t{"s"}));
}

TEST_F(JobTree, AJobFromOutsideThatMovesIntoTheLiveTreeStartsThere) {
    auto p = Make("p"), k = Make("k"), k1 = Make("k1");
    k->AddChild(k1.Get(), 0);
    p->AddChild(k.Get(), 0);
    root->AddChild(k.Get(), 5);
    EXPECT_TRUE(Names(p.Get()).empty());  // the old parent outside the tree let it go
    root->Frame();
    EXPECT_EQ(Names(root.Get()), (Names_t{"k"}));
    EXPECT_EQ(k1->GetRoot(), root.Get());
    EXPECT_EQ(log, (Log{"start:k", "start:k1"}));
}

TEST_F(JobTree, APriorityChangeBeforeTheAdditionIsAppliedAddsOnce) {
    auto k = Make("k");
    root->AddChild(k.Get(), 1);
    root->AddChild(k.Get(), 2);
    root->Frame();
    EXPECT_EQ(Names(root.Get()), (Names_t{"k"}));
    EXPECT_EQ(k->GetPriority(), 2);
    EXPECT_EQ(log, (Log{"start:k"}));
    k->Close();
    root->Frame();
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(k->AddRef(), 2u);  // only the test's own reference and this one
    k->Release();
}

TEST_F(JobTree, CyclesAndRootJobsAreRefused) {
    auto a = Make("a"), b = Make("b");
    a->AddChild(b.Get(), 0);
    EXPECT_EQ(b->AddChild(a.Get(), 0), QLIB_E_FAIL);
    EXPECT_EQ(a->AddChild(a.Get(), 0), QLIB_E_FAIL);
    EXPECT_EQ(a->AddChild(root.Get(), 0), QLIB_E_FAIL);
    EXPECT_EQ(a->AddChild(nullptr, 0), QLIB_E_FAIL);
    EXPECT_EQ(a->GetParent(), nullptr);
}

TEST_F(JobTree, ADestroyedParentLeavesNoLinksInItsChildren) {
    auto a = Make("a"), b = Make("b"), b1 = Make("b1"), queued = Make("queued");
    b->AddChild(b1.Get(), 0);
    a->AddChild(b.Get(), 0);
    root->AddChild(a.Get(), 0);
    root->Frame();
    root->AddChild(queued.Get(), 3);  // still queued when the root goes
    EXPECT_EQ(b1->GetRoot(), root.Get());
    a = nullptr;
    root = nullptr;  // destroys the root and, with it, a
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetRoot(), nullptr);
    EXPECT_EQ(b1->GetRoot(), nullptr);
    EXPECT_EQ(b1->GetParent(), b.Get());
    EXPECT_EQ(queued->GetParent(), nullptr);
}

TEST_F(JobTree, BadEventCodesAndHandlesAreReported) {
    platform::MessageBoxCapture boxes;
    auto a = Make("a"), b = Make("b");
    a->AddChild(b.Get(), 0);
    EXPECT_EQ(a->ChildEvent(7, b.Get(), 0), QLIB_E_FAIL);
    EXPECT_EQ(a->ChildEvent(0, b.Get(), 0), QLIB_E_FAIL);
    a->Process();
    EXPECT_EQ(Names(a.Get()), (Names_t{"b"}));
    QLibJobEnum* forward = a->BeginEnum();
    EXPECT_EQ(a->NextReverseEnum(forward), nullptr);
    EXPECT_EQ(a->EndReverseEnum(forward), QLIB_E_FAIL);
    EXPECT_EQ(a->NextEnum(nullptr), nullptr);
    EXPECT_EQ(a->NextEnum(forward), b.Get());
    EXPECT_EQ(a->NextEnum(forward), nullptr);
    EXPECT_EQ(a->EndEnum(forward), QLIB_S_OK);
    auto got = boxes.Boxes();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].caption, "エラー");
    EXPECT_EQ(got[0].text, "不正なタスクです");
    EXPECT_EQ(got[2].text, "QLibJob::列挙ハンドルが異常です");
    EXPECT_EQ(got[4].text, "QLibJob::列挙ハンドルが異常です");
}

TEST_F(JobTree, WalksVisitPreOrderAndReversePostOrder) {
    auto a = Make("a"), a1 = Make("a1"), a2 = Make("a2"), b = Make("b");
    a->AddChild(a2.Get(), 2);
    a->AddChild(a1.Get(), 1);
    auto top = Make("top");
    top->AddChild(b.Get(), 1);
    top->AddChild(a.Get(), 0);
    Names_t seen;
    auto v = MakeFunctionCallback<void(QLibJob*)>([&](QLibJob* j) { seen.push_back(static_cast<Rec*>(j)->name); });
    top->Walk(top.Get(), v.Get());
    EXPECT_EQ(seen, (Names_t{"top", "a", "a1", "a2", "b"}));
    seen.clear();
    top->WalkReverse(top.Get(), v.Get());
    EXPECT_EQ(seen, (Names_t{"b", "a2", "a1", "a", "top"}));
}
