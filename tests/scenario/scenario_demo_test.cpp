// The demo game's scenario (demo/scenario) loads as a project: tables, files, labels.
#include <algorithm>
#include <set>

#include "common/demo_story.h"
#include "common/read_file.h"
#include "platform/text_encoding.h"
#include "scenario_fixture.h"
#include "storage/csv_read.h"

namespace {
using namespace sctest;

class DemoScenario : public ScenarioTest {
protected:
    HRESULT OpenDemo() { return OpenDemo(player.Get()); }
    // Opens another player on the demo, with the system tree of the test's player.
    HRESULT OpenDemo(QLibScenario* other) {
        std::string folder =
            std::filesystem::weakly_canonical(std::string(QLIB_TEST_DATA) + "/../../demo/scenario").string();
        system->CreateString("folder/scenario")->Set(folder.c_str());
        // What the header of a save names.
        system->CreateString("app/name")->Set("DemoTest");
        system->CreateString("app/productname_a")->Set("Demo Test");
        return other->Open(system.Get(), true);
    }
    // The texts of the pages of a route (the choice's item) read from the start.
    std::vector<std::string> RoutePages(int32_t choice) {
        ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
        director->choice = choice;
        EXPECT_EQ(player->NewGame("start"), QLIB_S_OK);
        EXPECT_EQ(player->Run(director.Get()), QLIB_S_OK);
        return director->Texts();
    }
};

TEST_F(DemoScenario, LoadsWithoutErrors) {
    ASSERT_EQ(OpenDemo(), QLIB_S_OK);
    EXPECT_TRUE(boxes.Boxes().empty()) << BoxTexts()[0];
    std::vector<std::string> names;
    for (auto& [i, f] : player->GetFiles()) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"story", "macros"}));
    for (const char* label :
         {"start", "start.share", "start.run", "start.back_run", "start.together", "start.after_memory",
          "start.clear_sky", "memory", "call_name", "sorel_taikenban_entry_point"})
        EXPECT_NE(player->FindLabel(label), nullptr) << label;
    EXPECT_EQ(player->FindLabel("memory")->type, QLibScenario::LABEL_SUB);
    IQCDBNode* table = player->GetTableCDB();
    EXPECT_STREQ(GetCDBString(table, "chapter/start/title")->Get(), "雨宿り");
    EXPECT_STREQ(GetCDBString(table, "chapter/sorel_taikenban_entry_point/title")->Get(), "雨宿り");
    EXPECT_STREQ(GetCDBString(table, "stand/shiori/default_cloth")->Get(), "uniform");
    EXPECT_EQ(GetCDBLong(table, "stand/shiori/face_map/uniform/3")->Get(), 3);
    EXPECT_EQ(GetCDBLong(table, "stand/shiori/face_map/coat/2")->Get(), 12);
    EXPECT_STREQ(GetCDBString(table, "define/heroine")->Get(), "栞");
    EXPECT_STREQ(GetCDBString(table, "define/hero")->Get(), "＜湊＠名＞");
    for (const char* stand : {"shiori/face_map/uniform", "mitsuki/face_map/uniform", "kaito/face_map/gakuran"})
        EXPECT_EQ(GetCDBLong(table, (std::string("stand/") + stand + "/2").c_str())->Get(), 2) << stand;
    EXPECT_EQ(player->GetVariable("kindness"), 0);
    EXPECT_EQ(player->GetVariable("$cleared"), 0);
    EXPECT_EQ(player->NewGame("start"), QLIB_S_OK);
}

