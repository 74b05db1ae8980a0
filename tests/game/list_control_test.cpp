#include "game/list_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;

// A gate that realize work waits at until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
    int32_t waiting = 0;            // realizes waiting at the gate now
    int32_t running = 0;            // realizes inside RealizeContent now
    int32_t mostRunning = 0;        // the most that ever were at once
    std::vector<int32_t> realized;  // the items' tags in the order their work ran
    void Open() {
        {
            std::lock_guard<std::mutex> l(m);
            open = true;
        }
        cv.notify_all();
    }
    void Close() {
        std::lock_guard<std::mutex> l(m);
        open = false;
    }
    std::vector<int32_t> Realized() {
        std::lock_guard<std::mutex> l(m);
        return realized;
    }
    void WaitForWaiter() {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return waiting > 0; });
    }
    // A thread that opens the gate after a pause, for a test that waits on the gate's
    // realize meanwhile (the pause lets that wait begin first).
    static std::thread OpenLater(std::shared_ptr<Gate> gate, uint32_t ms) {
        return std::thread([gate = std::move(gate), ms] {
            platform::SleepMilliSeconds(ms);
            gate->Open();
        });
    }
};

// A thread starter whose threads wait at a gate of their own before they take work; with
// runBodies off they then end without taking any.
struct HeldStarts {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool runBodies = true;
    void Open(bool run) {
        {
            std::lock_guard<std::mutex> l(m);
            open = true;
            runBodies = run;
        }
        cv.notify_all();
    }
    AvgListWorkers::ThreadStarter Starter() {
        return [this](std::function<void()> body) {
            return std::thread([this, body = std::move(body)] {
                std::unique_lock<std::mutex> l(m);
                cv.wait(l, [&] { return open; });
                const bool run = runBodies;
                l.unlock();
                if (run) body();
            });
        };
    }
};

AvgListWorkers::ThreadStarter Refusing() {
    return [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    };
}

// An item of a given size whose prepare step costs prepareMs of the clock and whose
// realize work waits at the gate.
class TestItem : public AvgListParts {
public:
    TestItem(int32_t w, int32_t h, std::shared_ptr<Gate> gate, platform::ManualClock* clock = nullptr,
             uint32_t prepareMs = 0, bool* destroyedAfterWork = nullptr)
        : m_gate(std::move(gate)), m_clock(clock), m_prepareMs(prepareMs), m_destroyed(destroyedAfterWork) {
        SetSize(w, h);
    }
    ~TestItem() override {
        JoinRealize();
        if (m_destroyed) *m_destroyed = m_workEnded;
    }
    void RequestRealize() override {
        if (m_clock) m_clock->Advance(m_prepareMs);
        AvgListParts::RequestRealize();
    }
    void RealizeContent() override {
        {
            std::unique_lock<std::mutex> l(m_gate->m);
            m_gate->mostRunning = std::max(m_gate->mostRunning, ++m_gate->running);
            ++m_gate->waiting;
            m_gate->cv.notify_all();
            m_gate->cv.wait(l, [&] { return m_gate->open; });
            --m_gate->waiting;
        }
        // Outside the gate's lock, so that a second realize running now would be seen.
        std::this_thread::yield();
        std::lock_guard<std::mutex> l(m_gate->m);
        m_gate->realized.push_back(tag);
        --m_gate->running;
        m_workEnded = true;
    }
    void OnRealized() override { ++onRealized; }
    void ReleaseContent() override { ++released; }
    // The size is given at construction.
    void PrepareSize() override {}

    int onRealized = 0;
    int released = 0;
    // What the realize work records: the list index the item was added at (-1 outside a
    // list). Set on the main thread before any work; the list may renumber its items
    // while the work runs on the worker, so the work does not read the index.
    int32_t tag = -1;

private:
    std::shared_ptr<Gate> m_gate;
    platform::ManualClock* m_clock;
    uint32_t m_prepareMs;
    bool* m_destroyed;
    bool m_workEnded = false;
};

using Container = AvgDefaultListItemContainer<TestItem>;

class ListControlTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        gate = std::make_shared<Gate>();
        container = std::make_unique<Container>();
        list = Add(root.Get(), new AvgListControl(std::make_unique<AvgListWorkers>(1)));
    }
    // Puts a list on its own pool in place of the fixture's.
    void UseList(std::unique_ptr<AvgListWorkers> workers) {
        list->Close();
        Frame();  // the old list leaves the tree and goes
        list = Add(root.Get(), new AvgListControl(std::move(workers)));
    }
    void TearDown() override {
        gate->Open();
        list->Close();
        container.reset();
        GameWidgetTest::TearDown();
    }
    // A list rectangle and clip rectangle of w x h at the origin.
    void Configure(int32_t w, int32_t h) {
        list->SetListRect(RECT{0, 0, w, h});
        list->SetListClipRect(RECT{0, 0, w, h});
    }
    TestItem* AddItem(int32_t w, int32_t h, uint32_t prepareMs = 0) {
        auto* item = new TestItem(w, h, gate, &clock, prepareMs);
        item->tag = container->GetCount();
        container->Append(item);
        return item;
    }
    void Attach() {
        list->SetItemSource(MakeFunctionCallback<AvgListItemContainer*()>([this]() -> AvgListItemContainer* {
                                return container.get();
                            }).Get());
        list->Arrange();
    }
    // Frames until every item has realized (the workers run on their own threads).
    void RealizeAll() {
        for (int i = 0; i < 400 && !list->IsAllRealized(); ++i) {
            Frame();
            platform::SleepMilliSeconds(1);
        }
        ASSERT_TRUE(list->IsAllRealized());
    }
    int32_t Y(int32_t index) { return static_cast<int32_t>(container->GetTypedItem(index)->GetPosition()[1]); }
    int32_t X(int32_t index) { return static_cast<int32_t>(container->GetTypedItem(index)->GetPosition()[0]); }

    std::shared_ptr<Gate> gate;
    std::unique_ptr<Container> container;
    AvgListControl* list = nullptr;
};

TEST_F(ListControlTest, ColumnsComeFromTheFirstItemAndRowsGiveTheContentHeight) {
    Configure(600, 300);
    for (int i = 0; i < 10; ++i) AddItem(190, 100);
    Attach();
    EXPECT_EQ(list->GetColumns(), 3);
    EXPECT_EQ(list->GetContentHeight(), 430);
    // Row 1, column 1: one column advance (190 + 10) across, one row advance down.
    EXPECT_EQ(X(4), 200);
    EXPECT_EQ(Y(4), 110);
    EXPECT_EQ(Y(9), 330);
    // The fourth row lies below the clip rectangle.
    EXPECT_TRUE(container->GetTypedItem(8)->IsVisible());
    EXPECT_FALSE(container->GetTypedItem(9)->IsVisible());
    EXPECT_EQ(list->GetFirstVisible(), 0);
    EXPECT_EQ(list->GetLastVisible(), 8);
}

TEST_F(ListControlTest, AnItemWiderThanTheListGivesOneColumn) {
    Configure(100, 300);
    AddItem(190, 100);
    AddItem(190, 100);
    Attach();
    EXPECT_EQ(list->GetColumns(), 1);
    EXPECT_EQ(list->GetContentHeight(), 210);
}

TEST_F(ListControlTest, EmptyEntriesAreSkippedAndAMissingFirstItemLeavesOneColumn) {
    Configure(600, 300);
    container->SetItem(2, new TestItem(190, 100, gate));
    container->SetItem(3, new TestItem(190, 100, gate));
    Attach();  // no item at 0: the column count is never derived and counts as one
    EXPECT_EQ(list->GetColumns(), 0);
    EXPECT_EQ(Y(2), 0);
    EXPECT_EQ(Y(3), 110);
    EXPECT_EQ(list->GetContentHeight(), 210);
    RealizeAll();  // the empty entries are not waited for
}

TEST_F(ListControlTest, BottomUpListStacksUpwardsAndScrollUpMovesTheItemsDown) {
    Configure(200, 300);
    list->SetBottomUp(true);
    for (int i = 0; i < 5; ++i) AddItem(200, 100);
    Attach();
    EXPECT_EQ(Y(0), 200);
    EXPECT_EQ(Y(1), 90);
    EXPECT_EQ(list->GetContentHeight(), 540);
    list->ScrollUp(1);  // one step: 300 / 10
    EXPECT_EQ(list->GetScrollTarget(), 30);
    Frames(3);
    EXPECT_EQ(list->GetScrollPosition(), 30);
    EXPECT_EQ(Y(0), 230);
    list->ScrollDown(5);
    EXPECT_EQ(list->GetScrollTarget(), 0);
    Frames(3);
    // Bringing an item above the list into view moves the items down.
    list->EnsureVisible(3, false);
    EXPECT_EQ(list->GetScrollTarget(), 130);
    Frames(10);
    EXPECT_EQ(Y(3), 0);
}

