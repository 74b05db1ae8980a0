// Message boxes while a window shows a picture: the window layer draws them in the
// window (modal, Japanese buttons, Enter = default, Esc = cancel) and never takes a box
// from the program's own sink; with no sink at all a box nobody expects fails the test.
#include <SDL.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/counting_overlay.h"
#include "platform/clock.h"
#include "platform/imgui/ui_context.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/text_encoding.h"
#include "platform/ui_dialogs.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "tools/synthetic_input.h"

namespace {

using platform::ScreenRect;

class WindowMessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::VideoAvailable()) GTEST_FAIL() << "no video driver";
        OpenWindow();
    }
    // A window showing a grey picture (the one before is closed first).
    void OpenWindow() {
        presenter.reset();
        window.reset();
        window = platform::CreateNativeWindow("box", 0, 0, 640, 480, WS_CAPTION);
        ASSERT_NE(window, nullptr);
        window->Show(true);
        presenter = platform::CreatePresenter(window.get(), false);
        ASSERT_NE(presenter, nullptr);
        presenter->SetFrameSize(640, 480);
        std::vector<uint32_t> grey(640 * 480, 0xFF404040u);
        presenter->Upload(grey.data(), 640 * 4, ScreenRect{0, 0, 640, 480});
        id = SDL_GetWindowID(static_cast<SDL_Window*>(window->GetNativeHandle()));
        Frame();
    }
    void TearDown() override {
        platform::SetModalFrameStep(nullptr);
        presenter.reset();
        window.reset();
        platform::Message m;
        while (platform::PeekMessage(&m, true)) {}
    }
    // One frame as an application draws it: the queue, the layer, the picture.
    void Frame() {
        platform::Message m;
        while (platform::PeekMessage(&m, true)) {}
        platform::PrepareUiFrame(window.get());
        int32_t cw = 0, ch = 0;
        window->GetClientSize(&cw, &ch);
        presenter->Present(ScreenRect{0, 0, 640, 480}, ScreenRect{0, 0, cw, ch}, false);
    }
    void Key(SDL_Scancode code) { synthetic::KeyPress(id, code); }
    // Pixels of the window that are not the picture's grey (dimmed or not: a modal box
    // dims the picture under it).
    size_t DrawnOver() {
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        if (!presenter->ReadPixels(&pixels, &w, &h)) return 0;
        std::map<uint32_t, size_t> colours;
        for (uint32_t p : pixels) ++colours[p & 0xFFFFFFu];
        size_t most = 0;
        for (const auto& [colour, n] : colours) most = std::max(most, n);
        return pixels.size() - most;
    }

    std::unique_ptr<platform::NativeWindow> window;
    std::unique_ptr<platform::Presenter> presenter;
    Uint32 id = 0;
};

// The test's own sinks step aside so that the window layer shows the box.
struct NoProgramSinks {
    NoProgramSinks() : box(platform::SetMessageBoxSink(nullptr)), question(platform::SetQuestionSink(nullptr)) {}
    ~NoProgramSinks() {
        platform::SetMessageBoxSink(std::move(box));
        platform::SetQuestionSink(std::move(question));
    }
    platform::MessageBoxSink box;
    platform::QuestionSink question;
};

struct Case {
    const char* name;
    int kind;  // 0 an OK box, 1 OK / Cancel, 2 Yes / No
    SDL_Scancode key;
    bool answer;  // for questions
};

bool Show(int kind) {
    if (kind == 0) {
        platform::ShowMessageBox("エラー", "ファイルが見つかりません", nullptr);
        return true;
    }
    return platform::AskQuestion("確認", "終了してもよろしいですか？",
                                 kind == 1 ? platform::QuestionKind::OkCancel : platform::QuestionKind::YesNo, nullptr);
}

// What the echo (the system log in the program) was handed.
std::vector<std::string> g_echoed;
void NoteEcho(const char* caption, const char* text) { g_echoed.push_back(std::string(caption) + ": " + text); }

