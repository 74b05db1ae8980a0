// The game director: its windows, the requests it registers and removes, the chapter
// title, the save summary, the sequence commands, voice replay and name entry.
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fake_services.h"
#include "game/avg_director.h"
#include "game/common_menu.h"
#include "game/history_thumbnail_cache.h"
#include "game/name_entry_dialog.h"
#include "platform/message_box.h"
#include "sound/fake_device.h"
#include "stage/director_fixture.h"
#include "stage/sc_layer.h"
#include "stage/stand_mng.h"
#include "story_fixture.h"

namespace {

using gametest::StoryWindowTest;

// The scenario player with test trees (the real request table underneath) that
// records variables and backlog limits.
class GamePlayer : public directortest::FakePlayer {
public:
    void SetVariable(const char* name, int32_t value) override { variables[name ? name : ""] = value; }
    HRESULT SetHistoryLimits(int32_t limit, int32_t pages) override {
        limits.emplace_back(limit, pages);
        return QLIB_S_OK;
    }
    // Posts the request and serves it as the running player would.
    QLIB_SC_SEQ_RESULT Request(const char* name, const char* param) {
        PostRequest(name, param);
        return DispatchRequest();
    }
    std::map<std::string, int32_t> variables;
    std::vector<std::pair<int32_t, int32_t>> limits;
};

class AvgDirectorTest : public StoryWindowTest {
protected:
    void SetUp() override {
        StoryWindowTest::SetUp();
        game.Reset(new GamePlayer);
        SetScenarioPlayer(game.Get());
        QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, device.Get());
    }
    void TearDown() override {
        if (director) {
            director->End();
            if (director->IsOpen()) director->Close();
            director.Release();
        }
        game::SetPlayerNames("", "");
        QLibIfSingleton<IQPcmDevice>::Set(IQPcmDevice::IID, nullptr);
        SetScenarioPlayer(nullptr);
        game.Release();
        StoryWindowTest::TearDown();
    }
    AvgDirector* StartDirector() {
        director.Reset(new AvgDirector(services));
        EXPECT_EQ(director->Open(), QLIB_S_OK);
        EXPECT_EQ(director->Start(game.Get()), QLIB_S_OK);
        return director.Get();
    }
    // A sequence command node as the player hands it over.
    static ref_ptr<IQCDBNode> Sequence(const char* name, std::vector<const char*> params = {}) {
        ref_ptr<IQCDBNode> node = CreateCDBNode();
        node->CreateString("sequence/command")->Set(name);
        IQCDBDataStringArray* array = node->CreateStringArray("sequence/param");
        for (size_t i = 0; i < params.size(); ++i) array->Set(params[i], int32_t(i));
        return node;
    }
    std::string LocalString(const char* path) { return ReadTreeString(game->local.Get(), path); }
    std::string GlobalString(const char* path) { return ReadTreeString(game->global.Get(), path); }

    gametest::FakeServices services;
    ref_ptr<GamePlayer> game;
    ref_ptr<AvgDirector> director;
    ref_ptr<soundtest::FakeDevice> device{new soundtest::FakeDevice};
};

TEST_F(AvgDirectorTest, OpenMakesTheGameWindowsAndCloseHandsThemBack) {
    ref_ptr<IQBg> thumbnail = gametest::PartsPicture(4, 4).Build();
    GetHistoryThumbnailCache().Set("page", thumbnail.Get());
    director.Reset(new AvgDirector(services));
    ASSERT_EQ(director->Open(), QLIB_S_OK);
    ASSERT_NE(director->GetAvgTextWindow(), nullptr);
    ASSERT_NE(director->GetAvgMenuWindow(), nullptr);
    EXPECT_EQ(director->GetTextWindow(), director->GetAvgTextWindow());
    EXPECT_EQ(director->GetMenuWindow(), director->GetAvgMenuWindow());
    EXPECT_FALSE(director->GetAvgTextWindow()->IsVisible());
    EXPECT_TRUE(director->GetAvgTextWindow()->IsAttached());
    EXPECT_NE(director->GetLayer("bg"), nullptr);

    director->Close();
    Frame();
    EXPECT_EQ(director->GetTextWindow(), nullptr);
    EXPECT_EQ(director->GetMenuWindow(), nullptr);
    EXPECT_EQ(director->GetLayer("bg"), nullptr);
    ASSERT_NE(director->GetAvgTextWindow(), nullptr);             // kept until the director goes
    EXPECT_EQ(director->GetAvgTextWindow()->GetRoot(), nullptr);  // off the screen
    EXPECT_EQ(GetHistoryThumbnailCache().Size(), 0u);
}