// The whole story, once for each choice of its menu; the menu's question is the page
// before it.
TEST_F(DemoScenario, PlaysBothBranchesToTheEnd) {
    ASSERT_EQ(OpenDemo(), QLIB_S_OK);
    const std::vector<std::string>& opening = DemoOpeningPages();
    const std::vector<std::string> ending = {"ふと、去年の春を思い出した。あの日も雨だった。"};
    struct Case {
        int32_t choice;
        std::vector<std::string> middle;
        std::vector<std::string> close;
        int32_t kindness;
    } cases[] = {
        {1, DemoScenePages("start.share"), DemoScenePages("start.clear_sky"), 1},
        {2, DemoScenePages("start.run"), {"雨はまだ、やみそうになかった。"}, -1},
    };
    for (const Case& c : cases) {
        ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
        director->choice = c.choice;
        ASSERT_EQ(player->NewGame("start"), QLIB_S_OK);
        ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
        std::vector<std::string> expected = opening;
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), ending.begin(), ending.end());
        expected.insert(expected.end(), c.close.begin(), c.close.end());
        expected.push_back("―― おわり ――");
        EXPECT_EQ(director->Texts(), expected) << c.choice;
        EXPECT_TRUE(boxes.Boxes().empty()) << BoxTexts()[0];
        EXPECT_EQ(player->GetVariable("kindness"), c.kindness);
        EXPECT_EQ(player->GetVariable("$cleared"), 1);
        EXPECT_TRUE(player->IsStopped());
        // The speaker's name and the stand come from the tables and defines.
        IQCDBNode* third = director->pages[2].Get();
        EXPECT_STREQ(GetCDBString(third, "text/name")->Get(), "栞");
        EXPECT_STREQ(GetCDBString(third, "plane/stand/0/cloth")->Get(), "uniform");
    }
}