TEST_F(WindowMessageBox, DrawnInTheWindowAndAnsweredByEnterAndEscape) {
    const Case cases[] = {
        {"ok box, Enter", 0, SDL_SCANCODE_RETURN, true},    {"ok box, Esc", 0, SDL_SCANCODE_ESCAPE, true},
        {"ok/cancel, Enter", 1, SDL_SCANCODE_RETURN, true}, {"ok/cancel, Esc", 1, SDL_SCANCODE_ESCAPE, false},
        {"yes/no, Enter", 2, SDL_SCANCODE_RETURN, true},    {"yes/no, Esc", 2, SDL_SCANCODE_ESCAPE, false},
    };
    NoProgramSinks none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application's frames go on while the box waits; it is drawn over the picture
        // and the key comes a few frames later.
        int frames = 0;
        size_t drawn = 0;
        platform::SetModalFrameStep([&] {
            Frame();
            ++frames;
            if (frames == 10) drawn = DrawnOver();
            // A dialog takes keys once it has the focus, a frame or two after it appears:
            // the key is pressed again until the box answers.
            if (frames % 10 == 0) Key(c.key);
            return true;
        });
        g_echoed.clear();
        platform::SetMessageBoxEcho(NoteEcho);
        EXPECT_EQ(Show(c.kind), c.answer);
        platform::SetMessageBoxEcho(nullptr);
        // An error box drawn in the window is kept in the log too; a question is not.
        EXPECT_EQ(g_echoed, c.kind == 0 ? std::vector<std::string>{"エラー: ファイルが見つかりません"}
                                        : std::vector<std::string>{});
        EXPECT_GE(frames, 10);
        EXPECT_LT(frames, 100) << "the key did not answer the box";
        EXPECT_GT(drawn, 1000u) << "the box is not drawn in the window";
        platform::SetModalFrameStep(nullptr);
        Frame();
        EXPECT_EQ(DrawnOver(), 0u) << "the box stays after its answer";
    }
}

TEST_F(WindowMessageBox, WithoutTheApplicationsFramesTheLayerDrawsTheBoxItself) {
    NoProgramSinks none;
    Key(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Show(0));
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(Show(2));
    Key(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Show(1));
}

// A box from inside a frame (the application cannot step one) waits for its answer: it
// is drawn and shown until it is at rest, then nothing is shown again until something
// changes (here the window's picture is lost and must come back), and between its turns
// it sleeps until an event or its frame timer (15 ms) wakes it, also while messages it
// does not hand out wait in the queue. The key that answers it after the rest is not lost.
// The box is at rest when a turn neither built a frame of the layer nor showed a picture
// and no font atlas is on its way (a slow machine may take many turns to get there).
TEST_F(WindowMessageBox, ABoxWithoutTheApplicationsFramesAtRestShowsNothingNewAndSleeps) {
    NoProgramSinks none;
    platform::UiLayer* layer = platform::LayerFor(window.get(), true);
    ASSERT_NE(layer, nullptr);
    qlibtest::CountingOverlay shown(window.get());
    platform::PostMessage(window.get(), WM_TIMER, 0, 0);  // waits for the application
    constexpr int kRest = 60, kNoRest = 1000;
    int turns = 0, restTurn = -1, shownBefore = 0, shownAtRest = -1, shownAfterPaint = -1;
    int lastShown = -1;
    uint32_t lastBuilt = 0, restStart = 0, restTime = 0;
    platform::SetModalFrameStep([&] {
        ++turns;
        const uint32_t built = layer->BuiltFrames();
        if (restTurn < 0 && turns > 1 && built == lastBuilt && shown.shown == lastShown &&
            !platform::UiFontBuilding()) {
            restTurn = turns;
            shownBefore = shown.shown;
            restStart = platform::MilliSeconds();
        }
        lastBuilt = built;
        lastShown = shown.shown;
        if (restTurn > 0 && turns == restTurn + kRest) {
            restTime = platform::MilliSeconds() - restStart;
            shownAtRest = shown.shown - shownBefore;
            SDL_Event expose{};
            expose.type = SDL_WINDOWEVENT;
            expose.window.event = SDL_WINDOWEVENT_EXPOSED;
            expose.window.windowID = id;
            SDL_PushEvent(&expose);
        }
        if (restTurn > 0 && turns == restTurn + kRest + 2) {
            shownAfterPaint = shown.shown - shownBefore;
            Key(SDL_SCANCODE_ESCAPE);
        }
        // Ends a test that failed: a box that never came to rest, or a key that was lost.
        const int last = restTurn > 0 ? restTurn + kRest + 100 : kNoRest;
        if (turns > last && turns % 10 == 0) Key(SDL_SCANCODE_ESCAPE);
        return false;
    });
    EXPECT_FALSE(Show(2));
    platform::SetModalFrameStep(nullptr);
    ASSERT_GT(restTurn, 0) << "the box never came to rest in " << turns << " turns";
    EXPECT_LE(turns, restTurn + kRest + 100) << "the key after the rest did not answer the box";
    EXPECT_GT(shownBefore, 0) << "the box was never shown";
    EXPECT_EQ(shownAtRest, 0) << "a box at rest was shown again";
    EXPECT_EQ(shownAfterPaint, 1) << "the window's lost picture did not come back once";
    // The turns follow the frame timer, however slow the machine: a loop that spins
    // would take these turns in a few milliseconds.
    EXPECT_GE(restTime, uint32_t(kRest * 10)) << kRest << " turns at rest took " << restTime << " ms";
}

