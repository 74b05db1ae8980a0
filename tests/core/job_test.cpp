#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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
        if (onEnd) onEnd(this);
        QLibJob::OnEnd();
    }
    void Update() override {
        if (onUpdate) onUpdate(this);
        QLibJob::Update();
    }
    bool IsResident() override {
        ++residentAsked;
        return QLibJob::IsResident();
    }
    void ReleaseDrawArea(bool reset) override { m_log->push_back("draw:" + name + (reset ? ":reset" : ":keep")); }
    std::string name;
    std::function<void(Rec*)> onStart, onEnd, onUpdate;
    bool* destroyed = nullptr;
    int residentAsked = 0;  // how often the tree asked whether the job is resident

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
    // Puts p into the live tree, then runs letGo on another thread while frames run
    // (each after beforeFrame), and one frame more once it is done.
    void LetGoOnAnotherThreadWhileFramesRun(
        Rec* p, int32_t priority, const std::function<void()>& letGo,
        const std::function<void()>& beforeFrame = [] {}) {
        root->AddChild(p, priority);
        root->Frame();
        root->Frame();
        std::atomic<bool> go{false}, done{false};
        std::thread other([&] {
            while (!go.load()) std::this_thread::yield();
            letGo();
            done.store(true);
        });
        go.store(true);
        while (!done.load()) {
            beforeFrame();
            root->Frame();
        }
        root->Frame();
        other.join();
    }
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

// A job that lives on out of the tree lets go of the children it closes, whether it
// closed them in its last frame in the tree or once it was out.
TEST_F(JobTree, ADetachedJobLetsGoOfTheChildrenItCloses) {
    for (bool closedWhileLive : {true, false}) {
        SCOPED_TRACE(closedWhileLive ? "closed in the tree" : "closed out of it");
        auto a = Make("a");
        bool destroyed = false;
        auto a1 = Make("a1");
        a1->destroyed = &destroyed;
        a->AddChild(a1.Get(), 0);
        root->AddChild(a.Get(), 0);
        root->Frame();
        if (closedWhileLive) a1->Close();
        a->Close();
        root->Frame();
        if (!closedWhileLive) a1->Close();
        a1 = nullptr;
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(a->GetChildCount(), 0u);
        EXPECT_EQ(a->GetParent(), nullptr);
    }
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

// The walk order that AppendChildren hands out follows every kind of change of the
// children: it always matches the enumeration, before and after the frame applies it.
TEST_F(JobTree, AppendedChildrenFollowEveryChange) {
    auto p = Make("p"), a = Make("a"), b = Make("b"), c = Make("c"), other = Make("other");
    root->AddChild(p.Get(), 0);
    root->AddChild(other.Get(), 1);
    const auto appended = [](QLibJob* job) {
        std::vector<QLibJob*> out{nullptr};  // appended after what is there
        job->AppendChildren(&out);
        Names_t names;
        for (size_t i = 1; i < out.size(); ++i) names.push_back(static_cast<Rec*>(out[i])->name);
        EXPECT_EQ(out.front(), nullptr);
        return names;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        Names_t children;  // p's children after the next frame
    };
    const Step steps[] = {
        {"added",
         [&] {
             p->AddChild(b.Get(), 2);
             p->AddChild(a.Get(), 1);
             p->AddChild(c.Get(), 2);
         },
         {"a", "b", "c"}},
        {"priority changed", [&] { p->AddChild(a.Get(), 3); }, {"b", "c", "a"}},
        {"moved in from another parent",
         [&] {
             other->AddChild(b.Get(), 0);
             p->AddChild(b.Get(), 2);
         },
         {"c", "b", "a"}},
        {"moved out to another parent", [&] { other->AddChild(c.Get(), 0); }, {"b", "a"}},
        {"closed", [&] { a->Close(); }, {"b"}},
        {"let go", [&] { b = nullptr; }, {}},
    };
    for (int frame = 0; frame < 2; ++frame) root->Frame();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(appended(p.Get()), Names(p.Get()));
        root->Frame();
        EXPECT_EQ(Names(p.Get()), step.children);
        EXPECT_EQ(appended(p.Get()), step.children);
    }
}

