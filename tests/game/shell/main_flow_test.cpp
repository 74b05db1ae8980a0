/*
 * Runs gameflow::RunMainFlow from start-up to quit on a fake host and player, and compares the
 * events that both write to one shared log. A run passes the opening, a wait, then a start command
 * or an offer to resume, and then the title loop. In "title 6 -> 1" the first number is the code
 * handed to the title, left by the last action, and the second is the code the title gives back.
 * Code 16 ends the loop with a fade, "player close" and "release". The tables of runs clear the
 * log and build a new player, then a new host on it, for each case.
 */
#include <gtest/gtest.h>

#include "flow_fakes.h"

namespace {

using flowtest::FlowHost;
using flowtest::FlowPlayer;
using screenstest::ScreensTest;
using Events = std::vector<std::string>;

class MainFlowTest : public ScreensTest {
protected:
    // The events after the opening, without the autosave listings.
    Events FlowEvents() {
        Events out;
        // Set only after the test for pushing, so "opening" itself is left out. A run that never
        // reaches the opening gives an empty list.
        bool on = false;
        for (const std::string& e : log.Events()) {
            if (on && e.rfind("find", 0) != 0) out.push_back(e);
            if (e == "opening") on = true;
        }
        return out;
    }
    // The setting lives in the current player's config, so call this after player.Reset, or the
    // new player will not have it.
    void Config(const char* resume) { player->config->CreateString("system/resume_on_boot")->Set(resume); }