TEST_F(ListControlTest, ScrollStepsAddUpAndStayInRange) {
    Configure(600, 300);
    for (int i = 0; i < 10; ++i) AddItem(190, 100);
    Attach();  // maximum 430 - 300 = 130
    list->ScrollUp(1);
    EXPECT_EQ(list->GetScrollTarget(), 0);
    for (int i = 0; i < 3; ++i) list->ScrollDown(1);
    EXPECT_EQ(list->GetScrollTarget(), 90);
    EXPECT_EQ(list->GetScrollPosition(), 0);
    list->ScrollDown(10);
    EXPECT_EQ(list->GetScrollTarget(), 130);
    // Step time 20 ms: half-way after one 10 ms frame, there after the next.
    Frame(10);
    EXPECT_EQ(list->GetScrollPosition(), 65);
    Frame(16);
    EXPECT_EQ(list->GetScrollPosition(), 130);
    EXPECT_EQ(list->GetScrollPhase(), 2);
    EXPECT_EQ(Y(0), -130);
    Frame();
    EXPECT_EQ(list->GetScrollPhase(), 0);
    list->ScrollTo(-40);
    EXPECT_EQ(list->GetScrollTarget(), 0);
    list->ScrollTo(1000);
    EXPECT_EQ(list->GetScrollTarget(), 130);
}

TEST_F(ListControlTest, OnlyTheShownItemsStayInTheJobTree) {
    Configure(600, 300);
    for (int i = 0; i < 30; ++i) AddItem(600, 100);
    Attach();
    Frames(2);
    auto inTree = [&](int32_t i) { return container->GetTypedItem(i)->GetParent() == list; };
    EXPECT_TRUE(inTree(0));
    EXPECT_TRUE(inTree(2));
    EXPECT_FALSE(inTree(3));
    EXPECT_FALSE(inTree(29));
    EXPECT_EQ(container->GetTypedItem(29)->GetRefCount(), 1u) << "held by the container alone";
    // Scrolled to the end, the last items come back and the first ones leave.
    list->SetJumpScrollTime(0);
    list->ScrollTo(100000);
    Frames(3);
    EXPECT_TRUE(inTree(29));
    EXPECT_TRUE(container->GetTypedItem(29)->IsAttached());
    EXPECT_FALSE(inTree(0));
    // And back: an item that left comes back to the same list.
    list->ScrollTo(0);
    Frames(3);
    EXPECT_TRUE(inTree(0));
    EXPECT_FALSE(inTree(29));
    EXPECT_EQ(Y(0), 0);
}

TEST_F(ListControlTest, AJumpTimeOfZeroReachesTheTargetOnTheNextFrame) {
    Configure(600, 300);
    list->SetJumpScrollTime(0);
    for (int i = 0; i < 10; ++i) AddItem(190, 100);
    Attach();
    list->ScrollTo(100);
    Frame();
    EXPECT_EQ(list->GetScrollPosition(), 100);
}

TEST_F(ListControlTest, ContentNoTallerThanTheListNeverScrolls) {
    Configure(600, 300);
    for (int i = 0; i < 3; ++i) AddItem(190, 100);
    Attach();
    list->ScrollDown(5);
    EXPECT_EQ(list->GetScrollTarget(), 0);
    list->ScrollTo(50);
    EXPECT_EQ(list->GetScrollTarget(), 0);
    list->ScrollUp(5);
    EXPECT_EQ(list->GetScrollTarget(), 0);
}

TEST_F(ListControlTest, EnsureVisibleScrollsThenFocusesAfterTheAnimation) {
    Configure(600, 300);
    list->SetKeyboardNavigation(true);  // items with focus links keep the focus without the mouse
    for (int i = 0; i < 10; ++i) AddItem(190, 100);
    Attach();
    MoveMouse(639, 479);
    Frame();
    list->EnsureVisible(9, true);
    EXPECT_EQ(list->GetScrollTarget(), 130);  // its bottom (330 + 100) meets the list bottom
    EXPECT_FALSE(container->GetTypedItem(9)->IsFocused());
    Frames(8);
    EXPECT_EQ(Y(9), 200);
    EXPECT_TRUE(container->GetTypedItem(9)->IsFocused());
    // An item already inside takes the focus at once; an index past the end is clamped.
    list->EnsureVisible(7, true);
    EXPECT_EQ(list->GetScrollTarget(), 130);
    EXPECT_TRUE(container->GetTypedItem(7)->IsFocused());
    list->EnsureVisible(0, false);
    EXPECT_EQ(list->GetScrollTarget(), 0);
}

