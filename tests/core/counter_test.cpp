/*
 * Runs the counters on a clock the test moves by hand, so each expected time is exact. QLibCounter
 * turns that clock into a delta for each tick and a running total, while QLibTimeCounter measures
 * against the counter registered as the IQCounter singleton and so moves when that one ticks. The
 * fixture therefore needs the interface manager first, then the registered counter.
 */
#include <gtest/gtest.h>

#include "core/counter.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "platform/clock.h"
#include "platform/message_box.h"

TEST(Counter, FirstTickCountsNothing) {
    platform::ManualClock clock(1000);
    ref_ptr<QLibCounter> c(new QLibCounter);
    clock.Advance(50);
    // The first tick just sets the point to measure from, so the 50 ms before it are dropped.
    // Reset makes the next tick a first one again: the 30 ms after it are lost, and the following
    // 30 give 530.
    EXPECT_EQ(c->Tick(), 0);
    EXPECT_EQ(c->GetTotal(), 0);
    clock.Advance(16);
    EXPECT_EQ(c->Tick(), 16);
    EXPECT_EQ(c->GetDelta(), 16);
    EXPECT_EQ(c->GetTotal(), 16);
    EXPECT_EQ(c->Reset(500), 500);
    clock.Advance(30);
    EXPECT_EQ(c->Tick(), 0);
    EXPECT_EQ(c->GetTotal(), 500);
    clock.Advance(30);
    EXPECT_EQ(c->Tick(), 30);
    EXPECT_EQ(c->GetTotal(), 530);
}

TEST(Counter, CrossesTheWrapOfThePlatformClock) {
    platform::ManualClock clock(0xFFFFFFFFu - 5);
    ref_ptr<QLibCounter> c(new QLibCounter);
    c->Tick();
    clock.Set(6);
    // From 0xFFFFFFFA it is 6 steps to the wrap and 6 more to the new value; unsigned 32-bit
    // subtraction gives the same 12.
    EXPECT_EQ(c->Tick(), 12);
}

TEST(Counter, PausingDropsTheTimeAndNeverCatchesUp) {
    platform::ManualClock clock(0);
    ref_ptr<QLibCounter> c(new QLibCounter);
    c->Tick();
    EXPECT_TRUE(c->SetPause(true));
    EXPECT_TRUE(c->GetPause());
    clock.Advance(100);
    EXPECT_EQ(c->Tick(), 0);
    clock.Advance(100);
    EXPECT_EQ(c->Tick(), 0);
    c->SetPause(false);
    clock.Advance(7);
    // The 200 ms that passed during the pause are gone for good: this tick gives 7, not 207.
    EXPECT_EQ(c->Tick(), 7);
    EXPECT_EQ(c->GetTotal(), 7);
    c->SetPause(true);
    c->Reset(0);
    EXPECT_FALSE(c->GetPause());
}

namespace {

class TimeCounter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
        counter = new QLibCounter;
        QLibIfSingleton<IQCounter>::Set(IQCounter::IID, counter);
        // Uses up the first tick, which counts nothing, so that a test's first Frame counts in
        // full.
        counter->Tick();
    }
    void TearDown() override { QLibReleaseInterfaceMng(); }
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        counter->Tick();
    }
    platform::ManualClock clock{0};
    QLibCounter* counter = nullptr;
};

}  // namespace

TEST_F(TimeCounter, MeasuresFromTheStartValue) {
    QLibTimeCounter t;
    EXPECT_EQ(t.GetClock(), counter);
    EXPECT_EQ(t.GetTime(), 0);
    t.Start(500, 3);
    EXPECT_EQ(t.GetPhase(), 3);
    for (int i = 0; i < 10; ++i) Frame(10);
    // The start value 500 plus ten frames of 10 ms.
    EXPECT_EQ(t.GetTime(), 600);
    clock.Advance(5);  // between ticks the time does not move
    EXPECT_EQ(t.GetTime(), 600);
    EXPECT_EQ(t.GetTime(), 600);
    t.SetTime(0);
    Frame(20);
    EXPECT_EQ(t.GetTime(), 25);  // the 5 ms outside the frame count at the next tick
    t.SetPhase(-1);
    EXPECT_EQ(t.GetPhase(), -1);
}

TEST_F(TimeCounter, PausedStretchesDoNotCount) {
    QLibTimeCounter t;
    t.Start(0, 0);
    Frame(300);
    t.Pause(true);
    t.Pause(true);  // a second pause changes nothing
    EXPECT_TRUE(t.IsPaused());
    Frame(200);
    EXPECT_EQ(t.GetTime(), 300);
    t.Pause(false);
    Frame(100);
    EXPECT_EQ(t.GetTime(), 400);
}

TEST_F(TimeCounter, StartKeepsThePausedState) {
    QLibTimeCounter t;
    t.Pause(true);
    t.Start(50, 1);
    Frame(100);
    EXPECT_TRUE(t.IsPaused());
    // Start sets the value to 50 but does not lift the pause, so the frame of 100 ms adds nothing.
    EXPECT_EQ(t.GetTime(), 50);
}

TEST_F(TimeCounter, AClockPausedByTheApplicationStopsEveryCounter) {
    QLibTimeCounter t;
    t.Start(0, 0);
    Frame(10);
    counter->SetPause(true);
    Frame(1000);
    counter->SetPause(false);
    Frame(10);
    // The two frames of 10 ms count; the 1000 ms between them never reach the total of the shared
    // counter, so no time counter sees them.
    EXPECT_EQ(t.GetTime(), 20);
}

TEST(TimeCounterWithoutClock, ReportsAndStandsStill) {
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    // In place before the counters are made, so that their reports are caught. There is one box
    // for each counter, however often t is used afterwards.
    platform::MessageBoxCapture boxes;
    {
        QLibTimeCounter t;
        QLibSystemTimeCounter s;
        t.Start(7, 0);
        EXPECT_EQ(t.GetTime(), 7);
        EXPECT_EQ(t.GetClock(), nullptr);
    }
    QLibReleaseInterfaceMng();
    auto got = boxes.Boxes();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "QLibTimeCounter:ベースとなるカウンターがセットされていません");
    EXPECT_EQ(got[1].text, "QLibSystemTimeCounter:ベースとなるカウンターがセットされていません");
}

TEST(Counter, CreatedByClassGuid) {
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    ref_ptr<IQCounter> c;
    EXPECT_EQ(CreateObject(QLibCounter::CLSID, c), QLIB_S_OK);
    EXPECT_NE(c.Get(), nullptr);
    // Lets the counter go before the interface manager is released, as the pointer itself lives to
    // the end of the test.
    c = nullptr;
    QLibReleaseInterfaceMng();
}
