// The yes/no question: the window around the question, the buttons' places, the fades,
// and the modal run: mouse, focus and decide key, the Y / N / cancel keys, keys held
// from before the question opened, and conflicting keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/app_base.h"
#include "core/exception.h"
#include "game/common_yes_no.h"
#include "sprite/input_stop.h"
#include "stage/ease.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;

constexpr char kWindow[] = "pic/parts/common/cmn_window_yesno.png";
constexpr char kButtons[] = "pic/parts/common/cmn_buttons.png";

class YesNoTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        AddPicture(kWindow, gametest::CommonWindowPicture()
                                .Layer("%yes", RECT{10, 40, 30, 55})
                                .Layer("%no", RECT{70, 40, 90, 55})
                                .Build());
        AddPicture(kButtons, gametest::CommonButtonsPicture());
    }
    // The box of the running question (null when none is in the tree).
    AvgCommonYesNo* Box() {
        for (const auto& e : root->GetAllJobs())
            if (auto* b = dynamic_cast<AvgCommonYesNo*>(e.job)) return b;
        return nullptr;
    }
    // Runs AskYesNo with script(frame) before every frame; the frame count ends in frames.
    bool Ask(int32_t defaultFocus, std::function<void(int)> script) {
        int frame = 0;
        onFrame = [&] { script(++frame); };
        const bool yes = AskYesNo("Sure?", defaultFocus, 100000);
        onFrame = nullptr;
        askFrames = frame;
        return yes;
    }
    int askFrames = 0;
    // Frame 1 builds the box; the fade-in runs from frame 2 (t = 0) and ends in frame 21
    // (t = 304); the first waiting frame is 22.
    static constexpr int kOpened = 21;
    static constexpr int kCloseFrames = 39;  // 200 ms still and 400 ms of fade: t = 0 .. 608
};

