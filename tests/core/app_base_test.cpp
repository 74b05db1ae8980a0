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
        m_trace->push_back(std::string("main current=") + (GetCurrentApp() == this ? "self" : "other"));
        if (body) body(this);
    }
    std::function<void(TestApp*)> body;

private:
    Trace* m_trace;
};

class AppBase : public WithInterfaceMng {
protected:
    bool ManagerRegistered() {
        ref_ptr<IUnknown> p;
        return QLibSucceeded(QLibGetInterfaceMng()->GetInstance(IQAppManager::IID, p.OutPtr()));
    }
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
    EXPECT_EQ(trace, (Trace{"init", "main current=self", "term"}));
    EXPECT_FALSE(app->IsRunning());
    EXPECT_EQ(GetCurrentApp(), nullptr);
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
        RegisterCurrentApp(b.Get());
        EXPECT_EQ(GetCurrentApp(), b.Get());
        EXPECT_THROW(self->DoFrame(), QLibAppQuitException);
    };
    a->Run();
    EXPECT_TRUE(a->IsQuitRequested());
    EXPECT_FALSE(b->IsQuitRequested());   // b is not running
    EXPECT_EQ(GetCurrentApp(), nullptr);  // the end of a's run clears the current one
}

TEST_F(AppBase, GetCurrentAppBeforeAnyRunCreatesNothing) {
    EXPECT_EQ(GetCurrentApp(), nullptr);
    EXPECT_FALSE(ManagerRegistered());
    ref_ptr<TestApp> app(new TestApp(&trace));
    RegisterCurrentApp(app.Get());
    EXPECT_TRUE(ManagerRegistered());
    EXPECT_EQ(GetCurrentApp(), app.Get());
}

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