TEST_F(ListControlTest, EventQueueIsFirstInFirstOut) {
    AvgUICallbackStatus out;
    out.name = "kept";
    EXPECT_EQ(list->PeekEventName(), "");
    EXPECT_FALSE(list->PopEvent(&out));
    EXPECT_EQ(out.name, "kept");
    list->PushEvent({"btn_up", {}, {}, -1});
    list->PushEvent({"scr_pick", {}, {42}, 3});
    EXPECT_EQ(list->PeekEventName(), "btn_up");
    ASSERT_TRUE(list->PopEvent(&out));
    EXPECT_EQ(out.name, "btn_up");
    ASSERT_TRUE(list->PopEvent(&out));
    EXPECT_EQ(out.name, "scr_pick");
    EXPECT_EQ(out.values, std::vector<int32_t>{42});
    EXPECT_EQ(out.index, 3);
    EXPECT_FALSE(list->PopEvent(&out));
}

TEST_F(ListControlTest, ScrollControlsReportThroughTheQueueAndFollowTheContent) {
    Configure(600, 300);
    auto picture = gametest::PartsPicture(40, 20)
                       .Strip(20, 20, 2)
                       .Layer("off", RECT{0, 0, 20, 20})
                       .Layer("on", RECT{0, 0, 20, 20})
                       .Build();
    list->AddScrollButton(610, 0, picture.Get(), {"btn_up", {}, {}, -1});
    list->SetScrollPick(picture.Get(), RECT{610, 20, 630, 280}, {"scr_pick", {}, {}, -1});
    for (int i = 0; i < 10; ++i) AddItem(190, 100);
    Attach();
    ASSERT_EQ(list->GetScrollButtonCount(), 1u);
    AvgScrollPick* pick = list->GetScrollPick();
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->GetMaximum(), 130);
    EXPECT_EQ(static_cast<int32_t>(pick->GetPosition()[1]), 20);
    list->ScrollTo(130);
    Frames(10);
    EXPECT_EQ(static_cast<int32_t>(pick->GetPosition()[1]), 280 - pick->GetThumbLength());
    // Pressing the scroll button queues its record.
    MoveMouse(615, 5);
    Frame();
    MouseDown();
    Frame();
    MouseUp();
    Frame();
    EXPECT_EQ(list->PeekEventName(), "btn_up");
    list->ShowControls(false);
    EXPECT_FALSE(pick->IsVisible());
    EXPECT_FALSE(list->GetScrollButton(0)->IsVisible());
}

TEST_F(ListControlTest, RemoveItemRenumbersAndRearranges) {
    Configure(200, 300);
    for (int i = 0; i < 4; ++i) AddItem(200, 100);
    Attach();
    EXPECT_FALSE(list->RemoveItem(4));
    EXPECT_FALSE(list->RemoveItem(-1));
    ref_ptr<TestItem> removed(container->GetTypedItem(1));
    ASSERT_TRUE(list->RemoveItem(1));
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(container->GetTypedItem(1)->GetListIndex(), 1);
    EXPECT_EQ(Y(1), 110);
    EXPECT_EQ(list->GetContentHeight(), 320);
    // The removed item no longer shows where it was.
    Frame();
    EXPECT_EQ(removed->GetParent(), nullptr);
}

TEST_F(ListControlTest, NoSourceMeansNoItems) {
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetItem(0), nullptr);
    EXPECT_FALSE(list->RemoveItem(0));
    EXPECT_EQ(list->ClampIndex(5), 0);
    list->EnsureVisible(3, true);
    Frames(2);
}

TEST_F(ListControlTest, VisibleItemsRealizeFirstOneStartPerFrame) {
    Configure(200, 300);
    for (int i = 0; i < 10; ++i) AddItem(200, 100);
    Attach();
    list->SetJumpScrollTime(0);
    list->ScrollTo(330);
    {
        // Nothing starts while other work posted to the list's pool is under way.
        auto held = std::make_shared<Gate>();
        held->Close();
        ASSERT_TRUE(list->Workers().Post([held] {
            std::unique_lock<std::mutex> l(held->m);
            held->cv.wait(l, [&] { return held->open; });
        }));
        Frames(3);
        held->Open();
        for (int i = 0; i < 5000 && list->Workers().Pending() != 0; ++i) platform::SleepMilliSeconds(1);
        ASSERT_EQ(list->Workers().Pending(), 0u);
    }
    ASSERT_EQ(list->GetFirstVisible(), 3);
    ASSERT_EQ(list->GetLastVisible(), 5);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(container->GetTypedItem(i)->GetRealizeState(), RealizeState::Idle);
    gate->Close();
    Frame();
    Frame();  // the first realize waits at the gate: nothing else starts
    int running = 0;
    for (int i = 0; i < 10; ++i) running += container->GetTypedItem(i)->GetRealizeState() != RealizeState::Idle;
    EXPECT_EQ(running, 1);
    EXPECT_EQ(container->GetTypedItem(3)->GetRealizeState(), RealizeState::Running);
    gate->Open();
    RealizeAll();
    EXPECT_EQ(gate->Realized(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 2, 1, 0}));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(container->GetTypedItem(i)->GetRealizeState(), RealizeState::Joined);
        EXPECT_EQ(container->GetTypedItem(i)->onRealized, 1);
    }
    // An item attached later is realized too.
    AddItem(200, 100);
    Attach();
    EXPECT_FALSE(list->IsAllRealized());
    RealizeAll();
    EXPECT_EQ(container->GetTypedItem(10)->GetRealizeState(), RealizeState::Joined);
}

