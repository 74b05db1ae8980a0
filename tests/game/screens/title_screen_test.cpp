/*
 * Runs the title screen against fakes and checks what it returns, logs and draws. A test leaves a
 * script, and RunTitleScreen then pumps harness frames until the title returns its code; in each
 * frame the fixture first records how the picture and the start button look, then lets the script
 * write a command or move the mouse. Looks are stored under the log's clock, so the tests find the
 * voice's start time in the event log and read the looks at offsets from it. The last test checks
 * the fade and zoom curves without a screen.
 */
#include "game/screens/title_screen.h"

#include <map>

#include "common/stub_sc_player.h"
#include "game/game_player.h"
#include "game/screens/title_parts.h"
#include "screens_fixture.h"

namespace {

using screenstest::ScreensTest;

// 160 x 40, the same size as one look of the button sheet; its middle, where the tests press, is
// (280, 320).
constexpr RECT kButtonPlace{200, 300, 360, 340};

struct Look {
    bool visible = false;
    uint8_t alpha = 0;
    float scale = 1.0f;
    float dx = 0, dy = 0;  // the transform's translation
};

// Script times are compared for equality with the log clock, so the frame time must divide them.
// The tests that run the title set 100 ms; at the default 16 ms no frame would fall on voice start
// + 1000.
class TitleTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Commands and the exec flag live in this player's system node, so it has to be in place
        // before a title runs.
        SetScenarioPlayer(player.Get());
        AddPicture(title::kLayoutPicture,
                   gametest::PartsPicture(kScreenW, kScreenH).Layer("%button", kButtonPlace).Build());
        // One flat opaque colour, so a single pixel away from the button shows how far the picture
        // has faded in.
        AddPicture(
            title::kTitlePicture,
            gametest::PartsPicture(kScreenW, kScreenH).Colour([](int32_t, int32_t) { return 0xFF00A000u; }).Build());
        // Two looks side by side, 160 pixels each and in different colours; the "%parts" rectangle
        // is given within one look.
        AddPicture(AvgTitleButton::kPicture,
                   gametest::PartsPicture(320, 40)
                       .Strip(160, 40, 2)
                       .Layer("%parts", RECT{0, 0, 160, 40})
                       .Colour([](int32_t x, int32_t) { return x < 160 ? 0xFFC00000u : 0xFF00C0C0u; })
                       .Build());
        // Recording comes first, so a look is what the frame left before the script touched
        // anything. The clock moves on only after the frame, so a voice logged at the top of a
        // frame has the same time here.
        onFrame = [this] {
            Record();
            if (script) script();
        };
    }
    void TearDown() override {
        SetScenarioPlayer(nullptr);
        ScreensTest::TearDown();
    }

    // What the last frame left of the title picture and the start button.
    void Record() {
        // Both stay null while no title is up, and then nothing is recorded for the frame.
        TitleParts* picture = nullptr;
        TitleButtonManager* buttons = nullptr;
        QLibJobEnum* e = root->BeginEnum();
        while (QLibJob* j = root->NextEnum(e)) {
            if (auto* m = dynamic_cast<TitleButtonManager*>(j))
                buttons = m;
            else if (auto* p = dynamic_cast<TitleParts*>(j))
                picture = p;
        }
        root->EndEnum(e);
        if (picture) {
            QLibSpriteBg* s = picture->GetPictureSprite();
            pictureLooks[log.now] = Look{s->IsVisible() != 0, s->GetAlpha(), 1.0f, 0, 0};
        }
        if (buttons && buttons->GetButton(0)) {
            QLibSpriteParts* parts = buttons->GetButton(0)->GetPartsSprite();
            // The x scale is element 0 and the translation elements 12 and 13. Without a transform
            // the button is drawn as it is: scale 1, no shift.
            const float* m = parts->GetTransform();
            buttonLooks[log.now] = m ? Look{parts->IsVisible() != 0, parts->GetAlpha(), m[0], m[12], m[13]}
                                     : Look{parts->IsVisible() != 0, parts->GetAlpha(), 1.0f, 0, 0};
            // Not cleared when the title leaves, so after a run it is fit only for a comparison
            // with null.
            button = buttons->GetButton(0);
        }
    }
    void Command(const char* name, const char* param = "") {
        player->system->CreateString(title::kCommandNameKey)->Set(name);
        player->system->CreateString(title::kCommandParamKey)->Set(param);
    }
    // Reads 1 while the title runs and 0 once it has returned.
    int32_t Exec() { return player->system->CreateLong(title::kExecKey)->Get(); }
    // The script: a second after the title's voice starts the pointer moves to the middle of
    // `place`, and 100 ms later it presses there and `pressed` runs.
    void PressAfterTheVoice(const RECT& place, std::function<void()> pressed) {
        // Until a voice is logged TimeOf gives -1 and the script waits. The move comes a frame
        // before the press, so the title sees the pointer over the button first. The press and
        // whatever `pressed` does reach the title together, in the next frame.
        script = [this, place, pressed] {
            const int64_t started = log.TimeOf("voice play");
            if (started < 0) return;
            if (log.now == started + 1000) {
                MoveMouse((place.left + place.right) / 2, (place.top + place.bottom) / 2);
            } else if (log.now == started + 1100) {
                MouseDown();
                pressed();
            }
        };
    }

    ref_ptr<qlibtest::StubScPlayer> player = MakeRef<qlibtest::StubScPlayer>();
    // Keyed by log time. Reading a time without a frame gives a default Look: invisible, alpha 0,
    // scale 1.
    std::map<int64_t, Look> pictureLooks, buttonLooks;
    AvgTitleButton* button = nullptr;
    std::function<void()> script;
};

