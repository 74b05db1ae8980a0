// The choice menu.
#include "director_fixture.h"

using namespace directortest;

namespace {

// Runs ShowMenu on an opened and started director with fake windows. ShowMenu blocks while it
// waits, so a test sets onFrame beforehand and acts from inside the frames that the call steps.
class ChoiceMenuTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        OpenDirector();
        text.Reset(new FakeTextWindow);
        menuWindow.Reset(new FakeMenuWindow);
        director->SetTextWindow(text.Get());
        director->SetMenuWindow(menuWindow.Get());
        Step();
        menu = CreateCDBNode();
        // Restarts the count after the set-up frame, so that frame 1 in a hook is the first frame
        // ShowMenu waits for.
        frames = 0;
    }
    ref_ptr<FakeTextWindow> text;
    ref_ptr<FakeMenuWindow> menuWindow;
    ref_ptr<IQCDBNode> menu;
};

}  // namespace

TEST_F(ChoiceMenuTest, ChoiceAboveTheTextWindow) {
    bool seenOnStage = false;
    int muteCalls = 0;
    player->RegisterRequest(
        "probe",
        MakeFunctionCallback<QLIB_SC_SEQ_RESULT(const char*, const char*, IQScPlayer*)>([&](const char*, const char*,
                                                                                            IQScPlayer*) {
            ++muteCalls;
            return QLIB_SC_SEQ_CONTINUE;
        }).Get());
    // Parent and priority are sampled during the wait because the window is detached again by the
    // time ShowMenu returns.
    onFrame = [&](int frame) {
        if (menuWindow->GetParent() == director->GetStageSprite() && menuWindow->GetPriority() == 110)
            seenOnStage = true;
        // Posted three frames before the decision, so the wait has to serve the request and then
        // go on.
        if (frame == 5) player->PostRequest("probe", "");
        if (frame == 8) menuWindow->decided = true;
    };
    // Compared as a difference, so thumbnails made during set-up do not count.
    const int thumbs = player->thumbnails;
    EXPECT_EQ(director->ShowMenu(menu.Get()), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(seenOnStage);
    EXPECT_EQ(muteCalls, 1) << "a request that continues keeps the menu waiting";
    EXPECT_EQ(menuWindow->setups, 1);
    ASSERT_EQ(menuWindow->effects.size(), 2u);
    EXPECT_EQ(menuWindow->effects[0], "open");
    EXPECT_EQ(menuWindow->effects[1], "close");
    EXPECT_EQ(player->thumbnails, thumbs + 1);
    EXPECT_FALSE(menuWindow->IsAttached());
    EXPECT_EQ(director->GetMenuWindow(), menuWindow.Get()) << "kept for the next menu";
}

// Nothing sets decided here, so the request is what ends the wait.
TEST_F(ChoiceMenuTest, QuitDuringTheChoice) {
    onFrame = [&](int frame) {
        if (frame == 4) player->PostRequest("quit", "");
    };
    EXPECT_EQ(director->ShowMenu(menu.Get()), QLIB_SC_SEQ_EXIT);
    ASSERT_EQ(menuWindow->effects.size(), 2u);
    EXPECT_EQ(menuWindow->effects[1], "close") << "the closing effect still plays";
    EXPECT_FALSE(menuWindow->IsAttached());
}

TEST_F(ChoiceMenuTest, QuitExceptionClosesTheWindow) {
    onFrame = [&](int frame) {
        if (frame == 3) app->RequestQuit(0);
    };
    EXPECT_THROW(director->ShowMenu(menu.Get()), QLibAppQuitException);
    onFrame = nullptr;
    // Held in app as well as registered, since TearDown unregisters the current application only
    // if it is this one.
    app.Reset(new StepApp);  // a fresh application to look at the stage with
    app->step = [this] { Frame(frameMs); };
    RegisterCurrentApp(app.Get());
    Step();
    EXPECT_FALSE(menuWindow->IsAttached());
}

TEST_F(ChoiceMenuTest, NoChoiceWindow) {
    director->SetMenuWindow(nullptr);
    // Stays 0 only if ShowMenu returns without waiting for a frame.
    frames = 0;
    EXPECT_EQ(director->ShowMenu(menu.Get()), QLIB_SC_SEQ_CONTINUE);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(player->errors.size(), 1u);
}
