/*
 * Drives RunGameFlow with a scripted player and host, and checks the result, the event log and the
 * values left in the player's trees. A null path starts a new game, a path loads a save, and the
 * scripted exit code and pending load decide what follows each pass. The log is compared whole
 * where order matters, or filtered by event where only the count or labels do. Log, trees and host
 * counters last for a whole test, so a second run in the same test adds to them unless they are
 * cleared. The last tests call CountExit and WriteGameUid directly on bare trees.
 */
#include <gtest/gtest.h>

#include "common/fixed_wall_clock.h"
#include "flow_fakes.h"
#include "game/game_player.h"
#include "game/save_files.h"

namespace {

using flowtest::FlowHost;
using flowtest::FlowPlayer;
using screenstest::ScreensTest;
using Events = std::vector<std::string>;

class GameRunTest : public ScreensTest {
protected:
    std::string Sys(const char* key) { return ReadTreeString(player->system.Get(), key); }
    std::string Local(const char* key) { return ReadTreeString(player->local.Get(), key); }
    int32_t Global(const char* key) { return ReadTreeLong(player->global.Get(), key); }
    // One pass of a run: start, director, run, after the run.
    static Events Pass(const std::string& start) {
        // The menu states and the director's opening and closing bracket the run, so a step moved
        // out of this order fails every whole-log comparison built on it.
        return {start, "director open", "menu 4", "run", "menu 2", "prepare", "director close"};
    }
    // Flattens the parts into one list, so a single comparison covers both the events and their
    // order across passes.
    static Events Join(std::initializer_list<Events> parts) {
        Events out;
        for (const Events& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    // Must stay declared before host, whose initializer takes the raw pointer: members are built
    // in declaration order.
    ref_ptr<FlowPlayer> player = MakeRef<FlowPlayer>(&log);
    FlowHost host{&log, player.Get()};
};

TEST_F(GameRunTest, NewGameRunsFromTheEntryLabelAndReturnsOnAnEmptyExitCode) {
    // The uid is made from the clock, so a frozen time gives it a known value.
    qlibtest::FixedWallClock clock(0, "UTC");
    // Leftovers of an earlier game, planted so that the checks below show a new game resetting
    // them: the title to "", the name flag to 0.
    player->local->CreateString("game/chaptor/title")->Set("old chapter");
    player->local->CreateLong("namemod/enable")->Set(1);
    EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_S_OK);
    const Events want = Join({{"fonts", "music stop 2000"},
                              Pass("newgame sorel_taikenban_entry_point"),
                              {"music stop 1000", "fade 1000", "requests on", "save global"}});
    EXPECT_EQ(log.Events(), want);
    // 1970-01-01 as a file time is 0x019DB1DE'D53E8000: the low half comes first.
    EXPECT_EQ(Local("game/uid"), "D53E8000019DB1DE");
    EXPECT_EQ(Local("game/chaptor/title"), "");
    EXPECT_EQ(Local("autosave/lastload_saveuid"), "00000000");
    EXPECT_EQ(ReadTreeLong(player->local.Get(), "namemod/enable"), 0);
}

TEST_F(GameRunTest, TheEntryPointKeyServesOneNewGame) {
    // The first run uses this label and empties the key, so the second, on the same system tree,
    // falls back to the default entry.
    player->system->CreateString("avg/exec/entrypoint")->Set("chapter2_entry");
    gameflow::RunGameFlow(host, nullptr);
    gameflow::RunGameFlow(host, nullptr);
    EXPECT_EQ(log.Events("newgame"), (Events{"newgame chapter2_entry", "newgame sorel_taikenban_entry_point"}));
    EXPECT_EQ(Sys("avg/exec/entrypoint"), "");
}

TEST_F(GameRunTest, AbortForNewGameStartsAnotherGameAtOnce) {
    // The first code restarts without going back to the caller; the second, which names no route
    // or special exit, ends the flow with success. Global data is saved once, after the last pass,
    // and not between the two.
    player->exitCodes = {gameflow::kExitForNewGame, "error"};
    player->pendingAfterRun = {true};  // dropped: the new game does not load it
    EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_S_OK);
    EXPECT_EQ(log.Events(), Join({{"fonts", "music stop 2000"},
                                  Pass("newgame sorel_taikenban_entry_point"),
                                  {"music stop 1000", "fade 1000", "requests on"},
                                  Pass("newgame sorel_taikenban_entry_point"),
                                  {"music stop 1000", "fade 1000", "requests on", "save global"}}));
    EXPECT_EQ(host.directors, 2);
    EXPECT_FALSE(player->HasPendingLoad());
}

TEST_F(GameRunTest, APendingLoadRunsInANewPassAndAFailedLoadIsReported) {
    // The first run ends with a load waiting, so a second pass starts with a null label ("newgame
    // -") and then loads the stream. The second run scripts no further load and the flow ends: one
    // load, two directors.
    player->exitCodes = {"", "bad"};
    player->pendingAfterRun = {true, false};
    EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_S_OK);
    EXPECT_EQ(log.Events("newgame"), (Events{"newgame sorel_taikenban_entry_point", "newgame -"}));
    EXPECT_EQ(log.Events("loadgame").size(), 1u);
    EXPECT_EQ(host.directors, 2);