TEST_F(TitleTest, FirstEntryFadesTheTitleInAndZoomsTheButtonAfterItsDelay) {
    frameMs = 100;
    Command("newgame");  // left over from before: the title empties it
    int32_t execSeen = -1;
    // A start value that is neither black nor the picture's green, so the check fails if the
    // script never samples the screen.
    uint32_t backdrop = 0x123456u;
    script = [&] {
        const int64_t started = log.TimeOf("voice play");
        if (started >= 0 && log.now == started) backdrop = At(5, 5);  // the picture not faded in yet
        if (started >= 0 && log.now == started + 2000) {
            execSeen = Exec();
            Command("continue");
        }
    };
    // Had the stale "newgame" survived the start, the title would have returned kNewGame long
    // before "continue" was written.
    EXPECT_EQ(RunTitleScreen(0), title::kContinue);
    EXPECT_EQ(execSeen, 1);
    EXPECT_EQ(Exec(), 0);
    EXPECT_EQ(backdrop, 0x000000u);  // behind the title: black, never a white flash

    // The voice comes only after the fade. The closing "prepare" has no fade after it: the title
    // returns with the fader prepared.
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"music play music/BGM90 loop=1 in=0 out=0 start=0 looppos=93334", "prepare",
                                        "fade 1500", "voice play voice/sys_tova02.ogg", "prepare"}));
    const int64_t t0 = log.TimeOf("voice play");  // the fade-ins start here
    EXPECT_GE(t0 - log.TimeOf("fade 1500"), 1500);

    // The title picture: 1000 ms from transparent to opaque.
    EXPECT_EQ(pictureLooks[t0 + 500].alpha, 127);
    EXPECT_TRUE(pictureLooks[t0 + 500].visible);
    EXPECT_EQ(pictureLooks[t0 + 1000].alpha, 255);
    EXPECT_EQ(pictureLooks[t0 + 1900].alpha, 255);

    // The start button waits 800 ms, then fades in over 800 ms while it shrinks from
    // twice its size.
    EXPECT_FALSE(buttonLooks[t0 + 700].visible);
    EXPECT_TRUE(buttonLooks[t0 + 800].visible);
    EXPECT_EQ(buttonLooks[t0 + 800].alpha, 0);
    EXPECT_FLOAT_EQ(buttonLooks[t0 + 800].scale, 2.0f);
    // About the button's centre: (80, 20) of a 160 x 40 button stays in place.
    EXPECT_FLOAT_EQ(buttonLooks[t0 + 800].dx, -80.0f);
    // Scaling about a point shifts by the point times (1 - scale): 80 * (1 - 2) = -80 across and
    // 20 * (1 - 2) = -20 down.
    EXPECT_FLOAT_EQ(buttonLooks[t0 + 800].dy, -20.0f);
    EXPECT_EQ(buttonLooks[t0 + 1200].alpha, 127);
    // Halfway through the 800 ms the scale is 1 + 0.5 * 0.5 = 1.25, not the 1.5 of a linear zoom.
    EXPECT_FLOAT_EQ(buttonLooks[t0 + 1200].scale, 1.25f);
    EXPECT_EQ(buttonLooks[t0 + 1600].alpha, 255);
    EXPECT_FLOAT_EQ(buttonLooks[t0 + 1600].scale, 1.0f);
    // The fake device's voices do not end by themselves, so the title has to end its own before it
    // returns.
    EXPECT_TRUE(PlayingVoices().empty());
}