TEST_F(YesNoTest, WindowAroundTheQuestionAndTheButtons) {
    ref_ptr<AvgCommonYesNo> box(new AvgCommonYesNo);
    box->SetText("Sure?");
    Add(root.Get(), box.Get(), 100000);
    Frame();
    int32_t w = 0, h = 0;
    box->GetSize(&w, &h);
    EXPECT_EQ(w, 100);  // the question (60 wide with its margins) is narrower than the text area
    EXPECT_EQ(h, 30 + 40);
    int32_t x = 0, y = 0;
    box->GetYesButton()->GetPosition(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 70 - 60 + 40);
    box->GetNoButton()->GetPosition(&x, &y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(box->GetYesButton()->GetPartLayer(), 0);
    EXPECT_EQ(box->GetNoButton()->GetPartLayer(), 1);
    EXPECT_EQ(bgMng->Count(kButtons), 2);
    EXPECT_EQ(box->GetFlags() & 0x7001u, 0x7001u);

    ref_ptr<AvgCommonYesNo> wide(new AvgCommonYesNo);
    wide->SetText(std::string(20, 'x').c_str());
    Add(root.Get(), wide.Get(), 100000);
    Frame();
    wide->GetSize(&w, &h);
    EXPECT_EQ(w, 200 + 10 + 40);
    wide->GetNoButton()->GetPosition(&x, &y);
    EXPECT_EQ(x, 250 - 100 + 70);
}

TEST_F(YesNoTest, FadeInFocusesTheDefaultAndTheCloseHoldsBeforeFading) {
    std::vector<int> alpha;
    std::vector<int> focused;
    const bool yes = Ask(0, [&](int frame) {
        if (AvgCommonYesNo* b = Box()) {
            alpha.push_back(b->GetAlpha());
            focused.push_back(b->GetFocusedChoice());
        }
        if (frame == kOpened + 3) Press(QLIB_INPUT_DECIDE);
        if (frame == kOpened + 4) Release(QLIB_INPUT_DECIDE);
    });
    EXPECT_FALSE(yes);  // the decide key on the default "no"
    EXPECT_EQ(askFrames, kOpened + 5 + kCloseFrames);
    // alpha[i] was read before frame i + 2: the state after frame i + 1.
    EXPECT_EQ(alpha[1], 0);  // fade-in t = 0
    EXPECT_EQ(alpha[1 + 9], Ease(1, 300, 144, 0, 255));
    EXPECT_EQ(alpha[kOpened - 1], 255);
    EXPECT_EQ(focused[kOpened - 1], 0);
    // The button turns on in the input pass of frame kOpened + 4, the box sees it in the
    // next frame, and the closing starts in the frame after (index kOpened + 5). The box
    // stays fully visible for 200 ms, then fades.
    const int closing = kOpened + 5;
    EXPECT_EQ(alpha[closing], 255);       // t = 0
    EXPECT_EQ(alpha[closing + 12], 255);  // t = 192
    EXPECT_EQ(alpha[closing + 13], Ease(1, 400, 8, 255, 0));
    EXPECT_EQ(se->played.back(), kSeConfirm);
}

// On a machine too busy to draw the fade-in in more than a frame or two, the default
// button still has the keyboard once the box is up, and the decide key answers with it.
TEST_F(YesNoTest, TheDefaultFocusComesWhenTheFadeInTakesOnlyAFrameOrTwo) {
    for (const uint32_t frameMs : {160u, 300u, 400u, 1000u}) {
        for (const int32_t choice : {0, 1}) {
            SCOPED_TRACE(std::to_string(frameMs) + " ms a frame, default " + std::to_string(choice));
            app->step = [this, frameMs] { Frame(frameMs); };
            int focused = -2, waitingFrame = 0;
            const bool yes = Ask(choice, [&](int frame) {
                AvgCommonYesNo* b = Box();
                if (!b || b->IsEffectRunning() || b->GetAnswer() != -1) return;
                if (!waitingFrame) {
                    waitingFrame = frame;
                    focused = b->GetFocusedChoice();
                    Press(QLIB_INPUT_DECIDE);
                } else if (frame == waitingFrame + 1) {
                    Release(QLIB_INPUT_DECIDE);
                } else if (frame == waitingFrame + 5) {
                    Press(YesNoKey::No);  // the decide key found no button: the question ends
                }
            });
            EXPECT_EQ(focused, choice);
            EXPECT_EQ(yes, choice == 1);
        }
    }
}

TEST_F(YesNoTest, FadeInAlphaAtHalfTime) {
    ref_ptr<AvgCommonYesNo> box(new AvgCommonYesNo);
    box->SetText("Sure?");
    Add(root.Get(), box.Get(), 100000);
    Frame();
    box->StartEffect("open");
    Frame();
    Frame(150);
    EXPECT_EQ(box->GetAlpha(), 191);
}

TEST_F(YesNoTest, KeysAnswer) {
    EXPECT_TRUE(Ask(0, [&](int frame) {
        if (frame == kOpened + 2) Press(YesNoKey::Yes);
    }));
    EXPECT_FALSE(Ask(1, [&](int frame) {
        if (frame == kOpened + 2) Press(YesNoKey::No);
    }));
    EXPECT_FALSE(Ask(1, [&](int frame) {
        if (frame == kOpened + 2) Press(YesNoKey::Cancel);
    }));
}

TEST_F(YesNoTest, YesTogetherWithNoOrCancelAnswersNo) {
    EXPECT_FALSE(Ask(1, [&](int frame) {
        if (frame == kOpened + 2) Press(YesNoKey::Yes), Press(YesNoKey::No);
    }));
    EXPECT_FALSE(Ask(1, [&](int frame) {
        if (frame == kOpened + 2) Press(YesNoKey::Cancel), Press(YesNoKey::Yes);
    }));
}

TEST_F(YesNoTest, AKeyHeldFromBeforeIsNoAnswer) {
    Press(YesNoKey::Yes);  // the press that brought the question up, still held
    Frame();
    bool sawWaiting = false;
    const bool yes = Ask(-1, [&](int frame) {
        if (frame == kOpened + 1) Release(YesNoKey::Yes);  // released as the opening ends
        if (frame == kOpened + 30) sawWaiting = Box() && Box()->GetAnswer() == -1;
        if (frame == kOpened + 40) Press(YesNoKey::No);
    });
    EXPECT_TRUE(sawWaiting);
    EXPECT_FALSE(yes);
    EXPECT_EQ(askFrames, kOpened + 41 + kCloseFrames);

    // Auto-repeat of a held key is no fresh press either.
    const bool repeat = Ask(-1, [&](int frame) {
        if (frame == kOpened + 2) input->states[YesNoKey::Yes] = QLIB_INPUT_REPEAT;
        if (frame == kOpened + 10) Press(YesNoKey::Yes);
    });
    EXPECT_TRUE(repeat);
    EXPECT_EQ(askFrames, kOpened + 11 + kCloseFrames);
}

TEST_F(YesNoTest, ClickDuringTheOpeningDecidesOnceItEnds) {
    const bool yes = Ask(-1, [&](int frame) {
        AvgCommonYesNo* b = Box();
        if (frame == 5 && b) {
            int32_t x = 0, y = 0, bx = 0, by = 0;
            b->GetPosition(&x, &y);
            b->GetYesButton()->GetPosition(&bx, &by);
            MoveMouse(x + bx + 5, y + by + 5);
        }
        if (frame == 6) MouseDown();
        if (frame == 7) MouseUp();
    });
    EXPECT_TRUE(yes);
    EXPECT_EQ(askFrames, kOpened + kCloseFrames);
}

TEST_F(YesNoTest, NoDefaultFocusLeavesBothUnfocused) {
    int focusedAtOpen = -2;
    Ask(-1, [&](int frame) {
        if (frame == kOpened + 1) focusedAtOpen = Box()->GetFocusedChoice();
        if (frame == kOpened + 2) Press(QLIB_INPUT_RIGHT);  // a direction key gives the focus
        if (frame == kOpened + 3) Press(YesNoKey::Yes);
    });
    EXPECT_EQ(focusedAtOpen, -1);
}

TEST_F(YesNoTest, CentredOrPlaced) {
    int32_t x = -1, y = -1, w = 0, h = 0;
    Ask(0, [&](int frame) {
        if (frame == 3) {
            Box()->GetPosition(&x, &y);
            Box()->GetSize(&w, &h);
        }
        if (frame == kOpened + 2) Press(YesNoKey::No);
    });
    EXPECT_EQ(x, (kScreenW - w) / 2);
    EXPECT_EQ(y, (kScreenH - h) / 2);
    const POINT at{12, 34};
    int frame = 0;
    onFrame = [&] {
        if (++frame == 3) Box()->GetPosition(&x, &y);
        if (frame == kOpened + 2) Press(YesNoKey::No);
    };
    AskYesNo("Here?", 0, 100000, &at);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
}

// What a yes stands for runs once, at the answer: right after the frame the box took it
// in, with the box still in full view (it then stays and fades); when that frame ends the
// run (the program was asked to end in it), before the quit goes on. A no, or a quit
// before any answer, never runs it.
TEST_F(YesNoTest, TheYesIsActedOnAtTheAnswerEvenWhenTheRunEndsThere) {
    struct Case {
        const char* name;
        uint32_t key;  // pressed once the question waits (0: none)
        bool quit;     // the run ends in the frame that takes the answer (without a key: the first waiting one)
        int runs;
    };
    const Case cases[] = {
        {"yes", YesNoKey::Yes, false, 1},
        {"yes, the run ending in the frame that takes it", YesNoKey::Yes, true, 1},
        {"no, the run ending in the frame that takes it", YesNoKey::No, true, 0},
        {"the run ending before an answer", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.Reset(new gametest::HarnessApp);  // one that has not been asked to end
        app->step = [this] { Frame(); };
        RegisterCurrentApp(app.Get());
        Frames(2);  // the question a quit closed has left
        int frame = 0, runs = 0, ranAfter = -1, alphaThen = -1;
        bool quitting = false, threw = false, yes = false;
        onFrame = [&] {
            ++frame;
            AvgCommonYesNo* box = Box();
            if (frame == kOpened + 2 && c.key) Press(c.key);
            // The loop turned the button on after the last frame; this one takes it.
            const bool taking =
                box && box->GetAnswer() == -1 && (box->GetYesButton()->IsOn() || box->GetNoButton()->IsOn());
            if (c.quit && !quitting && (c.key ? taking : frame == kOpened + 2)) {
                quitting = true;
                app->RequestQuit(0);
            }
        };
        const auto atYes = [&] {
            ++runs;
            ranAfter = frame;
            alphaThen = Box() ? Box()->GetAlpha() : -1;
        };
        try {
            yes = AskYesNo("Sure?", -1, 100000, nullptr, atYes);
        } catch (const QLibAppQuitException&) {
            threw = true;
        }
        onFrame = nullptr;
        EXPECT_EQ(threw, c.quit);
        EXPECT_EQ(runs, c.runs);
        if (c.runs == 1) {
            EXPECT_EQ(ranAfter, kOpened + 3);  // the key in frame kOpened + 2, the answer taken in the next
            EXPECT_EQ(alphaThen, 255);
        }
        if (!c.quit) {
            EXPECT_TRUE(yes);
            EXPECT_EQ(frame, kOpened + 3 + kCloseFrames);
        }
    }
}

TEST_F(YesNoTest, MissingPicturesStillAsk) {
    gametest::SystemLogCapture log;
    bgMng->pictures.clear();
    EXPECT_TRUE(Ask(0, [&](int frame) {
        if (frame == kOpened + 2) Press(YesNoKey::Yes);
    }));
    EXPECT_NE(log.Text().find(kWindow), std::string::npos);
}

// The menu bar lit by Alt takes the keyboard from the question (an input stop drops the
// focus of いいえ) and a second Alt gives it back: the button shows the focus again
// without the focus sound, which stays for a focus the user moves.
TEST_F(YesNoTest, TheFocusTheMenuBarGivesBackIsSilent) {
    bool barLit = false;
    ref_ptr<QLibInputStop> stop(new QLibInputStop([&barLit] { return barLit; }));
    Add(root.Get(), stop.Get(), QLibInputStop::kPriority);
    MoveMouse(kScreenW - 1, kScreenH - 1);  // the pointer away from the question, at rest
    auto selects = [this] { return std::count(se->played.begin(), se->played.end(), kSeSelect); };
    long atOpen = -1, whileLit = -1, givenBack = -1, moved = -1;
    int focusWhileLit = -2, focusBack = -2, focusMoved = -2;
    const bool yes = Ask(1, [&](int frame) {
        if (frame == kOpened + 2) {
            atOpen = selects();
            barLit = true;  // Alt
        }
        if (frame == kOpened + 6) {
            focusWhileLit = Box()->GetFocusedChoice();
            whileLit = selects();
            barLit = false;  // Alt again
        }
        if (frame == kOpened + 10) {
            focusBack = Box()->GetFocusedChoice();
            givenBack = selects();
            Press(QLIB_INPUT_RIGHT);  // the user moves the focus: that one sounds
        }
        if (frame == kOpened + 12) {
            focusMoved = Box()->GetFocusedChoice();
            moved = selects();
            Press(YesNoKey::No);
        }
    });
    EXPECT_FALSE(yes);
    EXPECT_GE(atOpen, 1);  // the default focus came with its sound
    EXPECT_EQ(focusWhileLit, -1);
    EXPECT_EQ(whileLit, atOpen);
    EXPECT_EQ(focusBack, 1);
    EXPECT_EQ(givenBack, atOpen) << "the focus given back played the focus sound";
    EXPECT_NE(focusMoved, focusBack);
    EXPECT_EQ(moved, atOpen + 1);
    stop->Close();
}

}  // namespace
