/*
 * Drives QLibAppBase through a small subclass that notes each step in a trace, and checks how quit
 * requests, the current application and the interface manager act together. Run takes the subclass
 * through Initialize, Main and Terminate, and a test's body runs inside Main, so its expectations
 * see the state in mid-run. A quit request surfaces at the next DoFrame as a QLibAppQuitException,
 * which unwinds Main. The later tests swap, empty or remove the manager registered under
 * IQAppManager::IID and expect GetCurrentApp to follow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/interface_mng.h"
#include "interface_mng_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// An application whose main flow is given by the test.
class TestApp : public QLibAppBase {
public:
    explicit TestApp(Trace* trace) : m_trace(trace) {}
    void Initialize() override { m_trace->push_back("init"); }
    void Terminate() override { m_trace->push_back("term"); }
    void Main() override {
        // Noted from inside Main, so the trace shows that Run has made this application the
        // current one by then.
        m_trace->push_back(std::string("main current=") + (GetCurrentApp() == this ? "self" : "other"));
        if (body) body(this);
    }
    // May stay empty: Main then returns at once, which is enough for tests of what Run does around
    // it.
    std::function<void(TestApp*)> body;

private:
    Trace* m_trace;
};

class AppBase : public WithInterfaceMng {
protected:
    // Asks the interface manager itself, because a null from GetCurrentApp cannot tell a missing
    // manager from one without a current application.
    bool ManagerRegistered() {
        ref_ptr<IUnknown> p;
        return QLibSucceeded(QLibGetInterfaceMng()->GetInstance(IQAppManager::IID, p.OutPtr()));
    }
    // Shared by the applications of a test through a plain pointer; as a member of the fixture it
    // outlives the locals of the test body.
    Trace trace;
};

}  // namespace

TEST_F(AppBase, AQuitRequestEndsEveryLaterFrameStep) {
    ref_ptr<TestApp> app(new TestApp(&trace));
    EXPECT_NO_THROW(app->DoFrame());
    app->RequestQuit(123);
    EXPECT_THROW(app->DoFrame(), QLibAppQuitException);
    EXPECT_THROW(app->DoFrame(), QLibAppQuitException);
    try {
        app->DoFrame();
    } catch (QLibException& e) {
        // The exception does not carry the 123 given to RequestQuit: its value is 0 and its
        // message empty.
        EXPECT_EQ(e.GetValue(), 0);
        EXPECT_STREQ(e.GetMessage(), "");
    }
}

TEST_F(AppBase, RunGoesThroughItsStepsAndAQuitEndsMainQuietly) {
    ref_ptr<TestApp> app(new TestApp(&trace));
    app->body = [&](TestApp* self) {
        EXPECT_TRUE(self->IsRunning());
        self->RequestQuit(0);
        self->DoFrame();  // a nested wait stepping a frame
        trace.push_back("not reached");
    };
    EXPECT_EQ(app->Run(), 0);
    // The missing "not reached" shows that DoFrame threw, and "term" that Terminate still runs
    // after a quit.
    EXPECT_EQ(trace, (Trace{"init", "main current=self", "term"}));
    EXPECT_FALSE(app->IsRunning());
    EXPECT_EQ(GetCurrentApp(), nullptr);
    // AddRef returns the new count: the test's own reference and this one make 2, and one still
    // held elsewhere would make 3. The Release below takes the extra one back.
    EXPECT_EQ(app->AddRef(), 2u);  // the manager let go of its reference
    app->Release();
}

TEST_F(AppBase, TheRunLeavesItsOwnQuitFlagSet) {
    ref_ptr<TestApp> app(new TestApp(&trace));
    app->Run();
    EXPECT_TRUE(app->IsQuitRequested());
}

TEST_F(AppBase, RegisteringASecondApplicationAsksTheFirstToQuit) {
    ref_ptr<TestApp> a(new TestApp(&trace)), b(new TestApp(&trace));
    a->body = [&](TestApp* self) {
        // Replacing a while it runs sets its quit flag, which its next DoFrame turns into the
        // exception. EXPECT_THROW catches that, so a's Main returns normally.
        RegisterCurrentApp(b.Get());
        EXPECT_EQ(GetCurrentApp(), b.Get());
        EXPECT_THROW(self->DoFrame(), QLibAppQuitException);
    };
    a->Run();
    EXPECT_TRUE(a->IsQuitRequested());
    EXPECT_FALSE(b->IsQuitRequested());   // b is not running
    EXPECT_EQ(GetCurrentApp(), nullptr);  // the end of a's run clears the current one
}

// The question is a pure lookup; it is RegisterCurrentApp that makes the manager when there is
// none.
TEST_F(AppBase, GetCurrentAppBeforeAnyRunCreatesNothing) {
    EXPECT_EQ(GetCurrentApp(), nullptr);
    EXPECT_FALSE(ManagerRegistered());
    ref_ptr<TestApp> app(new TestApp(&trace));
    RegisterCurrentApp(app.Get());
    EXPECT_TRUE(ManagerRegistered());
    EXPECT_EQ(GetCurrentApp(), app.Get());
}

// Run swallows the quit exception but not this one, which leaves before Terminate: the trace has
// no "term" and the application still counts as running.
TEST_F(AppBase, OtherExceptionsPassOutOfRun) {
    ref_ptr<TestApp> app(new TestApp(&trace));
    app->body = [](TestApp*) { throw std::runtime_error("broken"); };
    EXPECT_THROW(app->Run(), std::runtime_error);
    EXPECT_EQ(trace, (Trace{"init", "main current=self"}));
    EXPECT_TRUE(app->IsRunning());
}

TEST_F(AppBase, CommandLineAndFlag) {
    ref_ptr<TestApp> app(new TestApp(&trace));
    EXPECT_EQ(app->GetCommandLine(), "");
    app->SetCommandLine("load:save01 表示");
    EXPECT_EQ(app->GetCommandLine(), "load:save01 表示");
    app->SetCommandLine("");
    EXPECT_EQ(app->GetCommandLine(), "");
    app->SetCommandLine(nullptr);
    EXPECT_EQ(app->GetCommandLine(), "");
    EXPECT_TRUE(app->GetFlag());
    // The flag was true and the call returns false, so the result is not the previous value.
    EXPECT_FALSE(app->SetFlag(false));
    EXPECT_FALSE(app->GetFlag());
    EXPECT_TRUE(app->IsActive());
}

TEST_F(AppBase, TheManagerGoesWithTheInterfaceManager) {
    ref_ptr<TestApp> app(new TestApp(&trace));
    RegisterCurrentApp(app.Get());
    QLibReleaseInterfaceMng();
    EXPECT_EQ(GetCurrentApp(), nullptr);
    EXPECT_EQ(app->AddRef(), 2u);  // the manager's reference went with it
    app->Release();
}

namespace {

// An application manager that counts the questions it is asked.
class CountingManager : public QLibAppManager {
public:
    IQApp* GetCurrent() override {
        // Counted before the base class answers, so the answers stay the real ones and a test can
        // tell whether this manager was reached at all.
        ++asked;
        return QLibAppManager::GetCurrent();
    }
    int asked = 0;
};

}  // namespace

TEST_F(AppBase, EveryChangeOfTheCurrentApplicationIsSeenAtTheNextQuestion) {
    ref_ptr<TestApp> a(new TestApp(&trace)), b(new TestApp(&trace));
    RegisterCurrentApp(a.Get());
    EXPECT_EQ(GetCurrentApp(), a.Get());
    EXPECT_EQ(GetCurrentApp(), a.Get());
    RegisterCurrentApp(b.Get());  // replaced
    EXPECT_EQ(GetCurrentApp(), b.Get());
    ref_ptr<IQAppManager> mng;
    ASSERT_TRUE(QLibSucceeded(QLibGetInterfaceMng()->GetInstance(IQAppManager::IID, mng.OutPtr())));
    // Set on the manager directly, past RegisterCurrentApp, so an answer remembered at
    // registration would be stale here.
    mng->SetCurrent(nullptr);  // cleared
    EXPECT_EQ(GetCurrentApp(), nullptr);
    mng->SetCurrent(a.Get());
    EXPECT_EQ(GetCurrentApp(), a.Get());
}

TEST_F(AppBase, AManagerRegisteredInPlaceOfTheOldOneOrRemovedIsSeenAtOnce) {
    ref_ptr<TestApp> a(new TestApp(&trace)), b(new TestApp(&trace));
    ref_ptr<CountingManager> first(new CountingManager), second(new CountingManager);
    first->SetCurrent(a.Get());
    second->SetCurrent(b.Get());
    IQInterfaceMng* ifm = QLibGetInterfaceMng();
    ifm->RegisterInstance(IQAppManager::IID, first.Get());
    EXPECT_EQ(GetCurrentApp(), a.Get());
    EXPECT_EQ(GetCurrentApp(), a.Get());
    EXPECT_EQ(first->asked, 2);  // asked every time, as the application may change
    ifm->RegisterInstance(IQAppManager::IID, second.Get());
    EXPECT_EQ(GetCurrentApp(), b.Get());
    // Registering null removes the entry. The question after it reaches neither manager, so the
    // counts stay at 2 and 1.
    ifm->RegisterInstance(IQAppManager::IID, nullptr);
    EXPECT_EQ(GetCurrentApp(), nullptr);
    EXPECT_EQ(first->asked, 2);
    EXPECT_EQ(second->asked, 1);
}

TEST_F(AppBase, AManagerTornDownWithItsInterfaceManagerIsNeverAskedAgain) {
    ref_ptr<TestApp> a(new TestApp(&trace));
    ref_ptr<CountingManager> old(new CountingManager);  // outlives its registration
    old->SetCurrent(a.Get());
    QLibGetInterfaceMng()->RegisterInstance(IQAppManager::IID, old.Get());
    EXPECT_EQ(GetCurrentApp(), a.Get());
    // Released, then released and made anew (perhaps at the same address), emptied by a
    // parent that has no manager registered.
    QLibReleaseInterfaceMng();
    EXPECT_EQ(GetCurrentApp(), nullptr);
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    EXPECT_EQ(GetCurrentApp(), nullptr);
    // The new interface manager starts without the old registration, so it has to be made again
    // before a is found.
    QLibGetInterfaceMng()->RegisterInstance(IQAppManager::IID, old.Get());
    EXPECT_EQ(GetCurrentApp(), a.Get());
    ref_ptr<QLibInterfaceMngClass> parent(new QLibInterfaceMngClass("parent"));
    // With a parent set, its empty table decides although old is still registered in the child;
    // taking the parent away brings a back without registering again.
    static_cast<QLibInterfaceMngClass*>(QLibGetInterfaceMng())->SetParent(parent.Get());
    EXPECT_EQ(GetCurrentApp(), nullptr);  // the parent answers now
    static_cast<QLibInterfaceMngClass*>(QLibGetInterfaceMng())->SetParent(nullptr);
    EXPECT_EQ(GetCurrentApp(), a.Get());
    // Taken before the teardown: an equal count at the end shows that the null came without a call
    // to the old manager.
    const int asked = old->asked;
    QLibReleaseInterfaceMng();
    ASSERT_EQ(QLibCreateInterfaceMng(), QLIB_S_OK);
    EXPECT_EQ(GetCurrentApp(), nullptr);
    EXPECT_EQ(old->asked, asked);
}
