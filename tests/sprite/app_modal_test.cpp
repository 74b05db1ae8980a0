// Modal dialogs and boxes over the application's frames, with the sprite library's root
// job and the real display in a window: what they cost while they wait, counted in
// pictures shown, and that the input which ends the wait still arrives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/counting_overlay.h"
#include "core/interface_mng.h"
#include "platform/message_box.h"
#include "platform/ui_dialogs.h"
#include "platform/window.h"
#include "shell/app.h"
#include "sprite/sprite_factories.h"
#include "tools/synthetic_input.h"

namespace {

std::function<void()> g_onFrame;

// An application with its window and display over a scene without sprites, as at the
// first start, when the save-folder dialogs wait before the game has drawn anything.
class AppModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLibAddSpriteFactoryRows();
        mng = std::make_unique<QLibInterfaceMng>();  // made after the rows, which it reads
        if (!platform::VideoAvailable())
            GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
        app.Reset(new QLibApp);
        AppInfo info;
        info.title = "modal";
        info.width = 320;
        info.height = 240;
        app->SetAppInfo(&info, nullptr);
        app->Initialize();
        ASSERT_NE(app->GetWindow(), nullptr);
        window = app->GetWindow()->GetHWND();
        ASSERT_NE(window, nullptr);
        sdlId = SDL_GetWindowID(static_cast<SDL_Window*>(window->GetNativeHandle()));
        QLibApp::SetFrameObserver([] {
            if (g_onFrame) g_onFrame();
        });
        for (int i = 0; i < 5; ++i) app->DoFrame();
    }
    void TearDown() override {
        QLibApp::SetFrameObserver(nullptr);
        g_onFrame = nullptr;
        if (app) app->Terminate();
        app.Release();
        mng.reset();
    }

    std::unique_ptr<QLibInterfaceMng> mng;
    ref_ptr<QLibApp> app;
    platform::HWND window = nullptr;
    Uint32 sdlId = 0;
};

constexpr int kSettle = 10, kRest = 40;
// The dialogs' font is built on a worker from the first window on; the frame that takes it
// draws the dialog again, once. On a busy machine that can come late, so the count at rest
// starts only once it is taken (bounded in frames: each waits for its frame time).
constexpr int kFontFrames = 6000;

// A dialog the program runs itself (the save-folder notice): the frames go on while it
// waits; once it is drawn they show nothing new, and a click on a button after that
// rest, quick as it comes, presses it.
TEST_F(AppModalTest, ADialogAtRestShowsNothingNewUntilAClickAnswersIt) {
    std::unique_ptr<platform::Dialog> box = platform::CreateMessageBox(
        window, "確認", "セーブデータの保存先を選んでください", {{10, "はい"}, {11, "いいえ"}}, 10, 11);
    ASSERT_NE(box, nullptr);
    qlibtest::CountingOverlay shown(window);
    int frames = 0, shownBefore = 0, shownAtRest = -1, answer = 0, fontAt = -1;
    for (; frames < kFontFrames + 1000 && answer == 0; ++frames) {
        if (fontAt < 0 && (!platform::UiFontBuilding() || frames == kFontFrames)) fontAt = frames;
        if (fontAt < 0) {
        } else if (frames == fontAt + kSettle) {
            shownBefore = shown.shown;
        } else if (frames == fontAt + kSettle + kRest) {
            shownAtRest = shown.shown - shownBefore;
            const platform::ScreenRect b = box->GetControlRect(11);
            synthetic::Click(sdlId, (b.left + b.right) / 2, (b.top + b.bottom) / 2 + window->GetClientTop());
        }
        app->DoFrame();
        platform::DialogEvent event;
        while (box->PollEvent(&event))
            if (event.code == platform::DialogEvent::Code::Clicked) answer = event.id;
    }
    EXPECT_LT(fontAt, kFontFrames) << "the dialogs' font was never built";
    EXPECT_GT(shownBefore, 0) << "the dialog was never shown";
    EXPECT_EQ(shownAtRest, 0) << "frames over a dialog at rest showed the window again";
    EXPECT_EQ(answer, 11) << "the click after the rest did not press the button";
    EXPECT_LE(frames, fontAt + kSettle + kRest + 5);
}

// A question through the message box sinks: the window layer draws it and steps the
// application's frames while it waits; at rest nothing new is shown, and a key after
// the rest answers it.
TEST_F(AppModalTest, AQuestionAtRestShowsNothingNewUntilAKeyAnswersIt) {
    auto box = platform::SetMessageBoxSink(nullptr);
    auto question = platform::SetQuestionSink(nullptr);
    qlibtest::CountingOverlay* shown = nullptr;
    int frames = 0, shownBefore = 0, shownAtRest = -1, fontAt = -1;
    g_onFrame = [&] {
        ++frames;
        if (frames == 1) shown = new qlibtest::CountingOverlay(window);  // the box made the layer
        if (fontAt < 0 && (!platform::UiFontBuilding() || frames == kFontFrames)) fontAt = frames;
        if (fontAt < 0) return;
        if (frames == fontAt + kSettle) shownBefore = shown->shown;
        if (frames == fontAt + kSettle + kRest) {
            shownAtRest = shown->shown - shownBefore;
            synthetic::KeyPress(sdlId, SDL_SCANCODE_ESCAPE);
        }
        if (frames > fontAt + 1000 && frames % 10 == 0) synthetic::KeyPress(sdlId, SDL_SCANCODE_ESCAPE);
    };
    const bool yes = platform::AskQuestion("確認", "終了してもよろしいですか？", platform::QuestionKind::YesNo, window);
    g_onFrame = nullptr;
    delete shown;
    platform::SetMessageBoxSink(std::move(box));
    platform::SetQuestionSink(std::move(question));
    EXPECT_FALSE(yes);
    EXPECT_LT(fontAt, kFontFrames) << "the dialogs' font was never built";
    EXPECT_GT(shownBefore, 0) << "the question was never shown";
    EXPECT_EQ(shownAtRest, 0) << "frames over a question at rest showed the window again";
    EXPECT_LE(frames, fontAt + kSettle + kRest + 5) << "the key after the rest did not answer the question";
}

}  // namespace