// A signal (Ctrl+C, the session ending) ends the program without its quit question:
// it becomes a quit, not a close of the window, and a box open at that moment closes
// unanswered (Cancel) instead of waiting for somebody who may not be there.
TEST_F(WindowMessageBox, ASignalQuitsWithoutAskingAndClosesTheOpenBox) {
    NoProgramSinks none;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    bool closeSeen = false, quitSeen = false;
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {
        closeSeen |= m.id == WM_CLOSE;
        quitSeen |= m.id == WM_QUIT;
    }
    EXPECT_FALSE(closeSeen) << "a signal must not ask the close question";
    EXPECT_TRUE(quitSeen);
    EXPECT_TRUE(platform::TakeQuitPosted());

    int frames = 0;
    platform::SetModalFrameStep([&] {
        Frame();
        // A box still open long after the signal is closed by hand, so that the test ends.
        if (++frames >= 1000 && frames % 10 == 0) Key(SDL_SCANCODE_ESCAPE);
        return true;
    });
    EXPECT_FALSE(platform::AskOkCancel("確認", "終了してもよろしいですか？", window.get()));
    EXPECT_LT(frames, 1000) << "the box waited for an answer after the signal";
    platform::SetModalFrameStep(nullptr);

    // A window made once the signalled run's windows are gone waits for its answers again.
    OpenWindow();
    frames = 0;
    platform::SetModalFrameStep([&] {
        Frame();
        if (++frames % 10 == 0) Key(SDL_SCANCODE_RETURN);
        return true;
    });
    EXPECT_TRUE(platform::AskOkCancel("確認", "終了してもよろしいですか？", window.get()));
    EXPECT_GE(frames, 10);

    // A signal that comes while a box from inside a frame sleeps wakes it and closes it.
    OpenWindow();
    int turns = 0;
    platform::SetModalFrameStep([&] {
        if (++turns == 20) {
            EXPECT_EQ(SDL_PushEvent(&quit), 1);
        }
        if (turns >= 1000 && turns % 10 == 0) Key(SDL_SCANCODE_RETURN);
        return false;
    });
    EXPECT_FALSE(platform::AskOkCancel("確認", "終了してもよろしいですか？", window.get()));
    EXPECT_LE(turns, 22) << "the box waited for an answer after the signal";
    platform::SetModalFrameStep(nullptr);
    EXPECT_TRUE(platform::TakeQuitPosted());
}

// The end of a run that a signal ended goes on after its windows are gone (the saves are
// written then): a failure there never waits in a box of SDL's own, it goes to standard
// error (and the system log). The next run, with a window of its own, has its boxes again.
std::vector<std::string> g_nativeBoxes;
void NoteNativeBox(const char*, const char* text) { g_nativeBoxes.push_back(text); }