// A save made on any page of either route, as F1 or the save screen makes it while the
// page is shown, loads back onto that page: the first page the loaded game plays is the
// one whose text the save's picture shows, not an earlier page of the same line.
TEST_F(DemoScenario, ASaveOnAnyPageOfEitherRouteLoadsBackOntoThatPage) {
    ASSERT_EQ(OpenDemo(), QLIB_S_OK);
    for (int32_t choice : {1, 2}) {
        SCOPED_TRACE("route " + std::to_string(choice));
        const std::vector<std::string> pages = RoutePages(choice);
        ASSERT_GT(pages.size(), DemoOpeningPages().size());
        std::vector<std::string> elsewhere;  // "<page saved on> -> <page resumed at>" (UTF-8)
        for (size_t k = 0; k < pages.size(); ++k) {
            // Read up to page k and saved there.
            ref_ptr<QLibScenario> saver = MakeRef<QLibScenario>();
            ASSERT_EQ(OpenDemo(saver.Get()), QLIB_S_OK);
            ref_ptr<QLibMemStream> record = MakeRef<QLibMemStream>();
            ref_ptr<FakeDirector> reader = MakeRef<FakeDirector>();
            reader->choice = choice;
            size_t played = 0;
            std::string shown;  // the page's text on the screen when it was saved
            reader->onPlay = [&](IQCDBNode* page) {
                if (played++ < k) return QLIB_SC_SEQ_CONTINUE;
                shown = GetCDBString(page, "text/text")->Get();
                EXPECT_EQ(saver->SaveGame(record.Get(), nullptr), QLIB_S_OK) << pages[k];
                return QLIB_SC_SEQ_EXIT;
            };
            ASSERT_EQ(saver->NewGame("start"), QLIB_S_OK);
            ASSERT_EQ(saver->Run(reader.Get()), QLIB_S_OK);
            ASSERT_GT(record->GetSize(), 0u) << pages[k];
            // Loaded into a game of its own, which plays one page.
            ref_ptr<QLibScenario> loader = MakeRef<QLibScenario>();
            ASSERT_EQ(OpenDemo(loader.Get()), QLIB_S_OK);
            record->Seek(0);
            ASSERT_EQ(loader->LoadGame(record.Get()), QLIB_S_OK) << pages[k];
            ref_ptr<FakeDirector> after = MakeRef<FakeDirector>();
            after->choice = choice;
            after->onPlay = [](IQCDBNode*) { return QLIB_SC_SEQ_EXIT; };
            ASSERT_EQ(loader->Run(after.Get()), QLIB_S_OK);
            const std::string resumed = after->Texts().empty() ? "(no page)" : after->Texts().front();
            if (resumed != shown)
                elsewhere.push_back(platform::Cp932ToUtf8(shown) + " -> " + platform::Cp932ToUtf8(resumed));
        }
        EXPECT_EQ(elsewhere, std::vector<std::string>{});
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << BoxTexts()[0];
}

// A first reading of either route meets no page as read before, so that skipping what was
// read never passes over a page the reader has not seen.
TEST_F(DemoScenario, OnAFirstReadingOfEitherRouteNoPageCountsAsRead) {
    for (int32_t choice : {1, 2}) {
        SCOPED_TRACE("route " + std::to_string(choice));
        ref_ptr<QLibScenario> reader = MakeRef<QLibScenario>();  // nothing read yet
        ASSERT_EQ(OpenDemo(reader.Get()), QLIB_S_OK);
        ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
        director->choice = choice;
        ASSERT_EQ(reader->NewGame("start"), QLIB_S_OK);
        ASSERT_EQ(reader->Run(director.Get()), QLIB_S_OK);
        ASSERT_GT(director->pages.size(), DemoOpeningPages().size());
        std::vector<std::string> read;  // UTF-8
        for (const auto& page : director->pages)
            if (IQCDBDataLong* flag = GetCDBLong(page.Get(), "page_setting/page_skip/readflag"); flag && flag->Get())
                read.push_back(platform::Cp932ToUtf8(GetCDBString(page.Get(), "text/text")->Get()));
        EXPECT_EQ(read, std::vector<std::string>{});
    }
}

// Every scene the gallery replays starts on its own background: a replay begins from a
// new game, with nothing left on the stage by the pages before the scene.
TEST_F(DemoScenario, EveryReplayedSceneShowsItsBackgroundFromItsFirstPage) {
    ASSERT_EQ(OpenDemo(), QLIB_S_OK);
    IQCDBNode* events = player->GetTableCDB()->GetNode("event");
    ASSERT_NE(events, nullptr);
    int32_t scenes = 0;
    for (int32_t n = 1; n < 100; ++n) {
        IQCDBDataString* label = GetCDBString(events, (std::to_string(n) + "/label").c_str());
        if (!label) continue;
        ++scenes;
        SCOPED_TRACE(label->Get());
        ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
        ASSERT_EQ(player->NewGame(nullptr), QLIB_S_OK);
        ASSERT_EQ(player->RunEvent(director.Get(), label->Get(), true), QLIB_S_OK);
        ASSERT_FALSE(director->pages.empty());
        IQCDBDataLong* bg = GetCDBLong(director->pages[0].Get(), "plane/bg/no");
        ASSERT_NE(bg, nullptr);
        EXPECT_GT(bg->Get(), 0);
    }
    EXPECT_GT(scenes, 0) << "the demo's event table lists no scene";
}

// A scene replayed from the gallery ends with its own last page and returns: neither the
// shared part after a branch nor the ending that follows the clearing sky is played, and
// the game state's variables are as the replay left them, not as the ending sets them.
TEST_F(DemoScenario, EachReplayedSceneEndsWithItsOwnLastPage) {
    ASSERT_EQ(OpenDemo(), QLIB_S_OK);
    IQCDBNode* events = player->GetTableCDB()->GetNode("event");
    ASSERT_NE(events, nullptr);
    std::vector<std::string> labels;
    for (int32_t n = 1; n < 100; ++n)
        if (IQCDBDataString* label = GetCDBString(events, (std::to_string(n) + "/label").c_str()))
            labels.push_back(label->Get());
    std::vector<std::string> scenes;
    for (const DemoScene& scene : DemoScenes()) scenes.push_back(scene.label);
    ASSERT_EQ(labels, scenes) << "the event table and the scenes the tests know differ";
    for (const DemoScene& scene : DemoScenes()) {
        SCOPED_TRACE(scene.label);
        ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
        ASSERT_EQ(player->NewGame(nullptr), QLIB_S_OK);
        ASSERT_EQ(player->RunEvent(director.Get(), scene.label.c_str(), true), QLIB_S_OK);
        EXPECT_EQ(director->Texts(), scene.pages);
        EXPECT_EQ(player->GetVariable("$cleared"), 0) << "the replay ran on to the ending";
        EXPECT_EQ(player->GetVariable("%memory%"), 0);
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << BoxTexts()[0];
}

// The gallery opens a scene once its label has been passed, and shows it with its picture
// (the event table's "cg"): each route passes the label of exactly the scenes whose
// pictures it shows, so that no scene opens with a picture its reader never saw.
TEST_F(DemoScenario, EachRoutePassesTheSceneLabelsOfExactlyThePicturesItShows) {
    ASSERT_EQ(OpenDemo(), QLIB_S_OK);
    IQCDBNode* events = player->GetTableCDB()->GetNode("event");
    ASSERT_NE(events, nullptr);
    struct Scene {
        std::string label;
        int32_t cg;
    };
    std::vector<Scene> scenes;
    for (int32_t n = 1; n < 100; ++n) {
        IQCDBDataString* label = GetCDBString(events, (std::to_string(n) + "/label").c_str());
        IQCDBDataLong* cg = GetCDBLong(events, (std::to_string(n) + "/cg").c_str());
        if (label) scenes.push_back({label->Get(), cg ? cg->Get() : 0});
    }
    ASSERT_EQ(scenes.size(), 3u);
    const struct {
        int32_t choice;
        std::set<std::string> opened;  // the scenes this route opens
    } routes[] = {{1, {"start.share", "start.clear_sky"}}, {2, {"start.run"}}};
    for (const auto& route : routes) {
        SCOPED_TRACE(route.choice);
        ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();
        director->choice = route.choice;
        ASSERT_EQ(player->NewGame("start"), QLIB_S_OK);
        ASSERT_EQ(player->Run(director.Get()), QLIB_S_OK);
        const std::vector<std::string> labels = director->Labels();
        std::set<int32_t> shown;
        for (const auto& page : director->pages)
            if (IQCDBDataLong* cg = GetCDBLong(page.Get(), "plane/cg/no"); cg && cg->Get() > 0) shown.insert(cg->Get());
        std::set<std::string> opened;
        for (const Scene& scene : scenes) {
            const bool passed = std::find(labels.begin(), labels.end(), scene.label) != labels.end();
            EXPECT_EQ(passed, shown.count(scene.cg) != 0) << scene.label << " (picture " << scene.cg << ")";
            if (passed) opened.insert(scene.label);
        }
        EXPECT_EQ(opened, route.opened);
    }
}

// Rows end with a carriage return: a table whose lines end with line feeds alone reads
// as one row (the settings sheet then finds no speakers in "_speaker"). Each line of
// every table is a row of its own.
TEST(DemoScenarioTables, EveryLineOfEveryTableIsARow) {
    const std::filesystem::path folder = std::filesystem::path(QLIB_TEST_DATA) / ".." / ".." / "demo" / "scenario";
    int32_t tables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".csv") continue;
        ++tables;
        const std::string bytes = qlibtest::ReadFile(entry.path());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        QLibCsvRead table;
        ASSERT_TRUE(table.ParseText(bytes.data(), bytes.size())) << entry.path();
        const int32_t lines = int32_t(std::count(bytes.begin(), bytes.end(), '\n')) + (bytes.back() == '\n' ? 0 : 1);
        EXPECT_GE(table.GetRowCount(), lines) << entry.path().filename();
    }
    EXPECT_GE(tables, 10) << folder;
}

}  // namespace