// The game's stands stand at the arrangement's fixed places whatever the game's screen:
// three of them at -400, 0 and 400 from their own places, also on a screen 640 wide.
TEST_F(AvgDirectorTest, StandsKeepTheFixedPlacesOnTheGameScreen) {
    ASSERT_EQ(GetGameScreenSize().cx, kScreenW);
    AvgDirector* d = StartDirector();
    QLibStandMng* stands = d->GetStandMng();
    ASSERT_NE(stands, nullptr);
    stands->SetMode("scene");  // put in place at once
    const char* const names[3] = {"a", "b", "c"};
    for (int32_t slot = 0; slot < 3; ++slot) {
        ref_ptr<IQCDBNode> node = CreateCDBNode();
        node->CreateString("name")->Set(names[slot]);
        ref_ptr<QLibSprite> sprite(new QLibSprite);
        stands->Set(sprite.Get(), slot, 0, node.Get());
        stands->Mark(names[slot]);
    }
    stands->ArrangeStands();
    for (int32_t slot = 0; slot < 3; ++slot) {
        QLibScLayer* layer = stands->GetLayer(slot);
        ASSERT_NE(layer, nullptr) << slot;
        EXPECT_EQ(int32_t(layer->GetPosition()[0]), -400 + 400 * slot) << slot;
    }
}

TEST_F(AvgDirectorTest, RequestsAreRegisteredByStartAndGoneAfterEndOrDestruction) {
    StartDirector();
    for (const char* name : AvgDirector::kGameRequestNames) EXPECT_TRUE(game->HasRequest(name)) << name;
    for (const char* name : QLibScDirector::kRequestNames) EXPECT_TRUE(game->HasRequest(name)) << name;
    director->End();
    for (const char* name : AvgDirector::kGameRequestNames) EXPECT_FALSE(game->HasRequest(name)) << name;
    for (const char* name : QLibScDirector::kRequestNames) EXPECT_FALSE(game->HasRequest(name)) << name;
    // A request posted now finds no handler instead of a director, and says so once a
    // name.
    platform::MessageBoxCapture boxes;
    EXPECT_EQ(game->Request("system", ""), QLIB_SC_SEQ_ERROR);

    // A director destroyed without End takes its requests along too.
    StartDirector();
    int menus = 0;
    services.systemMenu = [&menus](AvgDirector*, bool) { ++menus; };
    EXPECT_EQ(game->Request("system", ""), QLIB_SC_SEQ_CONTINUE);
    director->Close();
    director.Release();
    for (const char* name : AvgDirector::kGameRequestNames) EXPECT_FALSE(game->HasRequest(name)) << name;
    EXPECT_EQ(game->Request("system", ""), QLIB_SC_SEQ_ERROR);
    EXPECT_EQ(game->Request("repvoc", "a|b|0"), QLIB_SC_SEQ_ERROR);
    EXPECT_EQ(menus, 1);
    std::vector<std::string> said;
    for (const auto& box : boxes.Boxes()) said.push_back(box.text.substr(box.text.find('(')));
    EXPECT_EQ(said, (std::vector<std::string>{"(system)", "(repvoc)"}));
}