TEST_F(ListControlTest, ANearOnlyListHoldsTheContentOfTheItemsNearItsView) {
    Configure(200, 300);
    list->SetNearItems(2);
    list->SetRealizeNearOnly(true);
    list->SetJumpScrollTime(0);
    for (int i = 0; i < 40; ++i) AddItem(200, 100);
    Attach();
    auto item = [&](int32_t i) { return container->GetTypedItem(i); };
    // Frames until the items near the view have realized.
    auto settle = [&](int32_t from, int32_t to) {
        for (int n = 0; n < 400; ++n) {
            bool done = true;
            for (int32_t i = from; i <= to; ++i) done = done && item(i)->GetRealizeState() == RealizeState::Joined;
            if (done) return;
            Frame();
            platform::SleepMilliSeconds(1);
        }
        FAIL() << "items " << from << " to " << to << " did not realize";
    };
    settle(0, 4);  // three in view and two below
    for (int i = 5; i < 40; ++i) {
        EXPECT_FALSE(item(i)->IsRealizeRequested()) << i;
        EXPECT_EQ(item(i)->GetRealizeState(), RealizeState::Idle) << i;
        EXPECT_TRUE(item(i)->HasSize()) << i;
    }
    EXPECT_EQ(list->GetContentHeight(), 40 * 110 - 10);  // every item placed by its size
    // At the end the first items give their content up and the last ones take theirs.
    list->ScrollTo(100000);
    Frames(2);
    settle(35, 39);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(item(i)->released, 1) << i;
        EXPECT_FALSE(item(i)->IsRealizeRequested()) << i;
        EXPECT_EQ(item(i)->GetRealizeState(), RealizeState::Idle) << i;
    }
    EXPECT_LE(list->GetHeldCount(), 7u);
    // Back at the top they are prepared and realized again.
    list->ScrollTo(0);
    Frames(2);
    settle(0, 4);
    EXPECT_EQ(item(0)->onRealized, 2);
    EXPECT_EQ(item(39)->released, 1);
    EXPECT_LE(list->GetHeldCount(), 7u);
    // An item that leaves the list gives its content up too.
    ref_ptr<TestItem> removed(item(1));
    ASSERT_TRUE(list->RemoveItem(1));
    Frame();
    EXPECT_EQ(removed->released, 2);
    EXPECT_EQ(removed->GetRefCount(), 1u) << "held by the test alone";
}

TEST_F(ListControlTest, PreparePassKeepsToItsBudgetButAlwaysMoves) {
    list->SetListRect(RECT{0, 0, 200, 300});
    list->SetListClipRect(RECT{0, 0, 200, 0});  // nothing prepared while attaching
    list->SetPrepareBudget(30);                 // wide enough for timings on a busy machine
    for (int i = 0; i < 6; ++i) AddItem(200, 100, 20);
    for (int i = 0; i < 2; ++i) AddItem(200, 100, 40);
    Attach();
    auto requested = [&] {
        int n = 0;
        for (int i = 0; i < container->GetCount(); ++i) n += container->GetTypedItem(i)->IsRealizeRequested();
        return n;
    };
    EXPECT_EQ(requested(), 1);  // the first item, for the column count
    Frame();
    EXPECT_EQ(requested(), 3);  // 20 ms, then 40 ms: over the budget
    Frame();
    EXPECT_EQ(requested(), 5);
    Frame();
    EXPECT_EQ(requested(), 7);
    Frame();
    EXPECT_EQ(requested(), 8);  // one 40 ms item alone: still one per frame
}