TEST_F(TitleTest, LaterEntriesUseTheShortTimings) {
    frameMs = 100;
    script = [&] {
        const int64_t started = log.TimeOf("voice play");
        if (started >= 0 && log.now == started + 1000) Command("newgame");
    };
    // "newgame" is written at 1000 ms, after the button is opaque, so the whole appearance is on
    // record.
    EXPECT_EQ(RunTitleScreen(6), title::kNewGame);
    EXPECT_EQ(log.Events("fade"), (std::vector<std::string>{"fade 600"}));
    const int64_t t0 = log.TimeOf("voice play");
    // The picture takes 200 ms here: 255 * 100 / 200 = 127. The button waits 100 ms and keeps its
    // 800 ms fade, so it is half in at 500 and opaque at 900.
    EXPECT_EQ(pictureLooks[t0 + 100].alpha, 127);
    EXPECT_EQ(pictureLooks[t0 + 200].alpha, 255);
    EXPECT_TRUE(buttonLooks[t0 + 100].visible);
    EXPECT_FLOAT_EQ(buttonLooks[t0 + 100].scale, 2.0f);
    EXPECT_EQ(buttonLooks[t0 + 500].alpha, 127);
    EXPECT_EQ(buttonLooks[t0 + 900].alpha, 255);
    // The drawn title: the picture over the blank screen, the button at its layer's place.
    EXPECT_EQ(At(5, 5), 0x00A000u);
}

TEST_F(TitleTest, CommandsWinOverAPressInTheSameFrame) {
    struct Case {
        const char* command;
        int32_t code;
        int framesAfterPress;
    };
    // Frames are counted from the one whose callback presses. A known command ends the title a
    // frame sooner than the press does; "quit" is ignored, so the press decides and the count is 3
    // again.
    const Case cases[] = {
        {"", title::kNewGame, 3},  // the press alone: one more frame, then the title leaves
        {"newgame", title::kNewGame, 2},   {"continue", title::kContinue, 2}, {"load", title::kLoadScreen, 2},
        {"loadfile", title::kLoadFile, 2}, {"quit", title::kNewGame, 3},  // not a title command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // TimeOf finds the first match, so the last run's voice must go or the script would time
        // itself by it. The clock itself runs on.
        log.lines.clear();
        int pressFrame = -1;
        PressAfterTheVoice(kButtonPlace, [&] {
            if (*c.command) Command(c.command, "abcC:/saves/x.sav");
            pressFrame = frames;
        });
        frameMs = 100;
        EXPECT_EQ(RunTitleScreen(3), c.code);
        EXPECT_EQ(frames - pressFrame, c.framesAfterPress);
        ASSERT_NE(button, nullptr);
        // The release gets frames of its own, so the next case starts with the button up and no
        // command left.
        MouseUp();
        Frames(2);
        Command("");
    }
}

// 0 stands for no title command. Names are case-sensitive, and null counts as the empty string.
TEST_F(TitleTest, TitleCommandCodes) {
    EXPECT_EQ(TitleCommandCode("newgame"), 1);
    EXPECT_EQ(TitleCommandCode("continue"), 3);
    EXPECT_EQ(TitleCommandCode("load"), 4);
    EXPECT_EQ(TitleCommandCode("loadfile"), 6);
    EXPECT_EQ(TitleCommandCode("gallery"), 8);
    EXPECT_EQ(TitleCommandCode("NewGame"), 0);
    EXPECT_EQ(TitleCommandCode(""), 0);
    EXPECT_EQ(TitleCommandCode(nullptr), 0);
}