TEST_F(AvgDirectorTest, SystemRequestOpensTheMenuAtItsPlaceOrAtThePointer) {
    StartDirector();
    std::vector<std::pair<AvgDirector*, bool>> calls;
    services.systemMenu = [&calls](AvgDirector* d, bool fixed) { calls.emplace_back(d, fixed); };
    const std::pair<const char*, bool> cases[] = {
        {"free", false}, {"fix", true}, {"", true}, {"FREE", true}, {"free ", true}};
    for (const auto& [param, fixed] : cases) {
        calls.clear();
        EXPECT_EQ(game->Request("system", param), QLIB_SC_SEQ_CONTINUE) << param;
        ASSERT_EQ(calls.size(), 1u) << param;
        EXPECT_EQ(calls[0].first, director.Get());
        EXPECT_EQ(calls[0].second, fixed) << param;
    }
    // Without a replacement the game's system menu opens; cancelled, the game goes on.
    services.systemMenu = nullptr;
    bool opened = false;
    onFrame = [&] {
        for (const auto& e : root->GetAllJobs())
            if (auto* menu = dynamic_cast<AvgCommonMenu*>(e.job); menu && menu->GetEffectName().empty()) {
                opened = true;
                Press(QLIB_INPUT_CANCEL);
            }
    };
    EXPECT_EQ(game->Request("system", "free"), QLIB_SC_SEQ_CONTINUE);
    onFrame = nullptr;
    EXPECT_TRUE(opened);
}