TEST_F(ListControlTest, DestroyingAnItemWhileItsWorkerRunsWaitsForIt) {
    AvgListWorkers workers(2);
    bool workEndedFirst = false;
    ref_ptr<TestItem> item(new TestItem(200, 100, gate, nullptr, 0, &workEndedFirst));
    gate->Close();
    ASSERT_TRUE(item->RealizeStart(workers));
    gate->WaitForWaiter();
    // A second item's realize posted now would wait behind the first; it is not offered,
    // even with a worker free.
    ref_ptr<TestItem> second(new TestItem(200, 100, gate));
    EXPECT_FALSE(second->RealizeStart(workers));
    EXPECT_EQ(second->GetRealizeState(), RealizeState::Idle);
    std::thread opener = Gate::OpenLater(gate, 50);
    item = nullptr;  // the last reference: the item goes while its realize waits
    opener.join();
    EXPECT_TRUE(workEndedFirst);
    second = nullptr;
}

// An item that leaves its realize to the base (it does not join in its destructor): its
// destructor marks it gone and opens the gate its realize waits at, and the realize notes
// whether the item was still whole when it went on.
class UnjoinedItem : public AvgListParts {
public:
    UnjoinedItem(Gate* gate, bool* gone, bool* goneMidRealize)
        : m_gate(gate), m_gone(gone), m_goneMid(goneMidRealize) {}
    ~UnjoinedItem() override {
        *m_gone = true;
        m_gate->Open();
    }
    void RealizeContent() override {
        // Copies: the members may be gone when the gate opens.
        Gate* const gate = m_gate;
        bool* const gone = m_gone;
        bool* const goneMid = m_goneMid;
        std::unique_lock<std::mutex> l(gate->m);
        ++gate->waiting;
        gate->cv.notify_all();
        gate->cv.wait(l, [&] { return gate->open; });
        --gate->waiting;
        *goneMid = *gone;
    }

private:
    Gate* m_gate;
    bool* m_gone;
    bool* m_goneMid;
};

TEST_F(ListControlTest, AnItemThatDoesNotJoinIsWholeUntilItsRealizeEnds) {
    AvgListWorkers workers(1);
    bool gone = false, goneMidRealize = true;
    ref_ptr<UnjoinedItem> item(new UnjoinedItem(gate.get(), &gone, &goneMidRealize));
    gate->Close();
    ASSERT_TRUE(item->RealizeStart(workers));
    gate->WaitForWaiter();
    // The last reference goes while the realize waits: nothing of the item is destroyed
    // before the realize has ended (else its destructor opens the gate).
    std::thread opener = Gate::OpenLater(gate, 50);
    item = nullptr;
    opener.join();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(goneMidRealize);
}

TEST_F(ListControlTest, DestroyingAnItemWhoseRealizeIsStillQueuedIsSafe) {
    // Both ends first: the item while its realize is queued (the realize is called off
    // and never touches it), and the pool while it is queued (the realize is dropped and
    // the item, destroyed later, does not wait for it).
    for (const bool poolFirst : {false, true}) {
        SCOPED_TRACE(poolFirst ? "pool first" : "item first");
        HeldStarts starts;
        auto workers = std::make_unique<AvgListWorkers>(1, starts.Starter());
        ref_ptr<TestItem> item(new TestItem(200, 100, gate));
        ASSERT_TRUE(item->RealizeStart(*workers));
        EXPECT_EQ(item->GetRealizeState(), RealizeState::Running);
        EXPECT_EQ(workers->Pending(), 1u);
        if (poolFirst) {
            starts.Open(false);
            workers.reset();
            item = nullptr;
        } else {
            item = nullptr;
            starts.Open(true);
            for (int i = 0; i < 5000 && workers->Pending() != 0; ++i) platform::SleepMilliSeconds(1);
            EXPECT_EQ(workers->Pending(), 0u);
            workers.reset();
        }
        EXPECT_TRUE(gate->Realized().empty());
    }
}