    // Events pile up across runs, so the log is emptied before the failing case.
    log.lines.clear();
    player->exitCodes = {""};
    player->pendingAfterRun = {true};
    // The pending stream exists but the player refuses it. The flow then fails, yet still saves
    // the global data.
    player->failLoads = true;
    EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_E_FAIL);
    // Not a file: the cause alone (this stream holds no record at all).
    const Events tail = {"newgame -", "loadgame",
                         "message ロードに失敗しました。\nファイルが壊れています。（ヘッダーが途中で切れています）",
                         "save global"};
    const Events all = log.Events();
    // Without this check, a log shorter than tail would put the iterator below ahead of the
    // beginning, which is undefined behaviour.
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(Events(all.end() - tail.size(), all.end()), tail);
}

TEST_F(GameRunTest, LoadsASaveAndReportsAMissingOrBrokenOne) {
    host.saves = {"C:/s/good.sav"};
    EXPECT_EQ(gameflow::RunGameFlow(host, "C:/s/good.sav"), QLIB_S_OK);
    EXPECT_EQ(log.Events("newgame"), Events{"newgame -"});
    EXPECT_EQ(log.Events("loadgame").size(), 1u);
    EXPECT_EQ(Local("game/uid"), "");  // a loaded game keeps its identity

    // A file that is not there: reported, and no new game takes its place.
    log.lines.clear();
    // The missing file is found out before the player is touched, so there is no "newgame -" and
    // no global save, unlike the refused load further down.
    EXPECT_EQ(gameflow::RunGameFlow(host, "C:/s/gone.sav"), QLIB_E_FAIL);
    EXPECT_EQ(log.Events(), (Events{"fonts", "music stop 2000",
                                    "message ロードに失敗しました。\nファイルが見つかりません。\n" +
                                        game::ShownPath("C:/s/gone.sav")}));

    // A file that does not load: named, with the cause.
    log.lines.clear();
    // The path is still in host.saves, so the file opens and the failure comes from LoadGame,
    // after the player was started.
    player->failLoads = true;
    EXPECT_EQ(gameflow::RunGameFlow(host, "C:/s/good.sav"), QLIB_E_FAIL);
    EXPECT_EQ(log.Events(),
              (Events{"fonts", "music stop 2000", "newgame -", "loadgame",
                      "message ロードに失敗しました。\nファイルが壊れています。（ヘッダーが途中で切れています）\n" +
                          game::ShownPath("C:/s/good.sav"),
                      "save global"}));
}

TEST_F(GameRunTest, ARefusedEntryLabelIsReportedWithoutSaving) {
    // The default label itself is refused, so the flow stops before a director is made and the log
    // ends with the message.
    player->badLabels = {"sorel_taikenban_entry_point"};
    EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_E_FAIL);
    EXPECT_EQ(log.Events(), (Events{"fonts", "music stop 2000", "newgame sorel_taikenban_entry_point",
                                    std::string("message ") + gameflow::kBadScenarioMessage}));
    EXPECT_EQ(host.directors, 0);
}

TEST_F(GameRunTest, ARouteEndIsCountedAndEndsTheVisit) {
    // One code serves each of the two RunGameFlow calls below, as a route end finishes the visit
    // after a single pass.
    player->exitCodes = {"end_kaho_01", "end_tova_harem"};
    player->pendingAfterRun = {true, false};  // not loaded after a route end
    EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_S_OK);
    EXPECT_EQ(
        log.Events(),
        Join({{"fonts", "music stop 2000"},
              Pass("newgame sorel_taikenban_entry_point"),
              {"music stop 4000", "prepare", "fade 700", "prepare", "music stop 1000", "requests on", "save global"}}));
    EXPECT_EQ(Global("exitcount"), 1);
    EXPECT_EQ(Global("exitflags/kaho"), 1);

    // The scripted false of the second run would not remove a stream left by the first, so it is
    // dropped here to start the next visit with none.
    player->ClearPendingLoad();
    EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_S_OK);
    // The global tree outlives the visit, so the total goes from 1 to 2. The code names both tova
    // and harem, but only harem is counted.
    EXPECT_EQ(Global("exitcount"), 2);
    EXPECT_EQ(Global("exitflags/harem"), 1);
    EXPECT_EQ(Global("exitflags/tova"), 0);
}