TEST_F(WindowMessageBox, AfterASignalNoBoxWaitsAlsoOnceTheWindowsAreGone) {
    NoProgramSinks none;
    g_nativeBoxes.clear();
    platform::SetNativeBoxObserver(NoteNativeBox);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    platform::Message m;
    while (platform::PeekMessage(&m, true)) {}
    EXPECT_TRUE(platform::TakeQuitPosted());
    presenter.reset();
    window.reset();
    EXPECT_TRUE(platform::QuitBySignal());

    testing::internal::CaptureStderr();
    platform::ShowMessageBox("エラー", "セーブデータを書き込めませんでした。", nullptr);
    const bool answer = platform::AskOkCancel("確認", "もう一度試しますか？", nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    platform::SetNativeBoxObserver(nullptr);
    EXPECT_TRUE(g_nativeBoxes.empty()) << "a box of SDL's own after the signal: "
                                       << (g_nativeBoxes.empty() ? "" : g_nativeBoxes.front());
    EXPECT_FALSE(answer) << "a question after a signal answers Cancel";
    EXPECT_NE(err.find(platform::Cp932ToUtf8("セーブデータを書き込めませんでした。")), std::string::npos) << err;

    OpenWindow();
    EXPECT_FALSE(platform::QuitBySignal()) << "a new run's window starts without the old signal";
}

// Before the window exists, where no window of the box's own can be made (these tests
// run on a video driver that shows nothing), a box is SDL's own, which breaks no line
// itself: its text is wrapped as a box in the window is, and cut to the screen, the
// middle of a long path elided. The system log keeps the whole text.
TEST_F(WindowMessageBox, SdlsOwnBoxWrapsItsTextAndKeepsToTheScreen) {
    NoProgramSinks none;
    presenter.reset();
    window.reset();
    std::string path = "/home/player/";
    while (path.size() < 120 * 1024) path += "folder/";
    path += "last.sav";
    const std::string sentence =
        "ゲームデータが見つかりません。インストールしたフォルダーにゲームデータがあるか確認してから、"
        "もう一度起動してください。";
    const std::string texts[] = {sentence, "ロードできません。\n" + path};
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0) << SDL_GetError();
    platform::SetNativeBoxObserver(NoteNativeBox);
    for (const std::string& text : texts) {
        g_nativeBoxes.clear();
        g_echoed.clear();
        platform::SetMessageBoxEcho(NoteEcho);
        platform::ShowMessageBox("エラー", text.c_str(), nullptr);
        platform::SetMessageBoxEcho(nullptr);
        EXPECT_EQ(g_echoed, std::vector<std::string>{"エラー: " + text}) << "the log keeps the whole text";
        ASSERT_EQ(g_nativeBoxes.size(), 1u);
        const std::string& shown = g_nativeBoxes.front();
        std::vector<std::string> lines(1);
        for (char ch : shown) {
            if (ch == '\n')
                lines.emplace_back();
            else
                lines.back() += ch;
        }
        EXPECT_GE(lines.size(), 2u) << shown;
        EXPECT_LE(int(lines.size()) * 20, screen.h) << "taller than the screen: " << lines.size() << " lines";
        std::string flat;
        for (const std::string& line : lines) {
            EXPECT_LE(platform::Utf8ToCp932(line).size(), 60u) << line;
            flat += line;
        }
        const std::string whole = platform::Cp932ToUtf8(text.c_str());
        if (whole.size() < 1000) {
            EXPECT_EQ(flat, [&] {
                std::string w = whole;
                std::erase(w, '\n');
                return w;
            }()) << "nothing of a short text is lost";
        } else {
            EXPECT_EQ(flat.rfind(platform::Cp932ToUtf8("ロードできません。") + "/home/player/", 0), 0u) << shown;
            EXPECT_TRUE(flat.ends_with("/folder/last.sav")) << shown;
        }
    }
    platform::SetNativeBoxObserver(nullptr);
}

TEST_F(WindowMessageBox, TheProgramsSinkKeepsItsBoxesWhileAWindowExists) {
    // A window made after the sink was installed does not take it over.
    window.reset();
    platform::MessageBoxCapture boxes;
    boxes.Answer(false);
    window = platform::CreateNativeWindow("box", 0, 0, 320, 240, WS_CAPTION);
    ASSERT_NE(window, nullptr);
    window->Show(true);
    platform::ShowMessageBox("cap", "text", window.get());
    EXPECT_FALSE(platform::AskOkCancel("cap", "question", window.get()));
    const auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "text");
    EXPECT_FALSE(seen[0].question);
    EXPECT_EQ(seen[1].text, "question");
    EXPECT_TRUE(seen[1].question);
}

TEST(MessageBoxGuard, AnUnexpectedBoxOrQuestionFailsTheTestWithItsTextInUtf8) {
    // The texts are CP932; the failure names them in UTF-8.
    const std::string box =
        "unexpected message box \"" + platform::Cp932ToUtf8("エラー") + "\": " + platform::Cp932ToUtf8("未定義の変数");
    EXPECT_NONFATAL_FAILURE(platform::ShowMessageBox("エラー", "未定義の変数", nullptr), box);
    const std::string question =
        "unexpected question \"" + platform::Cp932ToUtf8("確認") + "\": " + platform::Cp932ToUtf8("終了しますか？");
    bool answer = true;
    EXPECT_NONFATAL_FAILURE(
        answer = platform::AskQuestion("確認", "終了しますか？", platform::QuestionKind::YesNo, nullptr), question);
    EXPECT_FALSE(answer);
}

}  // namespace