    // Must stay declared before host: members are initialised in this order, and host is built
    // from player.Get(). For the same reason each player.Reset is followed by a new FlowHost.
    ref_ptr<FlowPlayer> player = MakeRef<FlowPlayer>(&log);
    FlowHost host{&log, player.Get()};
};

// A failing init must stop the flow at once: the whole log is compared, so not even a "release"
// may follow.
TEST_F(MainFlowTest, StartUpFailureEndsBeforeTheOpening) {
    host.initResult = QLIB_E_FAIL;
    gameflow::RunMainFlow(host);
    EXPECT_EQ(log.Events(), (Events{"init"}));
}

// The 1600 ms run from the start of the opening, so its own length is taken off: an opening of
// 1000 ms leaves 600, and one of 2000 ms leaves nothing rather than a negative wait.
TEST_F(MainFlowTest, TheWaitAfterTheOpeningCountsTheOpeningAndEndsOnInput) {
    struct Case {
        uint32_t openingMs;
        bool press;
        int64_t minWait, maxWait;  // from the opening's end to the first title
    };
    const Case cases[] = {
        {0, false, 1600, 1616},
        {1000, false, 600, 616},
        {2000, false, 0, 0},  // the opening took longer than the wait
        {0, true, 16, 16},    // any input ends it at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openingMs);
        log.lines.clear();
        host.openingMs = c.openingMs;
        onFrame = nullptr;
        // The key goes down from inside a frame, so the flow meets it while it is already running
        // and not as a state set beforehand.
        if (c.press) onFrame = [this] { input->states[0x1005] = QLIB_INPUT_PRESSED; };
        gameflow::RunMainFlow(host);
        onFrame = nullptr;
        // Without this the pressed key would still be down in a case added after this one, and
        // would cut its wait short.
        input->states.clear();
        const int64_t wait = log.TimeOf("title") - log.TimeOf("opening") - int64_t(c.openingMs);
        // One step of 16 ms is allowed on either side of the table's range, so the first case
        // passes from 1584 to 1632.
        EXPECT_GE(wait, c.minWait - 16);
        EXPECT_LE(wait, c.maxWait + 16);
        player.Reset(new FlowPlayer(&log));
        host = FlowHost(&log, player.Get());
    }
}

// A start command is used up by clearing the command line, except for an accepted "load:", whose
// text stays. The title loop must therefore not take the file from there again.
TEST_F(MainFlowTest, StartCommandsActOnceBeforeTheTitle) {
    struct Case {
        const char* commandLine;
        bool abortSave;
        Events events;
        const char* commandLineAfter;
    };
    const Case cases[] = {
        {"start_newgame", true, {"music stop 8000", "fade 2000", "rungame new"}, ""},
        {"load_abortdata", true, {"fade 1200", "rungame C:/s/abort.sav"}, ""},
        // Nothing to resume: said in a message, then the title.
        {"load_abortdata", false, {"fade 1200", std::string("message ") + gameflow::kNoAbortSaveMessage}, ""},
        {"load:abcC:/s/a.sav", true, {"fade 1200", "rungame C:/s/a.sav"}, "load:abcC:/s/a.sav"},
        // A save the host refuses is not loaded; the player is told why, as the host
        // says it (and has logged it: the box is not logged again), and comes to the title.
        {"load:abc/etc/x.sav", true, {"logged error refused load:abc/etc/x.sav"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        log.lines.clear();
        player.Reset(new FlowPlayer(&log));
        if (c.abortSave) player->abortSaves = {"C:/s/abort.sav"};
        host = FlowHost(&log, player.Get());
        host.commandLine = c.commandLine;
        // Set for all cases, but it matches only the last one; the accepted "load:" has another
        // text and runs its save.
        host.refusedLoads = {"load:abc/etc/x.sav"};
        gameflow::RunMainFlow(host);
        Events want = c.events;
        // Then the title, with the code just handled, until it quits.
        const int32_t code =
            host.refusedLoads.count(c.commandLine) ? 0 : gameflow::ParseStartCommand(c.commandLine).code;
        // Adds the four closing events; the bare "title " only holds the place that the next line
        // fills, at size - 4. For "start_newgame" the code is 1, giving "title 1 -> 16". The
        // refused load parses as a load but must reach the title with 0.
        for (const char* e : {"title ", "fade 1200", "player close", "release"}) want.push_back(e);
        want[want.size() - 4] = "title " + std::to_string(code) + " -> 16";
        EXPECT_EQ(FlowEvents(), want);
        EXPECT_EQ(host.commandLine, c.commandLineAfter);
        EXPECT_EQ(log.Events("ask"), Events{});  // no resume offer after a start command
    }
}

// Commands match exactly, with case and trailing spaces counting. After "load:" three characters
// are skipped and the rest is the path: "load:abcX" gives "X", while "load:abc" has nothing left
// and counts as no command, code 0.
TEST_F(MainFlowTest, ParsesStartCommands) {
    struct Case {
        const char* text;
        int32_t code;
        bool clear;
        const char* path;
    };
    const Case cases[] = {
        {"start_newgame", 1, true, ""},   {"load_abortdata", 3, true, ""}, {"load:abcX", 6, false, "X"},
        {"load:abc", 0, false, ""},       {"load:", 0, false, ""},         {"Start_NewGame", 0, false, ""},
        {"start_newgame ", 0, false, ""}, {"xload:abcX", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const gameflow::StartCommand s = gameflow::ParseStartCommand(c.text);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.clearCommandLine, c.clear);
        EXPECT_EQ(s.loadPath, c.path);
    }
}

// "auto" resumes without asking, "confirm" asks first, and other values, the empty one included,
// go straight to the title. A resumed game brings the title up with code 3; a refusal or a missing
// save leaves it at 0.
TEST_F(MainFlowTest, OffersToResumeTheInterruptedGame) {
    struct Case {
        const char* setting;
        bool haveSave;
        bool answer;
        Events events;
    };
    const std::string ask = std::string("ask ") + gameflow::kResumeQuestion;
    const Events title0 = {"title 0 -> 16", "fade 1200", "player close", "release"};
    const Events resumed = {"fade 1200", "rungame C:/s/abort.sav", "title 3 -> 16",
                            "fade 1200", "player close",           "release"};
    Events asked = {ask};
    asked.insert(asked.end(), resumed.begin(), resumed.end());
    const Case cases[] = {
        {"auto", true, false, resumed},
        {"confirm", true, true, asked},
        {"confirm", true, false, {ask, "title 0 -> 16", "fade 1200", "player close", "release"}},
        {"auto", false, false, title0},
        {"non", true, true, title0},
        {"", true, true, title0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.haveSave ? " with save" : " without save"));
        log.lines.clear();
        player.Reset(new FlowPlayer(&log));
        if (c.haveSave) player->abortSaves = {"C:/s/abort.sav"};
        Config(c.setting);
        host = FlowHost(&log, player.Get());
        // Set after the host is rebuilt, since the assignment above replaces the whole host.
        host.answer = c.answer;
        gameflow::RunMainFlow(host);
        EXPECT_EQ(FlowEvents(), c.events);
        // Every listing that was begun was ended.
        EXPECT_EQ(log.Events("find abort").size(), log.Events("find end").size());
    }
}

TEST_F(MainFlowTest, TheTitleLoopActsOnEachCodeAndComesBackWithIt) {
    player->abortSaves = {"C:/s/abort.sav"};
    host.commandLine = "load:abcC:/s/first.sav";
    // The fake title gives these out in order and then 16. Each entry is a code, a command name
    // and its parameter. A load needs both the name "loadfile" and a path after the first three
    // characters; otherwise only "fade 1200" is seen. The unknown code 99 gives "prepare" and
    // "fade 700" and still comes back as the next title's code.
    host.titleCodes = {
        {gameflow::kNewGame, "", ""},
        {gameflow::kLoadFile, "loadfile", "abcC:/s/second.sav"},  // not the command line's file again
        {gameflow::kLoadFile, "loadfile", "abc"},                 // no path: only the transition
        {gameflow::kLoadFile, "newgame", "abcC:/s/x.sav"},        // not a load command
        {gameflow::kResume, "", ""},
        {99, "", ""},
    };
    gameflow::RunMainFlow(host);
    EXPECT_EQ(FlowEvents(), (Events{
                                "fade 1200",
                                "rungame C:/s/first.sav",  // the start command
                                "title 6 -> 1",
                                "music stop 8000",
                                "fade 2000",
                                "rungame new",  //
                                "title 1 -> 6",
                                "fade 1200",
                                "rungame C:/s/second.sav",  //
                                "title 6 -> 6",
                                "fade 1200",  //
                                "title 6 -> 6",
                                "fade 1200",  //
                                "title 6 -> 3",
                                "fade 1200",
                                "rungame C:/s/abort.sav",  //
                                "title 3 -> 99",
                                "prepare",
                                "fade 700",  //
                                "title 99 -> 16",
                                "fade 1200",
                                "player close",
                                "release",  //
                            }));
}

TEST_F(MainFlowTest, TheGalleryCodeShowsTheGalleryOverANewGameState) {
    host.titleCodes = {{gameflow::kGallery, "", ""}};
    // The gallery fails here, yet the global save and the return to the title with code 8 must
    // still follow the error message.
    host.galleryShown = false;
    gameflow::RunMainFlow(host);
    EXPECT_EQ(FlowEvents(), (Events{"title 0 -> 8", "fade 700", "newgame -", "gallery",
                                    std::string("error ") + gameflow::kGalleryFailedMessage, "save global",
                                    "title 8 -> 16", "fade 1200", "player close", "release"}));
}

TEST_F(MainFlowTest, TheLoadScreenCodeRunsTheSaveChosenThereOrGoesBackToTheTitle) {
    host.titleCodes = {{gameflow::kLoadScreen, "", ""}, {gameflow::kLoadScreen, "load", ""}};
    // One pick is used for each visit: the empty one means that nothing was chosen, so no
    // "rungame" follows it. The title's command name "load" in the second entry changes nothing in
    // the flow.
    host.loadScreenPicks = {"", "C:/s/chosen.sav"};
    gameflow::RunMainFlow(host);
    EXPECT_EQ(FlowEvents(), (Events{"title 0 -> 4", "fade 1200", "load screen",  // left without loading
                                    "title 4 -> 4", "fade 1200", "load screen", "rungame C:/s/chosen.sav",
                                    "title 4 -> 16", "fade 1200", "player close", "release"}));
}

// The title (or a command it took) asks to resume with no interrupted game saved: the
// fade, then a message says why the title comes back.
TEST_F(MainFlowTest, ResumeWithoutAnInterruptedGameFadesAndSaysSo) {
    // player->abortSaves is left empty, which makes the resume fail. "continue" is the name that
    // the menu bar writes for the suspended game.
    host.titleCodes = {{gameflow::kResume, "continue", ""}};
    gameflow::RunMainFlow(host);
    EXPECT_EQ(FlowEvents(),
              (Events{"title 0 -> 3", "fade 1200", std::string("message ") + gameflow::kNoAbortSaveMessage,
                      "title 3 -> 16", "fade 1200", "player close", "release"}));
}

}  // namespace