TEST_F(TitleTest, ASecondPartOfTheButtonSheetAddsTheGalleryButtonBelowTheStartButton) {
    // Two parts in each look, and a second "%button" layer 60 pixels lower.
    AddPicture(AvgTitleButton::kPicture, gametest::PartsPicture(320, 80)
                                             .Strip(160, 80, 2)
                                             .Layer("%parts", RECT{0, 0, 160, 40})
                                             .Layer("%parts", RECT{0, 40, 160, 80})
                                             .Build());
    RECT second = kButtonPlace;
    second.top += 60;
    second.bottom += 60;
    AddPicture(
        title::kLayoutPicture,
        gametest::PartsPicture(kScreenW, kScreenH).Layer("%button", kButtonPlace).Layer("%button", second).Build());
    frameMs = 100;
    int32_t buttons = 0;
    script = [&] {
        const int64_t started = log.TimeOf("voice play");
        if (started < 0) return;
        if (log.now == started + 1000) {
            MoveMouse((second.left + second.right) / 2, (second.top + second.bottom) / 2);
        } else if (log.now == started + 1100) {
            MouseDown();
        } else if (log.now == started + 1200) {
            // One frame after the press the title is still up, so its buttons can be counted; once
            // it has returned there would be no manager to find.
            MouseUp();
            if (auto* manager = FindUnderRoot<TitleButtonManager>()) buttons = manager->GetButtonCount();
        }
    };
    EXPECT_EQ(RunTitleScreen(3), title::kGallery);
    EXPECT_EQ(buttons, 2);
}

TEST_F(TitleTest, EachPartOfTheButtonSheetIsAButtonAtItsOwnLayer) {
    // Three parts: start, gallery and load. The load button has a "%button" layer of
    // its own, between the other two; the gallery button stands one step below start.
    AddPicture(AvgTitleButton::kPicture, gametest::PartsPicture(320, 120)
                                             .Strip(160, 120, 2)
                                             .Layer("%parts", RECT{0, 0, 160, 40})
                                             .Layer("%parts", RECT{0, 40, 160, 80})
                                             .Layer("%parts", RECT{0, 80, 160, 120})
                                             .Build());
    auto below = [](int32_t dy) {
        return RECT{kButtonPlace.left, kButtonPlace.top + dy, kButtonPlace.right, kButtonPlace.bottom + dy};
    };
    // Layers go to parts by their order, not their height: the second, 100 lower, is the gallery's
    // and the third, 50 lower, the load button's. The places span y 300-340, 400-440 and 350-390,
    // so no press can hit two buttons.
    AddPicture(title::kLayoutPicture, gametest::PartsPicture(kScreenW, kScreenH)
                                          .Layer("%button", kButtonPlace)
                                          .Layer("%button", below(100))
                                          .Layer("%button", below(50))
                                          .Build());
    struct Case {
        int32_t dy;
        int32_t code;
    };
    for (const Case& c : {Case{0, title::kNewGame}, Case{50, title::kLoadScreen}, Case{100, title::kGallery}}) {
        SCOPED_TRACE(c.dy);
        log.lines.clear();
        int32_t buttons = 0;
        const RECT place = below(c.dy);
        PressAfterTheVoice(place, [&] {
            if (auto* manager = FindUnderRoot<TitleButtonManager>()) buttons = manager->GetButtonCount();
        });
        frameMs = 100;
        EXPECT_EQ(RunTitleScreen(3), c.code);
        EXPECT_EQ(buttons, 3);
        MouseUp();
        Frames(2);
    }
}

// Alpha is cut down, not rounded: 255 * 999 / 1000 = 254.7 gives 254, and only the full time gives
// 255. A negative time counts as not begun.
TEST(TitleLooks, FadeAndAppearCurves) {
    EXPECT_EQ(TitleParts::FadeAlpha(-1, 1000), 0);
    EXPECT_EQ(TitleParts::FadeAlpha(0, 1000), 0);
    EXPECT_EQ(TitleParts::FadeAlpha(999, 1000), 254);
    EXPECT_EQ(TitleParts::FadeAlpha(1000, 1000), 255);
    EXPECT_EQ(TitleParts::FadeAlpha(0, 0), 255);  // no duration: shown at once
    EXPECT_EQ(AvgTitleButton::AppearAlpha(799), 254);
    EXPECT_FLOAT_EQ(AvgTitleButton::AppearScale(0), 2.0f);
    // The zoom slows towards its end: with a quarter of the time gone, 1 + 0.75 * 0.75 = 1.5625.
    EXPECT_FLOAT_EQ(AvgTitleButton::AppearScale(200), 1.5625f);
    EXPECT_FLOAT_EQ(AvgTitleButton::AppearScale(800), 1.0f);
}

}  // namespace
