/*
 * Checks how a micro thread starts, halts, ends and is stopped, first on its own and then as the
 * body of a job in a tree. Bodies write words to a shared Trace, and a Local on the body's stack
 * adds "unwound" when it is destroyed, so one vector shows both the order of steps and whether the
 * stack was cleaned up. Resume passes control into the body and returns true while the body is
 * halted. In the job tests Root's Frame walks the tree, and Process gives the body its next turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "core/job.h"
#include "core/micro_thread.h"
#include "platform/fiber.h"
#include "platform/message_box.h"

#include <cstdio>

namespace {

using Trace = std::vector<std::string>;

// Placed first in a body, so its entry comes after the body's other entries, whether the body
// returns or is stopped halfway.
struct Local {
    Trace* trace;
    ~Local() { trace->push_back("unwound"); }
};

// Needs one Resume more than it has halts: with 2 halts, two calls end in Yield and the third
// leaves the loop and returns.
class Steps : public QLibMicroThread {
public:
    Steps(Trace* trace, int halts) : QLibMicroThread(32768), m_trace(trace), m_halts(halts) {}
    void Main() override {
        Local local{m_trace};
        for (int i = 0; i < m_halts; ++i) {
            m_trace->push_back("step" + std::to_string(i));
            // Continues here on the next Resume. When the thread is stopped instead, control
            // leaves the body from this point, so neither the next step nor "done" is recorded.
            Yield();
        }
        m_trace->push_back("done");
    }

private:
    // Borrowed. The trace must outlive the thread, because destroying a halted thread still writes
    // "unwound"; the tests therefore declare the trace first.
    Trace* m_trace;
    int m_halts;
};

}  // namespace

TEST(MicroThread, ABodyThatReturnsAtOnce) {
    Trace trace;
    Steps t(&trace, 0);
    // A thread that has not been resumed yet also counts as finished, so IsFinished alone does not
    // tell that the body ran.
    EXPECT_TRUE(t.IsFinished());
    EXPECT_FALSE(t.Resume());
    EXPECT_FALSE(t.HasFiber());
    EXPECT_EQ(trace, (Trace{"done", "unwound"}));
}

TEST(MicroThread, HaltingTwiceTakesThreeResumes) {
    Trace trace;
    Steps t(&trace, 2);
    EXPECT_TRUE(t.Resume());
    EXPECT_TRUE(t.IsSuspended());
    EXPECT_FALSE(t.IsFinished());
    EXPECT_TRUE(t.HasFiber());
    EXPECT_TRUE(t.Resume());
    // The third call finds i at 2, runs to the end of Main and reports false; the fiber is gone by
    // the time it returns.
    EXPECT_FALSE(t.Resume());
    EXPECT_TRUE(t.IsFinished());
    EXPECT_FALSE(t.HasFiber());
    EXPECT_EQ(trace, (Trace{"step0", "step1", "done", "unwound"}));
}

TEST(MicroThread, StoppingAHaltedBodyUnwindsIt) {
    Trace trace;
    Steps t(&trace, 5);
    t.Resume();
    t.Stop();
    EXPECT_TRUE(t.IsFinished());
    EXPECT_FALSE(t.HasFiber());
    // Only "step0" ran out of five, yet the local's destructor did its work: a stop unwinds the
    // fiber's stack and does not just drop it.
    EXPECT_EQ(trace, (Trace{"step0", "unwound"}));
    t.Stop();  // nothing left to stop
}

TEST(MicroThread, DestroyingAHaltedBodyUnwindsIt) {
    Trace trace;
    {
        Steps t(&trace, 5);
        t.Resume();
        t.Resume();
    }
    EXPECT_EQ(trace, (Trace{"step0", "step1", "unwound"}));
}

namespace {
class SelfStop : public QLibMicroThread {
public:
    explicit SelfStop(Trace* trace) : QLibMicroThread(32768), m_trace(trace) {}
    void Main() override {
        Local local{m_trace};
        m_trace->push_back("before");
        // Does not return when called from inside the body: the stack unwinds from here, so
        // "after" stays out of the trace.
        Stop();
        m_trace->push_back("after");
    }

private:
    Trace* m_trace;
};
}  // namespace

TEST(MicroThread, ABodyThatStopsItselfUnwindsAtOnce) {
    Trace trace;
    SelfStop t(&trace);
    EXPECT_FALSE(t.Resume());
    EXPECT_EQ(trace, (Trace{"before", "unwound"}));
}

// One thread object can serve several bodies in turn. Each Reset comes after the previous body has
// finished, and the callbacks hold the trace by reference.
TEST(MicroThread, ResetStartsANewBodyAfterTheOldOne) {
    Trace trace;
    QLibMicroThread t(32768);
    auto first = MakeFunctionCallback<void()>([&] { trace.push_back("first"); });
    auto second = MakeFunctionCallback<void()>([&] { trace.push_back("second"); });
    ref_ptr<IQFunctionContainer> c1(new QLibFunctionContainer_v0(first));
    ref_ptr<IQFunctionContainer> c2(new QLibFunctionContainer_v0(second));
    EXPECT_EQ(t.Reset(c1.Get(), 65536), QLIB_S_OK);
    EXPECT_FALSE(t.Resume());
    EXPECT_EQ(t.Reset(c2.Get(), 65536), QLIB_S_OK);
    EXPECT_FALSE(t.Resume());
    EXPECT_EQ(trace, (Trace{"first", "second"}));
}

TEST(MicroThread, AnApplicationQuitLeavesTheBodyAndReachesTheResumer) {
    QLibMicroThread t(32768);
    bool unwound = false;
    auto body = MakeFunctionCallback<void()>([&] {
        struct Guard {
            bool* flag;
            ~Guard() { *flag = true; }
        } g{&unwound};
        // Unwinds the body's own stack first, which sets the flag through Guard, and then comes
        // out of Resume in the caller. The thread is left finished, without a fiber.
        throw QLibAppQuitException();
    });
    ref_ptr<IQFunctionContainer> c(new QLibFunctionContainer_v0(body));
    t.Reset(c.Get(), 32768);
    EXPECT_THROW(t.Resume(), QLibAppQuitException);
    EXPECT_TRUE(unwound);
    EXPECT_TRUE(t.IsFinished());
    EXPECT_FALSE(t.HasFiber());
}

namespace {
// Boxes of the dying child go to standard error only (no log file in the test folder).
void BoxesToStderr() {
    // The death tests match their pattern against the child's standard error, so the box text has
    // to be written there.
    platform::SetMessageBoxSink([](const char*, const char* text, void*) { std::fprintf(stderr, "box:%s\n", text); });
}
}  // namespace

TEST(MicroThreadDeathTest, OtherExceptionsAreFatal) {
    // In this style the child process runs the test binary afresh up to the EXPECT_EXIT statement,
    // instead of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BoxesToStderr();
            QLibMicroThread t(32768);
            auto body = MakeFunctionCallback<void()>([] { throw std::runtime_error("bad body"); });
            ref_ptr<IQFunctionContainer> c(new QLibFunctionContainer_v0(body));
            t.Reset(c.Get(), 32768);
            t.Resume();
        },
        ::testing::ExitedWithCode(255), "bad body");
}

TEST(MicroThreadDeathTest, HaltOutsideAMicroThreadIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BoxesToStderr();
            ref_ptr<QLibJob> job(new QLibJob);
            job->_halt();
        },
        ::testing::ExitedWithCode(255), "box:JOB");
}

namespace {

// A job whose work is written as straight-line code.
class Worker : public QLibJob {
public:
    Worker(Trace* trace, int frames) : m_trace(trace), m_frames(frames) {}
    void OnEnd() override {
        // Recorded before the base call, so whatever the base class tears down shows up after
        // "end" in the trace.
        m_trace->push_back("end");
        QLibJob::OnEnd();
    }
    void MicroThreadMain() override {
        Local local{m_trace};
        for (int i = 0; i < m_frames; ++i) {
            m_trace->push_back("frame" + std::to_string(i));
            _halt();
        }
        m_trace->push_back("body done");
    }

private:
    Trace* m_trace;
    int m_frames;
};

class Root : public QLibJob {
public:
    QLibJob* GetRoot() override { return this; }
    void Frame() {
        // Runs Process on the jobs the walk visits. The callback is held by v, which lives until
        // Walk returns.
        auto v = MakeFunctionCallback<void(QLibJob*)>([](QLibJob* j) { j->Process(); });
        Walk(this, v.Get());
    }
};

}  // namespace

TEST(JobMicroThread, TheBodyRunsOncePerFrameAndTheJobClosesWhenItEnds) {
    Trace trace;
    ref_ptr<Root> root(new Root);
    ref_ptr<Worker> w(new Worker(&trace, 2));
    EXPECT_EQ(w->StartMicroThread(16384), QLIB_S_OK);
    root->AddChild(w.Get(), 0);
    root->Frame();  // joins, and the walk goes on into it: its first update
    EXPECT_EQ(trace, (Trace{"frame0"}));
    root->Frame();
    // With 2 frames the third update finds i at 2, so it records no "frame2" and goes straight to
    // "body done".
    root->Frame();  // the body returns: the job closes itself
    EXPECT_EQ(trace, (Trace{"frame0", "frame1", "body done", "unwound"}));
    // Closing does not detach the job at once: it keeps its parent until the next frame, and only
    // then does OnEnd add "end".
    EXPECT_EQ(w->GetParent(), root.Get());
    root->Frame();
    EXPECT_EQ(w->GetParent(), nullptr);
    EXPECT_EQ(trace.back(), "end");
}

TEST(JobMicroThread, LeavingTheTreeStopsTheBody) {
    Trace trace;
    ref_ptr<Root> root(new Root);
    ref_ptr<Worker> w(new Worker(&trace, 100));
    w->StartMicroThread(16384);
    root->AddChild(w.Get(), 0);
    root->Frame();
    root->Frame();
    w->Close();
    root->Frame();  // the root removes it before the walk reaches it
    // Close itself adds nothing to the trace. The next frame ends the job first and unwinds the
    // halted body after that, without giving it a "frame2".
    EXPECT_EQ(trace, (Trace{"frame0", "frame1", "end", "unwound"}));
    EXPECT_TRUE(w->GetMicroThread()->IsFinished());
    EXPECT_FALSE(w->GetMicroThread()->HasFiber());
}

TEST(JobMicroThread, ReplacingAHaltedMicroThreadStopsTheOldBody) {
    Trace trace;
    ref_ptr<Root> root(new Root);
    ref_ptr<Worker> w(new Worker(&trace, 100));
    w->StartMicroThread(16384);
    root->AddChild(w.Get(), 0);
    root->Frame();
    // The old body is unwound inside this call, before the new one has run. The next frame then
    // starts from i = 0, which gives a second "frame0".
    w->StartMicroThread(16384);
    EXPECT_EQ(trace, (Trace{"frame0", "unwound"}));
    root->Frame();
    EXPECT_EQ(trace.back(), "frame0");
}