// The last outside reference to a child goes at different points of the frame; the child
// leaves at its parent's first pass after that: in the same frame when the parent is
// processed later in it, else in the next one.
TEST_F(JobTree, AChildLetGoFromOutsideLeavesAtItsParentsFirstPassAfterwards) {
    struct Tree {
        ref_ptr<Rec> early, p, c, d, late;
    };
    struct Case {
        const char* when;
        std::function<void(Tree&)> letGo;  // arranges for t.c to be let go
        int frame;                         // the frame (from 1) in which c leaves
        Log ends = {"end:c"};              // the hooks of that frame
    };
    const auto letGo = [](ref_ptr<Rec>* held) { return [held](Rec*) { *held = nullptr; }; };
    const Case cases[] = {
        {"between frames", [](Tree& t) { t.c = nullptr; }, 1},
        {"on another thread between frames", [](Tree& t) { std::thread([&t] { t.c = nullptr; }).join(); }, 1},
        {"in the update of a job processed before the parent", [&](Tree& t) { t.early->onUpdate = letGo(&t.c); }, 1},
        {"in the update of a job processed after the parent", [&](Tree& t) { t.late->onUpdate = letGo(&t.c); }, 2},
        {"in its own update", [&](Tree& t) { t.c->onUpdate = letGo(&t.c); }, 2},
        {"when a sibling closed before it ends",
         [&](Tree& t) {
             t.d->onEnd = letGo(&t.c);
             t.d->Close();
         },
         1,
         {"end:d", "end:c"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.when);
        log.clear();
        root = MakeRef<FakeRoot>();
        Tree t{Make("early"), Make("p"), Make("c"), Make("d"), Make("late")};
        bool destroyed = false;
        t.c->destroyed = &destroyed;
        t.p->AddChild(t.d.Get(), 0);
        t.p->AddChild(t.c.Get(), 1);
        root->AddChild(t.early.Get(), 0);
        root->AddChild(t.p.Get(), 1);
        root->AddChild(t.late.Get(), 2);
        for (int i = 0; i < 3; ++i) root->Frame();  // joined and at rest
        log.clear();
        k.letGo(t);
        int leftIn = 0;
        for (int frame = 1; frame <= 3 && !leftIn; ++frame) {
            root->Frame();
            for (const std::string& line : log)
                if (line == "end:c") leftIn = frame;
        }
        EXPECT_EQ(leftIn, k.frame);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(log, k.ends);
    }
}

// A reference let go on another thread while frames run, possibly while the parent
// looks at its children: the child has left by the end of the first frame that starts
// after the release.
TEST_F(JobTree, AChildLetGoOnAnotherThreadWhileFramesRunLeavesByTheNextFrame) {
    for (int round = 0; round < 200; ++round) {
        log.clear();
        auto p = Make("p"), c = Make("c");
        bool destroyed = false;
        c->destroyed = &destroyed;
        p->AddChild(c.Get(), 0);
        LetGoOnAnotherThreadWhileFramesRun(p.Get(), round, [&] { c = nullptr; });
        EXPECT_TRUE(destroyed) << "round " << round;
        EXPECT_EQ(log, (Log{"start:p", "start:c", "end:c"})) << "round " << round;
        p->Close();
        root->Frame();
    }
}

// Many children let go one after another on another thread while every frame looks at
// them (a job outside the tree is left alone each frame, so the parent's pass always
// looks): the parent may take a child's last reference the moment the other thread's
// count goes down, so that release must not touch the job after it. Each child leaves
// once, by the next frame after its release. The sanitizer builds see a touch of a
// freed job here.
TEST_F(JobTree, ChildrenLetGoOnAnotherThreadWhileEveryFrameLooksAreLeftAtOnce) {
    constexpr int kChildren = 32;
    ref_ptr<Rec> outside = Make("outside");
    for (int round = 0; round < 300; ++round) {
        log.clear();
        auto p = Make("p");
        std::vector<ref_ptr<Rec>> children;
        std::unique_ptr<bool[]> destroyed(new bool[kChildren]());
        for (int i = 0; i < kChildren; ++i) {
            children.push_back(Make("c"));
            children.back()->destroyed = &destroyed[i];
            p->AddChild(children.back().Get(), i);
        }
        LetGoOnAnotherThreadWhileFramesRun(
            p.Get(), round,
            [&] {
                for (auto& c : children) c = nullptr;
            },
            [&] {
                outside->AddRef();
                outside->Release();  // left alone: the next pass of every job looks
            });
        for (int i = 0; i < kChildren; ++i) ASSERT_TRUE(destroyed[i]) << "round " << round << ", child " << i;
        EXPECT_EQ(std::count(log.begin(), log.end(), "end:c"), kChildren) << "round " << round;
        p->Close();
        root->Frame();
    }
}

// Children that only the parent holds from the moment they come in: one whose queued
// addition held the last other reference joins, then leaves at the next frame; one moved
// in from another parent after the new parent looked at its children leaves at the new
// parent's next pass, although nothing was let go since that look.
TEST_F(JobTree, ChildrenThatComeInHeldByTheParentAloneLeaveAtItsNextPass) {
    bool destroyed = false;
    Rec* added = new Rec("added", &log);  // only the queued addition holds it
    added->destroyed = &destroyed;
    root->AddChild(added, 0);
    root->Frame();
    EXPECT_EQ(log, (Log{"start:added"}));
    EXPECT_FALSE(destroyed);
    root->Frame();
    EXPECT_EQ(log, (Log{"start:added", "end:added"}));
    EXPECT_TRUE(destroyed);

    log.clear();
    auto q = Make("q"), mover = Make("mover"), p = Make("p"), c = Make("c");
    q->AddChild(mover.Get(), 0);
    p->AddChild(c.Get(), 0);
    root->AddChild(q.Get(), 0);
    root->AddChild(p.Get(), 1);
    root->Frame();
    root->Frame();
    Rec* moved = c.Get();
    moved->destroyed = &destroyed;
    destroyed = false;
    // Let go between frames: q looks first in the next frame, then mover takes the child
    // from p (before p's pass) and puts it under q.
    c = nullptr;
    mover->onUpdate = [&, move = true](Rec*) mutable {
        if (move) q->AddChild(moved, 1);
        move = false;
    };
    log.clear();
    root->Frame();
    EXPECT_EQ(moved->GetParent(), q.Get());
    EXPECT_TRUE(log.empty());
    root->Frame();
    EXPECT_EQ(log, (Log{"end:c"}));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Names(q.Get()), (Names_t{"mover"}));
}