TEST_F(ListControlTest, RealizesOfOneListNeverOverlapWhateverThePoolSize) {
    for (const int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        UseList(std::make_unique<AvgListWorkers>(threads));
        list->Workers().ForEach(8, [](size_t) {});  // every thread started, as the save list's reads do
        container = std::make_unique<Container>();
        gate = std::make_shared<Gate>();
        Configure(200, 300);
        for (int i = 0; i < 8; ++i) AddItem(200, 100);
        Attach();
        gate->Close();  // the first realize takes several frames
        Frames(4);
        gate->Open();
        RealizeAll();
        EXPECT_EQ(gate->Realized(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(gate->mostRunning, 1);
    }
}

TEST_F(ListControlTest, RealizeJoinedMidwayIsCalledOffOrWaitedFor) {
    // A realize still queued is called off (the item is idle and is offered again); one
    // that has begun is waited for.
    HeldStarts starts;
    AvgListWorkers workers(1, starts.Starter());
    ref_ptr<TestItem> item(new TestItem(200, 100, gate));
    ASSERT_TRUE(item->RealizeStart(workers));
    item->JoinRealize();
    EXPECT_EQ(item->GetRealizeState(), RealizeState::Idle);
    EXPECT_TRUE(item->CanRealize());
    starts.Open(true);
    for (int i = 0; i < 5000 && workers.Pending() != 0; ++i) platform::SleepMilliSeconds(1);
    ASSERT_EQ(workers.Pending(), 0u);
    EXPECT_TRUE(gate->Realized().empty());
    gate->Close();
    ASSERT_TRUE(item->RealizeStart(workers));
    gate->WaitForWaiter();
    std::thread opener = Gate::OpenLater(gate, 30);
    item->JoinRealize();
    opener.join();
    EXPECT_EQ(item->GetRealizeState(), RealizeState::Done);
    EXPECT_EQ(gate->Realized(), std::vector<int32_t>{-1});
}

TEST_F(ListControlTest, AFailedThreadStartIsReportedOnceAndNotRetried) {
    UseList(std::make_unique<AvgListWorkers>(1, Refusing()));
    Configure(200, 300);
    AddItem(200, 100);
    AddItem(200, 100);
    Attach();
    platform::MessageBoxCapture boxes;
    Frames(5);
    EXPECT_TRUE(list->IsAllRealized());
    EXPECT_EQ(container->GetTypedItem(0)->GetRealizeState(), RealizeState::Failed);
    ASSERT_EQ(boxes.Boxes().size(), 2u);  // one per item, not one per frame
    EXPECT_NE(boxes.Boxes()[0].text.find("AvgListParts::t_RealizeStart"), std::string::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find("no thread"), std::string::npos);  // the starter's own error
}

// A container that counts the entries the list looks at.
class CountingContainer : public Container {
public:
    AvgListParts* GetItem(int32_t index) override {
        ++visits;
        return Container::GetItem(index);
    }
    int64_t visits = 0;
};

// A near-only list of count entries, three rows in view, scrolling one row a frame.
class ListScaleTest : public ListControlTest {
protected:
    // body(k, container) on a list of counts[k] entries, each on a list of its own.
    template <class Body>
    void ForEachLength(const int32_t (&counts)[2], Body body) {
        for (int k = 0; k < 2; ++k) {
            if (k == 1) UseList(std::make_unique<AvgListWorkers>(1));
            body(k, Fill(counts[k]));
        }
    }
    CountingContainer* Fill(int32_t count) {
        auto counting = std::make_unique<CountingContainer>();
        CountingContainer* raw = counting.get();
        container = std::move(counting);
        Configure(200, 300);
        list->SetNearItems(2);
        list->SetRealizeNearOnly(true);
        list->SetStepsPerPage(3);
        list->SetStepScrollTime(0);
        list->SetJumpScrollTime(0);
        for (int32_t i = 0; i < count; ++i) AddItem(200, 90);  // 100 a row with the gap
        Attach();
        return raw;
    }
    // The entries looked at over frames frames of scrolling down one row each.
    int64_t VisitsWhileScrolling(CountingContainer* counting, int32_t frames) {
        Frames(3);
        const int64_t before = counting->visits;
        for (int32_t i = 0; i < frames; ++i) {
            list->ScrollDown(1);
            Frame();
        }
        return counting->visits - before;
    }
    // What the list shows: first and last visible, and the place and visibility of the
    // entries in the job tree.
    std::string Shown() {
        std::string out = std::to_string(list->GetFirstVisible()) + ".." + std::to_string(list->GetLastVisible());
        for (int32_t i = 0; i < container->GetCount(); ++i) {
            TestItem* item = container->GetTypedItem(i);
            if (item->GetParent() != list && !item->IsVisible()) continue;
            out += " " + std::to_string(i) + (item->IsVisible() ? "@" : "~") + std::to_string(X(i)) + "," +
                   std::to_string(Y(i));
        }
        return out;
    }
};

TEST_F(ListScaleTest, AScrollFrameLooksAtTheSameEntriesWhateverTheLength) {
    int64_t visits[2] = {};
    const int32_t counts[2] = {300, 3000};
    ForEachLength(counts, [&](int k, CountingContainer* counting) {
        visits[k] = VisitsWhileScrolling(counting, 20);
        EXPECT_EQ(list->GetFirstVisible(), 20) << counts[k];
        EXPECT_EQ(list->GetScrollPosition(), 2000) << counts[k];
    });
    // Ten times the entries: about the same work a frame (the entries near the view; the
    // realizes on the worker end on one frame or the next), not ten times.
    EXPECT_GT(visits[0], 0);
    EXPECT_LT(visits[1], visits[0] * 3 / 2) << "300 entries: " << visits[0] << ", 3000 entries: " << visits[1];
    EXPECT_LT(visits[0], 20 * 300) << "a frame walks the whole list";
}

TEST_F(ListScaleTest, ScrolledPlacesAreThoseOfAFullArrange) {
    Fill(200);
    Frames(3);
    const std::vector<int32_t> targets = {30, 250, 1234, 19000, 19610, 5000, 0, 777};
    for (int32_t target : targets) {
        list->ScrollTo(target);
        Frames(2);
        const std::string scrolled = Shown();
        list->Arrange();
        EXPECT_EQ(scrolled, Shown()) << "at " << target;
    }
    // Step by step down a page and back, comparing each frame.
    for (int32_t step : {1, 1, 2, 1, -1, -2, -1}) {
        if (step > 0)
            list->ScrollDown(step);
        else
            list->ScrollUp(-step);
        Frame();
        const std::string scrolled = Shown();
        list->Arrange();
        EXPECT_EQ(scrolled, Shown()) << "step " << step;
    }
}

TEST_F(ListScaleTest, EnsureVisibleReachesAFarEntryAfterScrolling) {
    Fill(500);
    Frames(3);
    for (int i = 0; i < 5; ++i) {
        list->ScrollDown(1);
        Frame();
    }
    // Entry 400 has been out of the view all along.
    list->EnsureVisible(400, false);
    Frames(2);
    EXPECT_EQ(list->GetScrollPosition(), 400 * 100 + 90 - 300);
    EXPECT_EQ(list->GetLastVisible(), 400);
    EXPECT_TRUE(container->GetTypedItem(400)->IsVisible());
    EXPECT_EQ(Y(400), 300 - 90);
    // And back above the view.
    list->EnsureVisible(3, false);
    Frames(2);
    EXPECT_EQ(list->GetScrollPosition(), 300);
    EXPECT_EQ(Y(3), 0);
}

TEST_F(ListScaleTest, TheOnEntryIsFoundWithoutLookingAtEveryEntry) {
    int64_t visits[2] = {};
    const int32_t counts[2] = {300, 3000};
    ForEachLength(counts, [&](int k, CountingContainer* counting) {
        Frames(2);
        int32_t index = -1;
        const int64_t before = counting->visits;
        EXPECT_FALSE(list->FindOnItem(-1, &index));
        // Far entries turned on by a click or by the program, lowest first, except one.
        container->GetTypedItem(250)->Click();
        container->GetTypedItem(120)->SetOn(true);
        EXPECT_TRUE(list->FindOnItem(-1, &index));
        EXPECT_EQ(index, 120);
        EXPECT_TRUE(list->FindOnItem(120, &index));
        EXPECT_EQ(index, 250);
        container->GetTypedItem(250)->SetOn(false);
        EXPECT_FALSE(list->FindOnItem(120, &index));
        for (int i = 0; i < 10; ++i) list->FindOnItem(120, &index);
        visits[k] = counting->visits - before;
        // An entry removed while on is no longer found; the rest are renumbered.
        container->GetTypedItem(250)->SetOn(true);
        ASSERT_TRUE(list->RemoveItem(120));
        EXPECT_TRUE(list->FindOnItem(-1, &index));
        EXPECT_EQ(index, 249);
    });
    EXPECT_EQ(visits[1], visits[0]) << "300 entries: " << visits[0] << ", 3000 entries: " << visits[1];
    EXPECT_LT(visits[0], 300);
}

TEST(ListPartsTest, NotifyFillsInTheListIndex) {
    std::vector<AvgUICallbackStatus> got;
    ref_ptr<AvgListParts> item(new AvgListParts([&](const AvgUICallbackStatus& s) { got.push_back(s); }));
    item->NotifyEvent("pick", 7);
    item->SetListIndex(4);
    item->NotifyEvent("pick", 8);
    item->Notify({"other", {}, {}, 2});
    item->Notify({"none", {}, {}, -1});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].index, -1);
    EXPECT_EQ(got[0].values, std::vector<int32_t>{7});
    EXPECT_EQ(got[1].index, 4);
    EXPECT_EQ(got[2].index, 2);
    EXPECT_EQ(got[3].index, 4);
    ref_ptr<AvgListParts> silent(new AvgListParts);
    silent->NotifyEvent("x", 1);  // no callback: nothing
}

}  // namespace