TEST_F(AvgDirectorTest, RepeatVoiceLoadsAndPlaysOnlyACompleteParameter) {
    StartDirector();
    EXPECT_EQ(game->Request("repvoc", "v001.ogg|Aoi|-2"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(device->log.Has("s1 LoadByName voice/v001.ogg"));
    EXPECT_TRUE(device->log.Has("s1 Play 0"));

    device->log.Clear();
    for (const char* param : {"v002.ogg|Aoi", "v002.ogg|Aoi|x", "|Aoi|0", "", "v002.ogg"})
        EXPECT_EQ(game->Request("repvoc", param), QLIB_SC_SEQ_CONTINUE) << param;
    EXPECT_TRUE(device->log.lines.empty());
    // What the text window's voice button sends for a speaker without a true name.
    EXPECT_EQ(game->Request("repvoc", "v003.ogg||80"), QLIB_SC_SEQ_CONTINUE);
    EXPECT_TRUE(device->log.Has("s2 LoadByName voice/v003.ogg"));
}

TEST(RepeatVoiceParam, FieldsAreReadWhole) {
    struct Case {
        const char* param;
        bool ok;
        const char* voice;
        const char* name;
        int32_t offset;
    };
    const Case cases[] = {
        {"v001.ogg|Aoi|3", true, "v001.ogg", "Aoi", 3},
        {"a＠b|c＠d| -12xyz", true, "a＠b", "c＠d", -12},  // blanks before and text after the number
        {"v|n|+7", true, "v", "n", 7},
        {"v|n|0|extra", true, "v", "n", 0},
        {"v|n|", false, "", "", 0},             // no number
        {"v|n|abc", false, "", "", 0},          // not a number
        {"v|n|99999999999", false, "", "", 0},  // beyond 32 bits
        {"v|n", false, "", "", 0},
        {"|n|1", false, "", "", 0},  // empty voice
        {"v||1", true, "v", "", 1},  // empty name: a speaker without a true name
        {"", false, "", "", 0},
    };
    for (const Case& c : cases) {
        RepeatVoiceParam out;
        out.offset = 99;
        ASSERT_EQ(ParseRepeatVoiceParam(c.param, &out), c.ok) << c.param;
        if (!c.ok) {
            EXPECT_EQ(out.offset, 99) << c.param;  // left untouched
            continue;
        }
        EXPECT_EQ(out.voice, c.voice);
        EXPECT_EQ(out.name, c.name);
        EXPECT_EQ(out.offset, c.offset);
    }
    EXPECT_FALSE(ParseRepeatVoiceParam(nullptr, nullptr));

    // Fields far longer than any cell are read whole, never cut or written past.
    const std::string voice(300, 'v'), name(1000, 'n');
    RepeatVoiceParam out;
    ASSERT_TRUE(ParseRepeatVoiceParam((voice + "|" + name + "|5").c_str(), &out));
    EXPECT_EQ(out.voice, voice);
    EXPECT_EQ(out.name, name);
    EXPECT_EQ(out.offset, 5);
}

TEST(EqualsIgnoreAsciiCase, FoldsSingleByteLettersOnly) {
    EXPECT_TRUE(EqualsIgnoreAsciiCase("Chapter_01", "cHAPTER_01"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("chapter_01", "chapter_1"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("abc", "abcd"));
    EXPECT_TRUE(EqualsIgnoreAsciiCase("", ""));
    // The second byte of a double-byte character is not a letter: 0x83 0x41 and 0x83 0x61
    // are two different characters.
    EXPECT_FALSE(EqualsIgnoreAsciiCase("x\x83\x41", "X\x83\x61"));
    EXPECT_TRUE(EqualsIgnoreAsciiCase("x\x83\x41y", "X\x83\x41Y"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("\x83", "\x83\x41"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(nullptr, ""));
}

TEST_F(AvgDirectorTest, EnteringALabelSetsTheTitleOfItsChapter) {
    StartDirector();
    IQCDBNode* chapters = game->table->GetNode("chapter");
    chapters->CreateString("Ch01/title")->Set("第一章");
    chapters->CreateString("Ch01/info")->Set("始まり");
    chapters->CreateString("ch02/title")->Set("第二章");
    chapters->CreateString("CH02/title")->Set("第二章・改");

    director->OnEnterLabel("ch01");
    EXPECT_EQ(LocalString("game/chaptor/title"), "第一章");
    director->OnEnterLabel("scene_10");  // no chapter: the title stays
    EXPECT_EQ(LocalString("game/chaptor/title"), "第一章");
    // Two entries match: they are applied in the table's order, the last one wins.
    std::string last;
    QLibCDBEnum* it = chapters->BeginChild();
    while (IQCDBNode* chapter = chapters->NextChild(it))
        if (EqualsIgnoreAsciiCase(chapter->GetName(), "cH02")) last = ReadTreeString(chapter, "title");
    chapters->EndChild(it);
    director->OnEnterLabel("cH02");
    EXPECT_EQ(LocalString("game/chaptor/title"), last);
    EXPECT_TRUE(last == "第二章" || last == "第二章・改");
    EXPECT_FALSE(game->table->FindNode("chapter/scene_10"));  // the table is only read
}

TEST_F(AvgDirectorTest, SaveSummaryCarriesTheGameAndTheChapterTitleAsName) {
    StartDirector();
    game->local->CreateLong("game/save/uid")->Set(42);
    game->local->CreateString("game/chaptor/title")->Set("第一章");
    game->local->CreateLong("other/x")->Set(1);
    game->page->CreateString("text/name")->Set("葵");
    game->local->CreateLong("namemod/enable")->Set(1);
    game->local->CreateString("namemod/current/first")->Set("はると");

    ref_ptr<IQCDBNode> info = CreateCDBNode();
    EXPECT_EQ(director->OnSaveInfo(info.Get()), QLIB_S_OK);
    // The names in use, for the save lists to show the page text with them.
    EXPECT_EQ(ReadTreeLong(info.Get(), "namemod/enable"), 1);
    EXPECT_EQ(ReadTreeString(info.Get(), "namemod/current/first"), "はると");
    EXPECT_EQ(ReadTreeLong(info.Get(), "save/uid"), 42);
    EXPECT_EQ(ReadTreeString(info.Get(), "page/text/name"), "葵");
    EXPECT_EQ(ReadTreeLong(info.Get(), "game/save/uid"), 42);
    EXPECT_EQ(ReadTreeString(info.Get(), "game/chaptor/title"), "第一章");
    EXPECT_EQ(ReadTreeString(info.Get(), "game/name"), "第一章");
    EXPECT_FALSE(info->FindNode("other"));

    // A save right after "$set_title" is named after the new title.
    EXPECT_EQ(director->ExecSequence(Sequence("$set_title", {"終章"}).Get(), false), 1);
    ref_ptr<IQCDBNode> later = CreateCDBNode();
    director->OnSaveInfo(later.Get());
    EXPECT_EQ(ReadTreeString(later.Get(), "game/name"), "終章");
}

TEST_F(AvgDirectorTest, ScriptCheckKnowsTheGameCommandsByExactName) {
    StartDirector();
    const std::pair<const char*, int> cases[] = {
        {"$warning", 1},   {"$name_entry", 1}, {"$clear_history", 1}, {"$set_title", 1}, {"$staffroll", 1},
        {"$Set_Title", 0}, {"$set_title2", 0}, {"$unknown", 0},       {"", 0},
    };
    int opened = 0;
    services.openNameEntry = [&opened] { return ++opened, 0; };
    for (const auto& [name, known] : cases)
        EXPECT_EQ(director->ExecSequence(Sequence(name, {"x"}).Get(), true), known) << name;
    // Checking does nothing.
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(game->limits.empty());
    EXPECT_FALSE(game->local->FindNode("game"));
}

TEST_F(AvgDirectorTest, PlayedCommandsDoTheirWorkAndOthersAreIgnored) {
    StartDirector();
    game->config->CreateLong("control/history_num")->Set(120);
    EXPECT_EQ(director->ExecSequence(Sequence("$clear_history").Get(), false), 1);
    EXPECT_EQ(game->limits, (std::vector<std::pair<int32_t, int32_t>>{{120, 120}}));

    EXPECT_EQ(director->ExecSequence(Sequence("$set_title", {"第三章", "extra"}).Get(), false), 1);
    EXPECT_EQ(LocalString("game/chaptor/title"), "第三章");
    EXPECT_EQ(director->ExecSequence(Sequence("$Set_Title", {"別"}).Get(), false), 1);  // not this command
    EXPECT_EQ(LocalString("game/chaptor/title"), "第三章");
    EXPECT_EQ(director->ExecSequence(Sequence("$set_title").Get(), false), 1);  // no parameter: empty
    EXPECT_EQ(LocalString("game/chaptor/title"), "");

    int opened = 0;
    services.openNameEntry = [&opened] { return ++opened, 0; };
    EXPECT_EQ(director->ExecSequence(Sequence("$name_entry").Get(), false), 1);
    EXPECT_EQ(opened, 1);

    for (const char* name : {"$warning", "$staffroll", "$unknown"})
        EXPECT_EQ(director->ExecSequence(Sequence(name, {"1"}).Get(), false), 1) << name;
    EXPECT_EQ(game->limits.size(), 1u);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(director->ExecSequence(nullptr, false), 1);
    EXPECT_EQ(director->ExecSequence(nullptr, true), 0);
}

TEST_F(AvgDirectorTest, DestroyingTheDirectorClosesItsAttachedBacklogScreen) {
    StartDirector();
    ref_ptr<QLibJob> backlog(new QLibJob);
    root->AddChild(backlog.Get(), 0);
    Frame();
    ASSERT_TRUE(backlog->IsAttached());
    director->SetHistoryJob(backlog.Get());
    director->End();
    director->Close();
    director.Release();
    Frame();
    EXPECT_FALSE(backlog->IsAttached());
}

// ---- Name entry ----

struct NameCase {
    const char* label;
    // Defaults (local) and the names entered last (global): first, last.
    const char *defaultFirst, *defaultLast, *lastFirst, *lastLast;
    bool opens;              // the dialog opens
    const char* enterFirst;  // what the user leaves in the dialog (null: cancel)
    const char* enterLast;
    int enable;
    const char *currentFirst, *currentLast, *storedFirst, *storedLast;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class NameEntryTest : public AvgDirectorTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameEntryTest, ResultIsTheDefaultsOrTheEnteredNames) {
    const NameCase& c = GetParam();
    StartDirector();
    game->local->CreateString("namemod/default/first")->Set(c.defaultFirst);
    game->local->CreateString("namemod/default/last")->Set(c.defaultLast);
    game->global->CreateString("namemod/last_enter/first")->Set(c.lastFirst);
    game->global->CreateString("namemod/last_enter/last")->Set(c.lastLast);
    game->local->CreateString("namemod/current/first")->Set("前");
    game->local->CreateString("namemod/current/last")->Set("前姓");

    std::vector<std::string> seen;
    services.openNameEntry = [&c] { return c.opens ? 7 : 0; };
    services.runNameEntry = [&] {
        // The dialog starts from the names entered last (family name first) and is
        // announced.
        const game::PlayerNameSet& names = game::PlayerNames();
        seen = {names.family, names.given};
        EXPECT_EQ(ReadTreeLong(game->system.Get(), "win_dialog/active"), 1);
        EXPECT_EQ(ReadTreeLong(game->system.Get(), "win_dialog/hwnd"), 7);
        if (c.enterFirst) game::SetPlayerNames(c.enterLast, c.enterFirst);
    };
    director->RunNameEntry();

    if (c.opens) {
        EXPECT_EQ(seen, (std::vector<std::string>{c.lastLast, c.lastFirst}));
    } else {
        EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(ReadTreeLong(game->system.Get(), "win_dialog/active"), 0);
    EXPECT_EQ(ReadTreeLong(game->system.Get(), "win_dialog/hwnd"), 0);
    EXPECT_EQ(ReadTreeLong(game->local.Get(), "namemod/enable"), c.enable);
    EXPECT_EQ(game->variables["%namemod%"], c.enable);
    EXPECT_EQ(LocalString("namemod/current/first"), c.currentFirst);
    EXPECT_EQ(LocalString("namemod/current/last"), c.currentLast);
    EXPECT_EQ(GlobalString("namemod/last_enter/first"), c.storedFirst);
    EXPECT_EQ(GlobalString("namemod/last_enter/last"), c.storedLast);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameEntryTest,
    ::testing::Values(
        // A first entry with empty defaults: the names are in use and remembered.
        NameCase{"FirstEntry", "", "", "", "", true, "太郎", "山田", 1, "太郎", "山田", "太郎", "山田"},
        // Exactly the defaults: they stay in use; nothing else is written.
        NameCase{"Defaults", "誠", "伊藤", "太郎", "山田", true, "誠", "伊藤", 0, "前", "前姓", "太郎", "山田"},
        // Only one name as the default: own names.
        NameCase{"HalfDefault", "誠", "伊藤", "", "", true, "誠", "佐藤", 1, "誠", "佐藤", "誠", "佐藤"},
        // Cancelled: the names entered last are applied again.
        NameCase{"Cancel", "誠", "伊藤", "太郎", "山田", true, nullptr, nullptr, 1, "太郎", "山田", "太郎", "山田"},
        // No dialog: the same, and no window keys.
        NameCase{"NoDialog", "誠", "伊藤", "太郎", "山田", false, nullptr, nullptr, 1, "太郎", "山田", "太郎", "山田"},
        // No dialog and nothing entered ever, with empty defaults: the defaults stay.
        NameCase{"NoDialogNoNames", "", "", "", "", false, nullptr, nullptr, 0, "前", "前姓", "", ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST_F(AvgDirectorTest, SecondEntryStartsFromTheFirst) {
    StartDirector();
    std::vector<std::string> starts;
    const char* entries[2][2] = {{"山田", "太郎"}, {"佐藤", "花子"}};
    int run = 0;
    services.openNameEntry = [] { return 3; };
    services.runNameEntry = [&] {
        starts.push_back(game::PlayerNames().family + game::PlayerNames().given);
        game::SetPlayerNames(entries[run][0], entries[run][1]);
        ++run;
    };
    EXPECT_EQ(director->ExecSequence(Sequence("$name_entry").Get(), false), 1);
    EXPECT_EQ(director->ExecSequence(Sequence("$name_entry").Get(), false), 1);
    EXPECT_EQ(starts, (std::vector<std::string>{"", "山田太郎"}));
    EXPECT_EQ(LocalString("namemod/current/first"), "花子");
    EXPECT_EQ(LocalString("namemod/current/last"), "佐藤");
}

}  // namespace