TEST_F(GameRunTest, TheGalleryExitShowsTheGalleryAndReportsOnlyAFailure) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        log.lines.clear();
        // The previous round used up the script, so it is filled again. The flow returns success
        // in both rounds; a gallery that was not shown only adds an error event.
        player->exitCodes = {gameflow::kExitForGallery};
        host.galleryShown = shown;
        EXPECT_EQ(gameflow::RunGameFlow(host, nullptr), QLIB_S_OK);
        Events after = {"fade 700", "newgame -", "gallery"};
        if (!shown) after.push_back(std::string("error ") + gameflow::kGalleryFailedMessage);
        after.push_back("save global");
        EXPECT_EQ(log.Events(),
                  Join({{"fonts", "music stop 2000"}, Pass("newgame sorel_taikenban_entry_point"), after}));
    }
}

// Which route counts depends on the order kaho, tova, harem and not on position in the code:
// "harem_kaho" and "tova_harem" both count harem. Names match anywhere in the code, and case
// matters, so "KAHO" counts nothing.
TEST(ExitCounts, CountsTheLastRouteNamedAndCapsTheTotal) {
    struct Case {
        const char* code;
        const char* route;  // null: nothing counted
    };
    const Case cases[] = {
        {"kaho", "kaho"},        {"xx_kaho_yy", "kaho"}, {"tova_end", "tova"}, {"tova_harem", "harem"},
        {"harem_kaho", "harem"}, {"kaho_tova", "tova"},  {"KAHO", nullptr},    {"normal", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh tree per case makes the expected counts exactly 0 or 1.
        ref_ptr<IQCDBNode> global = MakeRef<QLibCDBNode>();
        gameflow::CountExit(global.Get(), c.code);
        EXPECT_EQ(gameflow::GetExitCount(global.Get()), c.route ? 1 : 0);
        // All three flags are read, so a code that raised a second route as well would fail.
        for (const char* r : {"kaho", "tova", "harem"})
            EXPECT_EQ(ReadTreeLong(global.Get(), (std::string("exitflags/") + r).c_str()),
                      c.route && std::string(r) == c.route ? 1 : 0);
    }

    ref_ptr<IQCDBNode> global = MakeRef<QLibCDBNode>();
    // One below the cap: the first exit gives 9999 and the second leaves it there. The route's own
    // counter has no such limit and goes from 20000 to 20002.
    global->CreateLong("exitcount")->Set(9998);
    global->CreateLong("exitflags/tova")->Set(20000);
    gameflow::CountExit(global.Get(), "tova");
    EXPECT_EQ(gameflow::GetExitCount(global.Get()), 9999);
    gameflow::CountExit(global.Get(), "tova");
    EXPECT_EQ(gameflow::GetExitCount(global.Get()), 9999);
    EXPECT_EQ(ReadTreeLong(global.Get(), "exitflags/tova"), 20002);
    // A null tree reads as no exits.
    EXPECT_EQ(gameflow::GetExitCount(nullptr), 0);
}

TEST(GameUid, LowHalfFirstInUpperCaseHex) {
    qlibtest::FixedWallClock clock(1700000000, "UTC");
    ref_ptr<IQCDBNode> local = MakeRef<QLibCDBNode>();
    gameflow::WriteGameUid(local.Get());
    // The file time of that moment: 100 ns ticks since 1601.
    const uint64_t ticks = (1700000000ull + 11644473600ull) * 10000000ull;
    // Sixteen hex digits and the terminator.
    char want[17];
    // Here ticks is 133444736000000000, or 0x01DA1747C66D0000, so the uid is "C66D000001DA1747".
    // The padding to eight digits matters: without it the high half would lose its leading zero.
    snprintf(want, sizeof want, "%08X%08X", unsigned(ticks & 0xFFFFFFFFu), unsigned(ticks >> 32));
    EXPECT_EQ(ReadTreeString(local.Get(), "game/uid"), want);
    EXPECT_EQ(ReadTreeString(local.Get(), "game/uid").size(), 16u);
}

}  // namespace