// A frame in which no job was let go down to the tree's reference does not ask the
// children again: a resident child that only its parent holds is asked once after a
// job was let go anywhere (the pass looks), and not in the frames at rest.
TEST_F(JobTree, FramesAtRestDoNotLookForChildrenOnlyTheParentHolds) {
    auto p = Make("p"), held = Make("held");
    Rec* resident = new Rec("resident", &log);
    resident->SetResident();
    p->AddChild(resident, 0);
    p->AddChild(held.Get(), 1);
    root->AddChild(p.Get(), 0);
    for (int i = 0; i < 3; ++i) root->Frame();
    const int asked = resident->residentAsked;
    for (int i = 0; i < 3; ++i) root->Frame();
    EXPECT_EQ(resident->residentAsked, asked);
    auto elsewhere = Make("elsewhere");  // outside the tree
    elsewhere->AddRef();
    elsewhere->Release();  // left with one reference
    root->Frame();
    EXPECT_EQ(resident->residentAsked, asked + 1);
    root->Frame();
    EXPECT_EQ(resident->residentAsked, asked + 1);
    EXPECT_EQ(Names(p.Get()), (Names_t{"resident", "held"}));
    EXPECT_EQ(log, (Log{"start:p", "start:resident", "start:held"}));
}

namespace {

// A job whose destructor closes another job (a sibling that it kept a plain pointer to).
class ClosesOnDestruction : public QLibJob {
public:
    explicit ClosesOnDestruction(QLibJob* other) : m_other(other) {}
    ~ClosesOnDestruction() override { m_other->Close(); }

private:
    QLibJob* m_other;
};

}  // namespace

// Letting go of a child may destroy it, and its destructor may close a sibling that the
// same pass is about to let go of: out of a live tree that close lets the sibling go at
// once. The pass goes on with the siblings that are left, and frees each job once.
// (A build with the sanitizers catches the use of a freed job.)
TEST_F(JobTree, AChildWhoseDestructorClosesASiblingLeavesWithIt) {
    struct Case {
        const char* name;
        bool live;         // the parent is in the live tree
        bool siblingHeld;  // the test still holds the sibling when the pass runs
    };
    for (const Case& c : {Case{"detached, both held by the parent alone", false, false},
                          Case{"detached, the sibling held from outside", false, true},
                          Case{"live, both held by the parent alone", true, false}}) {
        SCOPED_TRACE(c.name);
        auto parent = Make("parent");
        if (c.live) {
            root->AddChild(parent.Get(), 0);
            root->Frame();
        }
        bool siblingGone = false, laterGone = false;
        auto sibling = Make("sibling");
        sibling->destroyed = &siblingGone;
        auto later = Make("later");  // after both: the pass must reach it
        later->destroyed = &laterGone;
        ref_ptr<QLibJob> closer = MakeRef<ClosesOnDestruction>(sibling.Get());
        parent->AddChild(closer.Get(), 0);
        parent->AddChild(sibling.Get(), 1);
        parent->AddChild(later.Get(), 2);
        if (c.live) root->Frame();
        ASSERT_EQ(parent->GetChildCount(), 3u);
        closer = nullptr;
        if (!c.siblingHeld) sibling = nullptr;
        later = nullptr;
        if (c.live) {
            root->Frame();
            root->Frame();
        } else {
            parent->Process();
        }
        EXPECT_EQ(parent->GetChildCount(), 0u);
        EXPECT_TRUE(laterGone);
        if (c.siblingHeld) {
            EXPECT_FALSE(siblingGone);
            EXPECT_EQ(sibling->GetParent(), nullptr);
            EXPECT_EQ(sibling->GetRefCount(), 1u);
            sibling = nullptr;
        }
        EXPECT_TRUE(siblingGone);
        if (c.live) parent->Close();
        root->Frame();
    }
}
