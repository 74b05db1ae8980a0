// The global save file: round trip, another application's file, switched off, failed
// writes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/another_user.h"
#include "common/bytes_read.h"
#include "common/system_log_capture.h"
#include "common/write_fault.h"
#include "core/input_limits.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "save_record_fixture.h"
#include "storage/seal_stream.h"

namespace {
using namespace savetest;

// While it lives, the boxes shown are kept in the system log too, as the player does.
class BoxesEchoedToLog {
public:
    BoxesEchoedToLog() {
        m_shown = platform::SetMessageBoxSink([this](const char* caption, const char* text, void* owner) {
            m_shown(caption, text, owner);
            platform::EchoMessageBox(caption, text);
        });
    }
    ~BoxesEchoedToLog() { platform::SetMessageBoxSink(std::move(m_shown)); }

private:
    platform::MessageBoxSink m_shown;
};

class GlobalSave : public SaveTest {
protected:
    std::string file;
    void SetUp() override {
        file = dir.Root() + "/gsave.dat";
        system->CreateString("global_savedata/filename")->Set(file.c_str());
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    }
    // The global save of another play of this game at named: a mark only it has
    // ("test/seen_cg_only_there") and a value the game holds otherwise ("flags/route" 1).
    void WriteAnotherPlaysFile(const std::string& named) {
        ref_ptr<QLibScenario> there = Fresh();
        there->GetGlobalCDB()->CreateLong("test/seen_cg_only_there")->Set(1);
        there->GetGlobalCDB()->CreateLong("flags/route")->Set(1);
        there->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
        ASSERT_EQ(there->SaveGlobalData(), QLIB_S_OK);
        there->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
    }
    // A second player that joins the global save at named into data of its own (a route
    // of 2) and is killed: by fault, when given, at a step of the join's writes, else just
    // after the join.
    void JoinInAPlayerKilled(const std::string& named, int (*fault)(platform::WriteStep) = nullptr) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ref_ptr<QLibScenario> p = Fresh();
            p->GetGlobalCDB()->CreateLong("flags/route")->Set(2);
            p->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
            if (fault) platform::SetWriteFaultForTests(fault);
            if (p->MergeGlobalFile(nullptr) != QLIB_S_OK && !fault) std::_Exit(11);
            if (!fault) ::raise(SIGKILL);  // before the joined data is written
            std::_Exit(12);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // 11 not joined, 12 not killed.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    // A second player on a copy of the system tree, changed by edit.
    ref_ptr<QLibScenario> Fresh(void (*edit)(IQCDBNode*) = nullptr) {
        ref_ptr<IQCDBNode> sys = CreateCDBNode();
        sys->CopyFrom(system.Get());
        if (edit) edit(sys.Get());
        ref_ptr<QLibScenario> p = MakeRef<QLibScenario>();
        EXPECT_EQ(p->Open(sys.Get(), false), QLIB_S_OK);
        return p;
    }
    // The bytes of another application's global save (its "flags/other" set), written
    // by a player of its own beside this one.
    std::string OtherGamesFile() {
        const std::string elsewhere = dir.Root() + "/other.dat";
        ref_ptr<QLibScenario> other = Fresh([](IQCDBNode* s) {
            s->CreateString("app/name")->Set("OtherApp");
            s->CreateString("global_savedata/filename")->Set("");
        });
        other->GetSystemCDB()->CreateString("global_savedata/filename")->Set(elsewhere.c_str());
        other->GetGlobalCDB()->CreateLong("flags/other")->Set(2);
        EXPECT_EQ(other->SaveGlobalData(), QLIB_S_OK);
        return ReadFileBytes(elsewhere);
    }
};

// The files kept beside the global save with a kind ("<name>.<time>.<kind>").
std::vector<std::string> KeptAs(const std::string& file, const std::string& kind) {
    std::vector<std::string> out;
    const std::string prefix = std::filesystem::path(file).filename().string() + ".";
    for (auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && entry.path().extension() == "." + kind)
            out.push_back(entry.path().string());
    }
    return out;
}

TEST_F(GlobalSave, SavedFlagsAndReadMarksComeBack) {
    player->GetGlobalCDB()->CreateLong("flags/cleared")->Set(3);
    player->GetGlobalCDB()->CreateLong("labels/main.end")->Set(42);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    ASSERT_TRUE(Exists(file));
    EXPECT_EQ(ReadFileBytes(file).compare(0, 3, "YRW"), 0);
    ref_ptr<QLibScenario> p = Fresh();  // loads while it sets up its variables
    EXPECT_EQ(Image(p->GetGlobalCDB()), Image(player->GetGlobalCDB()));
    p->GetGlobalCDB()->CreateLong("flags/cleared")->Set(0);
    ASSERT_EQ(p->LoadGlobalData(), QLIB_S_OK);
    EXPECT_EQ(GetCDBLong(p->GetGlobalCDB(), "flags/cleared")->Get(), 3);
}

// Another application's global save is refused and the global tree stays as it was;
// the file is not written over with this game's tree at the end of the run but kept
// beside under another name, and the player is told once. The same for a file
// without "app/name", which never matches.
TEST_F(GlobalSave, AnotherApplicationsFileIsRefusedAndKept) {
    player->GetGlobalCDB()->CreateLong("flags/mine")->Set(1);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    const std::string mine = ReadFileBytes(file);
    player->GetGlobalCDB()->RemoveNode("app");
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    const std::string nameless = ReadFileBytes(file);
    const struct {
        const char* what;
        const std::string& bytes;
    } cases[] = {{"another app/name", mine}, {"no app/name", nameless}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.bytes);
        boxes.Clear();
        {
            ref_ptr<QLibScenario> p = Fresh([](IQCDBNode* s) { s->CreateString("app/name")->Set("OtherApp"); });
            EXPECT_EQ(GetCDBLong(p->GetGlobalCDB(), "flags/mine"), nullptr);
            const std::string before = Image(p->GetGlobalCDB());
            EXPECT_EQ(p->LoadGlobalData(), QLIB_E_FAIL);
            EXPECT_EQ(Image(p->GetGlobalCDB()), before);
            p->GetGlobalCDB()->CreateLong("flags/other")->Set(2);
        }  // closing saves the other game's tree at the name
        std::vector<std::string> kept;
        for (auto& entry : std::filesystem::directory_iterator(dir.Root()))
            if (entry.path().extension() == ".other-game") kept.push_back(entry.path().string());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFileBytes(kept[0]), c.bytes);
        EXPECT_NE(ReadFileBytes(file), c.bytes);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("別のゲームのグローバルセーブデータ"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("新しいグローバルセーブデータで開始します"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("\n" + kept[0]), std::string::npos) << texts[0];
        std::filesystem::remove(kept[0]);
    }
    // The kept-aside file is not left for the next start to refuse again.
    ref_ptr<QLibScenario> again = Fresh([](IQCDBNode* s) { s->CreateString("app/name")->Set("OtherApp"); });
    ASSERT_NE(GetCDBLong(again->GetGlobalCDB(), "flags/other"), nullptr);
}

// A save folder chosen anew that holds another application's global save: the player
// looks at it as a load does when the folder is taken, sets it aside and tells so, and
// this game's data takes the name at the end of the run. This game's own file there
// joins the global data (the next test), and no file at all is nothing to tell.
TEST_F(GlobalSave, ANewFoldersGlobalSaveOfAnotherApplicationIsSetAsideWhenChecked) {
    const std::string folder = dir.Root() + "/new";
    std::filesystem::create_directories(folder);
    const std::string named = folder + "/gsave.dat";
    system->CreateString("global_savedata/filename")->Set(named.c_str());
    EXPECT_EQ(player->MergeGlobalFile(nullptr), QLIB_E_FAIL);  // none there yet: nothing to tell
    EXPECT_TRUE(BoxTexts().empty());
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    EXPECT_EQ(player->MergeGlobalFile(nullptr), QLIB_S_OK);  // this game's own
    EXPECT_TRUE(BoxTexts().empty());
    std::filesystem::remove(named);
    {
        ref_ptr<QLibScenario> other = Fresh([](IQCDBNode* s) { s->CreateString("app/name")->Set("OtherApp"); });
        other->GetGlobalCDB()->CreateLong("flags/other")->Set(2);
        ASSERT_EQ(other->SaveGlobalData(), QLIB_S_OK);
    }
    const std::string others = ReadFileBytes(named);
    player->GetGlobalCDB()->CreateLong("flags/mine")->Set(1);
    EXPECT_EQ(player->MergeGlobalFile(nullptr), QLIB_E_FAIL);
    std::vector<std::string> kept;
    for (auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".other-game") kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFileBytes(kept[0]), others);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("別のゲームのグローバルセーブデータ"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("\n" + kept[0]), std::string::npos) << texts[0];
    // The game goes on with its own read marks and settings: it says so, and does not
    // say it starts anew.
    EXPECT_NE(texts[0].find("これまでのものを引き続き使い、新しい保存先に保存します"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("新しいグローバルセーブデータで開始します"), std::string::npos) << texts[0];
    // The global tree is this game's still, and goes to the name.
    EXPECT_NE(GetCDBLong(player->GetGlobalCDB(), "flags/mine"), nullptr);
    EXPECT_EQ(GetCDBLong(player->GetGlobalCDB(), "flags/other"), nullptr);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    ref_ptr<QLibScenario> again = Fresh();
    EXPECT_NE(GetCDBLong(again->GetGlobalCDB(), "flags/mine"), nullptr);
}

// A save folder chosen anew that holds this game's own older global save (from a play
// on another machine, or earlier with that folder): its marks join the game's global
// data, in memory at once and in the file written there next, which the next start
// reads. What was read and seen is the union of the two; a value that differs and is no
// mark keeps the game's, and the folder's file is then renamed beside itself whole,
// under a name no clean-up removes, and told in one box that is one line of the system
// log. A file of nothing but marks, or of the same values, is simply written over with
// the union, nothing told.
TEST_F(GlobalSave, ANewFoldersGlobalSaveOfThisGameJoinsTheGlobalData) {
    const std::string folder = dir.Root() + "/new";
    std::filesystem::create_directories(folder);
    const std::string named = folder + "/gsave.dat";
    const std::string heading =
        "新しい保存先にあったこのゲームのグローバルセーブデータの既読・ギャラリーなどの記録を、"
        "これまでの記録に加えました。";
    const struct {
        const char* what;
        bool conflict;  // the folder's file holds values the game holds otherwise
    } cases[] = {{"marks only", false}, {"marks and values that differ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The folder's file, written by this game in another run.
        {
            ref_ptr<QLibScenario> there = Fresh();
            IQCDBNode* g = there->GetGlobalCDB();
            g->CreateLong("test/seen_cg_only_there")->Set(1);
            g->CreateLong("labels/story.a")->Set(30);  // read further there
            g->CreateLong("labels/story.b")->Set(5);   // read further here
            g->CreateLong("cg/3")->Set(1);             // seen only there
            g->CreateLong("cg/4")->Set(1);             // seen there, not here
            g->CreateString("extra/deep/note")->Set("only there");
            g->CreateString("app/productname_a")->Set("Test Product A, an older version");
            if (c.conflict) {
                g->CreateLong("flags/route")->Set(1);
                g->CreateLong("test/kind")->Set(7);
            }
            there->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
            ASSERT_EQ(there->SaveGlobalData(), QLIB_S_OK);
            there->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
        }
        const std::string older = ReadFileBytes(named);
        // The game's own data.
        ref_ptr<QLibScenario> p = Fresh();
        IQCDBNode* g = p->GetGlobalCDB();
        g->RemoveNode("test");
        g->RemoveNode("extra");
        g->RemoveNode("cg");
        g->CreateLong("labels/story.a")->Set(10);
        g->CreateLong("labels/story.b")->Set(20);
        g->CreateLong("labels/story.c")->Set(8);  // read only here
        g->CreateLong("cg/4")->Set(0);
        g->CreateLong("flags/route")->Set(2);
        g->CreateString("test/kind")->Set("text");

        qlibtest::SystemLogCapture log;
        BoxesEchoedToLog echo;
        boxes.Clear();
        p->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
        EXPECT_EQ(p->MergeGlobalFile(nullptr), QLIB_S_OK);

        // In force in memory at once: the marks of both, the game's values.
        const auto number = [](IQCDBNode* tree, const char* path) {
            IQCDBDataLong* item = GetCDBLong(tree, path);
            return item ? item->Get() : -1;
        };
        const auto expectUnion = [&](IQCDBNode* tree) {
            EXPECT_EQ(number(tree, "test/seen_cg_only_there"), 1);
            EXPECT_EQ(number(tree, "labels/story.a"), 30);
            EXPECT_EQ(number(tree, "labels/story.b"), 20);
            EXPECT_EQ(number(tree, "labels/story.c"), 8);
            EXPECT_EQ(number(tree, "cg/3"), 1);
            EXPECT_EQ(number(tree, "cg/4"), 1);
            EXPECT_EQ(ReadCDBText(tree, "extra/deep/note"), "only there");
            EXPECT_EQ(number(tree, "flags/route"), 2);
            EXPECT_EQ(ReadCDBText(tree, "test/kind"), "text");
            EXPECT_EQ(ReadCDBText(tree, "app/productname_a"), "Test Product A");
        };
        expectUnion(g);

        std::vector<std::string> kept;
        for (auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".partly-merged") kept.push_back(entry.path().string());
        const std::vector<std::string> texts = BoxTexts();
        if (c.conflict) {
            // Kept whole under a name that says so, before anything is written at the name.
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(ReadFileBytes(kept[0]), older);
            EXPECT_EQ(ReadFileBytes(named), older);  // at its name until the joined data replaces it
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], heading +
                                    "\n値の違う2件（flags/route など）はこれまでの値を使うため、"
                                    "そのファイルは次の名前で残しました。\n" +
                                    kept[0]);
            // A notice, no error: so captioned, and so tagged in the log.
            EXPECT_EQ(boxes.Boxes()[0].caption, "お知らせ");
            std::vector<std::string> lines;
            std::istringstream logged(platform::Utf8ToCp932(log.Text()));
            for (std::string line; std::getline(logged, line);)
                if (line.find(heading) != std::string::npos) lines.push_back(line);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(kept[0]), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("[お知らせ] " + heading), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(texts.empty()) << texts[0];
        }

        // The union is what the next write leaves there, and what the next start reads.
        ASSERT_EQ(p->SaveGlobalData(), QLIB_S_OK);
        EXPECT_NE(ReadFileBytes(named), older);
        p->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
        p.Reset();
        ref_ptr<QLibScenario> next = Fresh([](IQCDBNode* s) { s->CreateString("global_savedata/filename")->Set(""); });
        next->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
        ASSERT_EQ(next->LoadGlobalData(), QLIB_S_OK);
        expectUnion(next->GetGlobalCDB());
        next->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
        // The kept file is no file a clean-up of the folder takes.
        platform::RemoveStaleWriterFiles(folder, [](const std::string& name) { return name == "gsave.dat"; });
        if (c.conflict) {
            EXPECT_EQ(ReadFileBytes(kept[0]), older);
        }
        EXPECT_TRUE(BoxTexts().size() == texts.size());
    }
}

// A file's tree may be as deep as a global save can hold: it joins without recursion, and
// the box names a value not taken deep in it by the start of its path.
TEST_F(GlobalSave, ADeepTreeJoinsAndItsPathIsCut) {
    constexpr int kDepth = 200000;
    ref_ptr<IQCDBNode> file = CreateCDBNode(), game = CreateCDBNode();
    IQCDBNode* there = file->GetNode("deep");
    IQCDBNode* here = game->GetNode("deep");
    for (int i = 0; i < kDepth; ++i) {
        there = there->CreateChild("d");
        if (i < kDepth / 2) here = here->CreateChild("d");
    }
    there->CreateLong("mark")->Set(1);
    here->CreateLong("value")->Set(1);
    IQCDBNode* half = file->FindNode("deep");
    for (int i = 0; i < kDepth / 2; ++i) half = half->FindChild("d");
    half->CreateLong("value")->Set(2);
    const globalfile::Merged merged = globalfile::Merge(game.Get(), file.Get());
    EXPECT_EQ(merged.notCarried, 1u);
    std::string start = "deep";
    while (start.size() + 2 <= 200) start += "/d";
    EXPECT_EQ(merged.first, start + "…");
    IQCDBNode* at = game->FindNode("deep");
    for (int i = 0; at && i < kDepth; ++i) at = at->FindChild("d");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(ReadCDBLong(at, "mark"), 1);
}

// This game's own file with values that are not taken, in a folder where it cannot be
// renamed (the user may not write there): the marks still join the global data, the
// player is told why the file stays, and nothing is written over it.
TEST_F(GlobalSave, AFileThatCannotBeKeptAsideIsNotWrittenOver) {
    const std::string folder = dir.Root() + "/locked";
    std::filesystem::create_directories(folder);
    const std::string named = folder + "/gsave.dat";
    ASSERT_NO_FATAL_FAILURE(WriteAnotherPlaysFile(named));
    const std::string older = ReadFileBytes(named);
    ASSERT_EQ(::chmod(named.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    qlibtest::LetOthersReach(folder);
    ref_ptr<QLibScenario> p = Fresh();
    p->GetGlobalCDB()->CreateLong("flags/route")->Set(2);
    boxes.Clear();
    // Root writes everywhere: the change runs in a child that becomes another user.
    const int status = qlibtest::AsAnotherUser([&] {
        p->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
        if (p->MergeGlobalFile(nullptr) != QLIB_S_OK) return 11;
        if (ReadCDBLong(p->GetGlobalCDB(), "test/seen_cg_only_there") != 1) return 12;
        if (ReadCDBLong(p->GetGlobalCDB(), "flags/route") != 2) return 13;
        const std::vector<std::string> texts = BoxTexts();
        if (texts.size() != 1 ||
            texts[0].find(
                "値の違う1件（flags/route）はこれまでの値を使いますが、そのファイルを別の名前で残せないため") ==
                std::string::npos ||
            texts[0].find("セーブデータのフォルダに書き込む権限がありません。") == std::string::npos ||
            texts[0].find("\n" + named) == std::string::npos) {
            std::fprintf(stderr, "told: %s\n", texts.empty() ? "nothing" : platform::Cp932ToUtf8(texts[0]).c_str());
            return 14;
        }
        if (p->SaveGlobalData() != QLIB_E_FAIL) return 15;
        p->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
        return 0;
    });
    // 10 no other user, 11 not this game's, 12 the mark not in force, 13 the game's value
    // not kept, 14 not told, 15 written.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(named), older);
    p->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
}

// A new folder's own global save with a value the game holds otherwise, where no copy of
// it can be kept (the user may not write there, every name of the second is taken): a
// change of folder that can refuse is refused with what happened and why, nothing told
// and nothing joined; one that cannot (the old folder is gone) joins the marks and tells
// the cause in one box. The file is not moved (that nothing is written over it while no
// copy can be kept is the test before).
TEST_F(GlobalSave, AFileThatCannotBeKeptIsRefusedWithItsCause) {
    const std::string folder = dir.Root() + "/new";
    std::filesystem::create_directories(folder);
    const std::string named = folder + "/gsave.dat";
    ASSERT_NO_FATAL_FAILURE(WriteAnotherPlaysFile(named));
    const std::string older = ReadFileBytes(named);
    const struct {
        const char* what;
        int error;
        const char* cause;
    } faults[] = {
        {"the folder may not be written", EACCES, "セーブデータのフォルダに書き込む権限がありません。"},
        {"every name of the second taken", EEXIST,
         "新しいファイルに使える名前が、どれもほかのファイルに使われています。"},
    };
    for (const auto& fault : faults) {
        for (const bool canRefuse : {true, false}) {
            SCOPED_TRACE(std::string(fault.what) + (canRefuse ? ", a change that can be refused" : ", no refusal"));
            ref_ptr<QLibScenario> p = Fresh();
            p->GetGlobalCDB()->CreateLong("flags/route")->Set(2);
            boxes.Clear();
            std::string refused;
            p->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
            {
                qlibtest::WriteFault copy(platform::WriteStep::kCreate, fault.error);
                EXPECT_EQ(p->MergeGlobalFile(canRefuse ? &refused : nullptr), canRefuse ? QLIB_E_FAIL : QLIB_S_OK);
            }
            const std::vector<std::string> texts = BoxTexts();
            if (canRefuse) {
                EXPECT_TRUE(texts.empty()) << texts[0];
                EXPECT_EQ(
                    refused,
                    std::string("新しい保存先にあるこのゲームのグローバルセーブデータの値の違う1件（flags/route）を"
                                "残すため、そのファイルを別の名前で残そうとしましたが、できませんでした。"
                                "既読などの記録は加えていません。\n") +
                        fault.cause + "\n" + named);
                EXPECT_EQ(GetCDBLong(p->GetGlobalCDB(), "test/seen_cg_only_there"), nullptr) << "joined though refused";
            } else {
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_NE(texts[0].find("値の違う1件（flags/route）はこれまでの値を使いますが、そのファイルを別の名前で"
                                        "残せないため"),
                          std::string::npos)
                    << texts[0];
                EXPECT_NE(texts[0].find(std::string("\n") + fault.cause + "\n" + named), std::string::npos) << texts[0];
                EXPECT_EQ(ReadCDBLong(p->GetGlobalCDB(), "test/seen_cg_only_there"), 1);
            }
            EXPECT_EQ(ReadCDBLong(p->GetGlobalCDB(), "flags/route"), 2);
            EXPECT_EQ(ReadFileBytes(named), older);
            EXPECT_TRUE(KeptAs(named, "partly-merged").empty());
            p->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
        }
    }
}

// A player killed after the copy of a new folder's global save was kept and before the
// joined data replaced it leaves the folder's own file at its name, whole: a later change
// to that folder finds it and joins its marks.
TEST_F(GlobalSave, AKillBetweenTheKeepAndTheJoinedWriteLeavesTheFolderItsFile) {
    const std::string folder = dir.Root() + "/new";
    std::filesystem::create_directories(folder);
    const std::string named = folder + "/gsave.dat";
    ASSERT_NO_FATAL_FAILURE(WriteAnotherPlaysFile(named));
    const std::string older = ReadFileBytes(named);
    ASSERT_NO_FATAL_FAILURE(JoinInAPlayerKilled(named));
    EXPECT_EQ(ReadFileBytes(named), older) << "the folder's own global save is gone from its name";
    const std::vector<std::string> kept = KeptAs(named, "partly-merged");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFileBytes(kept[0]), older);
    // The next change to the folder finds the marks there.
    ref_ptr<QLibScenario> p = Fresh();
    p->GetSystemCDB()->CreateString("global_savedata/filename")->Set(named.c_str());
    EXPECT_EQ(p->MergeGlobalFile(nullptr), QLIB_S_OK);
    EXPECT_EQ(ReadCDBLong(p->GetGlobalCDB(), "test/seen_cg_only_there"), 1);
    p->GetSystemCDB()->CreateString("global_savedata/filename")->Set("");
}

// A player killed in the middle of the copy it keeps of a new folder's global save (a
// write of the copy's bytes never returns) leaves no file under a copy's name, only a
// temporary file of the global save's that the next start's look at the folder removes;
// the folder's own file stays whole at its name.
int g_killAtCopyWrite(platform::WriteStep step) {
    if (step == platform::WriteStep::kStreamWrite) ::raise(SIGKILL);
    return 0;
}

TEST_F(GlobalSave, AKillDuringTheKeptCopyLeavesNoPartOfOneUnderItsName) {
    const std::string folder = dir.Root() + "/new";
    std::filesystem::create_directories(folder);
    const std::string named = folder + "/gsave.dat";
    ASSERT_NO_FATAL_FAILURE(WriteAnotherPlaysFile(named));
    const std::string older = ReadFileBytes(named);
    ASSERT_NO_FATAL_FAILURE(JoinInAPlayerKilled(named, &g_killAtCopyWrite));
    EXPECT_TRUE(KeptAs(named, "partly-merged").empty()) << KeptAs(named, "partly-merged")[0];
    EXPECT_EQ(ReadFileBytes(named), older);
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != "gsave.dat") left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u) << "the copy was never begun";
    platform::WriterTemporary found;
    ASSERT_TRUE(platform::ParseWriterTemporaryName(left[0], &found)) << left[0];
    EXPECT_EQ(found.target, "gsave.dat");
    EXPECT_EQ(platform::RemoveStaleWriterFiles(folder, [](const std::string& name) { return name == "gsave.dat"; }),
              1u);
    EXPECT_EQ(globalfile::RemoveCutCopies(folder, "gsave.dat"), 0u);
    for (auto& e : std::filesystem::directory_iterator(folder)) EXPECT_EQ(e.path().filename(), "gsave.dat");
}

// What earlier builds, which wrote the kept copy at its name, left when killed in the
// middle of one: a copy shorter than the sealed file it begins (or than a header) goes at
// the next start, with a line in system.log; a whole copy never does, nor a file that is
// no sealed file, another file's copy, a name reserved by a running writer, a link or a
// name of another form.
TEST_F(GlobalSave, ACopyAnEarlierBuildLeftCutGoesAndAWholeOneStays) {
    const std::string folder = dir.Root() + "/kept";
    std::filesystem::create_directories(folder);
    const std::string named = folder + "/gsave.dat";
    ASSERT_NO_FATAL_FAILURE(WriteAnotherPlaysFile(named));
    const std::string whole = ReadFileBytes(named);
    ASSERT_GT(whole.size(), QLibSealStream::kHeaderSize + 2);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        bool removed;
    } cases[] = {
        {"gsave.dat.20261215-043000.partly-merged", whole.substr(0, whole.size() - 1), true},
        {"gsave.dat.20261215-043000-2.partly-merged", whole.substr(0, QLibSealStream::kHeaderSize), true},
        {"gsave.dat.20261215-043001.partly-merged", whole.substr(0, 5), true},
        {"gsave.dat.20261215-043002.partly-merged", "", true},
        {"gsave.dat.20261215-043003.partly-merged", whole, false},
        {"gsave.dat.20261215-043004.partly-merged", whole + "more", false},
        {"gsave.dat.20261215-043005.partly-merged", std::string(200, 'n'), false},  // no sealed file
        {"gsave.dat.20261215-043006.partly-merged", "", false},                     // reserved (below)
        {"other.dat.20261215-043000.partly-merged", whole.substr(0, 20), false},
        {"gsave.dat.20261215-043000.damaged", whole.substr(0, 20), false},
        {"gsave.dat.2026x.partly-merged", whole.substr(0, 20), false},
        {"gsave.dat.20261215-043000.partly-merged.bak", whole.substr(0, 20), false},
    };
    for (const auto& c : cases) write(c.name, c.bytes);
    write(std::string(".gsave.dat.20261215-043006.partly-merged.") + std::to_string(getpid()) + ".0.qlib-name", "");
    std::filesystem::create_symlink(folder + "/gsave.dat.20261215-043000.partly-merged",
                                    folder + "/gsave.dat.20261215-043007.partly-merged");
    qlibtest::SystemLogCapture log;
    size_t expected = 0;
    for (const auto& c : cases) expected += c.removed;
    EXPECT_EQ(globalfile::RemoveCutCopies(folder, "gsave.dat"), expected);
    const std::string logged = log.Text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::exists(folder + "/" + c.name), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(ReadFileBytes(folder + "/" + c.name), c.bytes);
        }
        EXPECT_EQ(logged.find(folder + "/" + c.name + "\r") != std::string::npos ||
                      logged.find(folder + "/" + c.name + "\n") != std::string::npos,
                  c.removed)
            << logged;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/gsave.dat.20261215-043007.partly-merged"));
    EXPECT_EQ(ReadFileBytes(named), whole);
}

// Two copies of the game running on one global save (two users of a shared folder, the
// folder used from two machines), both started before either wrote: each marks a page
// of its own and writes in turn, by a write of the game or by the last write of a
// termination. The file then holds the marks of both, and the copy that wrote has the
// other's in force. A value both set keeps the writer's; no box, a line of the system log.
TEST_F(GlobalSave, TwoRunningCopiesOnOneFileKeepEachOthersMarks) {
    const auto onDisk = [&] {
        ref_ptr<IQCDBNode> tree = CreateCDBNode();
        EXPECT_EQ(globalfile::Read(file, "TestApp", tree.Get()), globalfile::Found::kThisGame);
        return tree;
    };
    const auto mark = [](IQCDBNode* tree, const char* path) {
        IQCDBDataLong* item = GetCDBLong(tree, path);
        return item ? item->Get() : -1;
    };
    const struct {
        const char* what;
        bool last;  // the second copy writes by the last write of a termination
    } cases[] = {{"a write of the game", false}, {"the last write of a termination", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        ref_ptr<QLibScenario> a = Fresh(), b = Fresh();
        boxes.Clear();
        qlibtest::SystemLogCapture log;
        a->GetGlobalCDB()->CreateLong("labels/story.a")->Set(10);
        a->GetGlobalCDB()->CreateLong("flags/speed")->Set(1);
        ASSERT_EQ(a->SaveGlobalData(), QLIB_S_OK);
        b->GetGlobalCDB()->CreateLong("labels/story.b")->Set(20);
        b->GetGlobalCDB()->CreateLong("labels/story.a")->Set(4);
        b->GetGlobalCDB()->CreateLong("flags/speed")->Set(2);
        if (c.last) {
            b->Saves().KeepGlobalCopy();
            b->Saves().GlobalCopy()->WriteLast();
        } else {
            ASSERT_EQ(b->SaveGlobalData(), QLIB_S_OK);
            EXPECT_EQ(mark(b->GetGlobalCDB(), "labels/story.a"), 10);  // in force in the copy that wrote
        }
        ref_ptr<IQCDBNode> both = onDisk();
        EXPECT_EQ(mark(both.Get(), "labels/story.a"), 10);
        EXPECT_EQ(mark(both.Get(), "labels/story.b"), 20);
        EXPECT_EQ(mark(both.Get(), "flags/speed"), 2);
        // The first copy's next write keeps the second's marks too.
        a->GetGlobalCDB()->CreateLong("cg/5")->Set(1);
        ASSERT_EQ(a->SaveGlobalData(), QLIB_S_OK);
        ref_ptr<IQCDBNode> all = onDisk();
        EXPECT_EQ(mark(all.Get(), "labels/story.a"), 10);
        EXPECT_EQ(mark(all.Get(), "labels/story.b"), 20);
        EXPECT_EQ(mark(all.Get(), "cg/5"), 1);
        EXPECT_EQ(mark(all.Get(), "flags/speed"), 1);
        EXPECT_EQ(mark(a->GetGlobalCDB(), "labels/story.b"), 20);
        EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
        const std::string text = platform::Utf8ToCp932(log.Text());
        EXPECT_NE(text.find("ほかで保存されたこのゲーム"), std::string::npos) << log.Text();
        // A write over the copy's own file joins nothing.
        const size_t lines = std::count(text.begin(), text.end(), '\n');
        ASSERT_EQ(a->SaveGlobalData(), QLIB_S_OK);
        const std::string after = platform::Utf8ToCp932(log.Text());
        EXPECT_EQ(size_t(std::count(after.begin(), after.end(), '\n')), lines) << log.Text();
    }
}

// A global save that cannot be written says why, as a failed save does, above what is
// lost and the file; the box is one line of the system log.
TEST_F(GlobalSave, AFailedWriteSaysWhy) {
    const std::string headline = "グローバルセーブデータを保存できませんでした。";
    const std::string lost = "既読の記録や文字速度・音量などの設定は保存されません。";
    auto told = [&](const std::string& cause, const std::string& name) {
        return std::vector<std::string>{headline + "\n" + cause + "\n" + lost + "\n" + name};
    };
    const std::string blocked = dir.Root() + "/blocked";
    WriteFile(blocked, "a file where the folder should be");
    std::filesystem::create_directories(dir.Root() + "/taken/gsave.dat");
    const struct {
        const char* what;
        std::string name;
        const char* cause;
    } cases[] = {
        {"a file where the folder should be", blocked + "/gsave.dat",
         "セーブデータのフォルダの場所に、フォルダではないファイルがあります。"},
        {"no folder", dir.Root() + "/none/gsave.dat", "セーブデータのフォルダがありません。"},
        {"a folder at the file's name", dir.Root() + "/taken/gsave.dat",
         "保存するファイルの場所に、ファイルではないもの（フォルダなど）があります。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qlibtest::SystemLogCapture log;
        BoxesEchoedToLog echo;
        boxes.Clear();
        ref_ptr<QLibScenario> p = Fresh();
        p->GetSystemCDB()->CreateString("global_savedata/filename")->Set(c.name.c_str());
        EXPECT_EQ(p->SaveGlobalData(), QLIB_E_FAIL);
        EXPECT_EQ(BoxTexts(), told(c.cause, c.name));
        std::vector<std::string> lines;
        std::istringstream logged(platform::Utf8ToCp932(log.Text()));
        for (std::string line; std::getline(logged, line);)
            if (line.find(headline) != std::string::npos) lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(headline + " ― " + c.cause), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
    }

    // A folder the user may not write. Root writes everywhere: the write runs in a child
    // that becomes another user.
    const std::string locked = dir.Root() + "/locked";
    std::filesystem::create_directories(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    qlibtest::LetOthersReach(locked);
    boxes.Clear();
    ref_ptr<QLibScenario> p = Fresh();
    p->GetSystemCDB()->CreateString("global_savedata/filename")->Set((locked + "/gsave.dat").c_str());
    const int status = qlibtest::AsAnotherUser([&] {
        if (p->SaveGlobalData() != QLIB_E_FAIL) return 11;
        return BoxTexts() == told("セーブデータのフォルダに書き込む権限がありません。", locked + "/gsave.dat") ? 0 : 12;
    });
    // 10 no other user, 11 written, 12 not told why.
    EXPECT_EQ(status, 0);
}

TEST_F(GlobalSave, SwitchedOffAndFailedWrites) {
    system->CreateString("global_savedata/filename")->Set("");
    EXPECT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    EXPECT_EQ(player->LoadGlobalData(), QLIB_E_FAIL);
    EXPECT_FALSE(Exists(file));
    // A folder that does not exist, and a target that cannot be replaced: reported.
    system->CreateString("global_savedata/filename")->Set((dir.Root() + "/none/gsave.dat").c_str());
    EXPECT_EQ(player->SaveGlobalData(), QLIB_E_FAIL);
    std::filesystem::create_directories(file + "_dir/x");
    system->CreateString("global_savedata/filename")->Set((file + "_dir").c_str());
    EXPECT_EQ(player->SaveGlobalData(), QLIB_E_FAIL);
    // The player hears of the failed writes once, however often the game saves.
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("グローバルセーブデータを保存できませんでした"), std::string::npos) << texts[0];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(player->SaveGlobalData(), QLIB_E_FAIL);
    EXPECT_EQ(BoxTexts().size(), 1u);
    boxes.Clear();
    // A damaged file is refused (and moved aside, below).
    system->CreateString("global_savedata/filename")->Set(file.c_str());
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    std::string bytes = ReadFileBytes(file);
    bytes[bytes.size() / 2] ^= 0x10;
    WriteFile(file, bytes);
    EXPECT_EQ(player->LoadGlobalData(), QLIB_E_FAIL);
    EXPECT_FALSE(Exists(file));
}

// The files kept beside the global save ("<name>.<time>.damaged").
std::vector<std::string> KeptFiles(const std::string& file) {
    std::vector<std::string> out;
    const std::string folder = std::filesystem::path(file).parent_path();
    const std::string prefix = std::filesystem::path(file).filename().string() + ".";
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > 8 &&
            name.compare(name.size() - 8, 8, ".damaged") == 0)
            out.push_back(entry.path().string());
    }
    return out;
}

// A file at the global save's name that is not this game's: its bytes, the kind it is
// set aside as, and the words that tell why.
struct FileNotThisGames {
    const char* what;
    std::string bytes;
    const char* kind;
    const char* why;
};

// The folder is shared with another game: a global save that is no longer this game's
// when the data is written (another game's, written there during the run, or one that
// was damaged meanwhile) is looked at as a load does, set aside and told; this game's
// data then takes the name, where the next start finds it.
TEST_F(GlobalSave, AFileThatChangedDuringTheRunIsSetAsideBeforeTheWrite) {
    const std::string others = OtherGamesFile();
    const FileNotThisGames cases[] = {
        {"another game's", others, "other-game", "別のゲームのグローバルセーブデータです。"},
        {"damaged", std::string(200, 'x'), "damaged", "ファイルが壊れている可能性があります。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player->GetGlobalCDB()->CreateLong("flags/mine")->Set(1);
        ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
        WriteFile(file, c.bytes);  // while the game runs
        boxes.Clear();
        EXPECT_EQ(player->SaveGlobalData(), QLIB_S_OK);
        const std::vector<std::string> kept = KeptAs(file, c.kind);
        ASSERT_EQ(kept.size(), 1u) << "the file was written over";
        EXPECT_EQ(ReadFileBytes(kept[0]), c.bytes);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.why), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("元のファイル名で保存します"), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0].find("新しいグローバルセーブデータで開始します"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("\n" + kept[0]), std::string::npos) << texts[0];
        // This game's data is at the name.
        ref_ptr<QLibScenario> again = Fresh();
        EXPECT_NE(GetCDBLong(again->GetGlobalCDB(), "flags/mine"), nullptr);
        EXPECT_EQ(GetCDBLong(again->GetGlobalCDB(), "flags/other"), nullptr);
        std::filesystem::remove(kept[0]);
    }
    // This game's own file is written over without a word.
    boxes.Clear();
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(KeptAs(file, "other-game").empty());
    EXPECT_TRUE(KeptAs(file, "damaged").empty());
}

// The box that tells of a file set aside is what the system log keeps of it: the line is
// there once, as the window's boxes are echoed to the log.
TEST_F(GlobalSave, AFileSetAsideIsLoggedOnce) {
    qlibtest::SystemLogCapture log;
    platform::MessageBoxSink previous = platform::SetMessageBoxSink(
        [](const char* caption, const char* text, void*) { platform::EchoMessageBox(caption, text); });
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    WriteFile(file, std::string(200, 'x'));
    EXPECT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    platform::SetMessageBoxSink(std::move(previous));
    const std::string text = log.Text();
    const std::string why = platform::Cp932ToUtf8("ファイルが壊れている可能性があります。");
    size_t count = 0;
    for (size_t at = text.find(why); at != std::string::npos; at = text.find(why, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << text;
    for (const std::string& kept : KeptAs(file, "damaged")) std::filesystem::remove(kept);
}

// The last write of a player that ends while its game is held up (the termination
// watch's) looks at the file first, as the game's own writes do: another game's file or
// a damaged one that took the name during the run is set aside, named in the system log
// (nobody can be shown a box then), and this game's data takes the name.
TEST_F(GlobalSave, TheLastWriteAtTheEndSetsAsideAFileThatIsNotThisGames) {
    const FileNotThisGames cases[] = {
        {"another game's", OtherGamesFile(), "other-game", "別のゲーム"},
        {"damaged", std::string(200, 'x'), "damaged", "壊れていた"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qlibtest::SystemLogCapture log;
        std::filesystem::remove(file);  // each case starts without data
        ref_ptr<QLibScenario> ending = Fresh();
        ASSERT_EQ(ending->SaveGlobalData(), QLIB_S_OK);
        ending->GetGlobalCDB()->CreateLong("flags/late")->Set(1);
        ending->Saves().KeepGlobalCopy();
        WriteFile(file, c.bytes);  // while the game runs
        ending->Saves().GlobalCopy()->WriteLast();
        const std::vector<std::string> kept = KeptAs(file, c.kind);
        ASSERT_EQ(kept.size(), 1u) << "the file was written over";
        EXPECT_EQ(ReadFileBytes(kept[0]), c.bytes);
        const std::string text = log.Text();
        EXPECT_NE(text.find(platform::Cp932ToUtf8(c.why)), std::string::npos) << text;
        EXPECT_NE(text.find(kept[0]), std::string::npos) << text;
        ref_ptr<QLibScenario> again = Fresh();
        EXPECT_NE(GetCDBLong(again->GetGlobalCDB(), "flags/late"), nullptr);
        EXPECT_EQ(GetCDBLong(again->GetGlobalCDB(), "flags/other"), nullptr);
        std::filesystem::remove(kept[0]);
    }
    // This game's own file is written over, nothing set aside; a file the user may not
    // read is left as it is (as the game's own writes leave it).
    ref_ptr<QLibScenario> ending = Fresh();
    ASSERT_EQ(ending->SaveGlobalData(), QLIB_S_OK);
    ending->GetGlobalCDB()->CreateLong("flags/last")->Set(3);
    ending->Saves().KeepGlobalCopy();
    ending->Saves().GlobalCopy()->WriteLast();
    EXPECT_TRUE(KeptAs(file, "other-game").empty());
    EXPECT_TRUE(KeptAs(file, "damaged").empty());
    EXPECT_NE(GetCDBLong(Fresh()->GetGlobalCDB(), "flags/last"), nullptr);
}

// The last write of a player held up at its end, when the file holds the copy already,
// writes nothing and ends at once: no write of the main thread's is under way, and one
// that does not come is not waited for (the end's last words may wait over a second for
// a write under way). The test counts steps of 10 ms while it runs.
TEST_F(GlobalSave, TheLastWriteEndsAtOnceWhenTheFileHoldsTheCopy) {
    constexpr int32_t kEndsWaitMs = 1050;
    constexpr int kStepMs = 10;
    player->GetGlobalCDB()->CreateLong("flags/held")->Set(5);
    player->Saves().KeepGlobalCopy();
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    player->Saves().KeepGlobalCopy();  // a frame after the write: the copy is what the file holds
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    std::atomic<bool> done{false};
    std::thread last([&] {
        player->Saves().GlobalCopy()->WriteLast(kEndsWaitMs);
        done.store(true);
    });
    int steps = 0;
    for (; !done.load() && steps < 2 * kEndsWaitMs / kStepMs; ++steps) ::usleep(kStepMs * 1000);
    last.join();
    EXPECT_LT(steps, 20) << "the last write waited " << steps << " steps for a write that never came";
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written again";
    ref_ptr<QLibScenario> again = Fresh();
    IQCDBDataLong* held = GetCDBLong(again->GetGlobalCDB(), "flags/held");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Get(), 5);
}

// A file that is there but cannot be read is never replaced by a blank one unseen: it
// is kept beside it, the player is told once, and a new global save starts.
TEST_F(GlobalSave, UnreadableFileIsKeptAndToldOnce) {
    player->GetGlobalCDB()->CreateLong("flags/cleared")->Set(3);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    // The game names it as an engine path, its last separator a backslash; the player
    // is shown the path the file system has.
    system->CreateString("global_savedata/filename")->Set((dir.Root() + "\\gsave.dat").c_str());
    const std::string good = ReadFileBytes(file);
    ASSERT_GT(good.size(), 40u);
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"one byte changed",
         [&] {
             std::string b = good;
             b[b.size() - 5] ^= 0x01;
             WriteFile(file, b);
         }},
        {"cut", [&] { WriteFile(file, good.substr(0, good.size() / 2)); }},
        {"empty", [&] { WriteFile(file, ""); }},
        {"random",
         [&] {
             std::string b(300, '\0');
             for (size_t i = 0; i < b.size(); ++i) b[i] = char(i * 97 + 13);
             WriteFile(file, b);
         }},
        {"a folder", [&] { std::filesystem::create_directories(file + "/inside"); }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        c.damage();
        const std::string damaged = std::filesystem::is_regular_file(file) ? ReadFileBytes(file) : std::string();
        boxes.Clear();
        {
            ref_ptr<QLibScenario> p = Fresh();  // loads while it sets up its variables
            EXPECT_EQ(GetCDBLong(p->GetGlobalCDB(), "flags/cleared"), nullptr);
            const std::vector<std::string> kept = KeptFiles(file);
            ASSERT_EQ(kept.size(), 1u);
            if (!damaged.empty()) {
                EXPECT_EQ(ReadFileBytes(kept[0]), damaged);
            }
            EXPECT_FALSE(Exists(file));
            const std::vector<std::string> texts = BoxTexts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("グローバルセーブデータを読み込めませんでした"), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find("\n" + kept[0]), std::string::npos) << texts[0];
            // The new global save is written at its name and reads back.
            p->GetGlobalCDB()->CreateLong("flags/fresh")->Set(1);
            ASSERT_EQ(p->SaveGlobalData(), QLIB_S_OK);
            std::filesystem::remove_all(kept[0]);
        }
        ref_ptr<QLibScenario> again = Fresh();
        ASSERT_NE(GetCDBLong(again->GetGlobalCDB(), "flags/fresh"), nullptr);
        EXPECT_TRUE(KeptFiles(file).empty());
        EXPECT_EQ(BoxTexts().size(), 1u);
    }
    // A missing file is a first start: nothing to say, nothing kept.
    std::filesystem::remove_all(file);
    boxes.Clear();
    ref_ptr<QLibScenario> first = Fresh();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(KeptFiles(file).empty());
}

// Runs step on a thread of its own. A read of the player's that waits on the named pipe
// at path for a writer (one never comes) fails the test, and is let go by the pipe's
// other end opened and closed.
void NeverWaitsOnAPipe(const std::string& path, const std::function<void()>& step) {
    std::atomic<bool> done{false};
    std::thread run([&] {
        step();
        done.store(true);
    });
    constexpr int kSteps = 6000;  // of 10 ms: a minute for a few small files
    int steps = 0;
    for (; !done.load() && steps < kSteps; ++steps) ::usleep(10 * 1000);
    if (!done.load()) {
        ADD_FAILURE() << "the player waits on the named pipe " << path;
        const int end = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (end >= 0) ::close(end);
    }
    run.join();
}

// A named pipe, a link to a device or a folder at the global save's name is no global
// save: it is told as not a regular file (the words a save and the settings file are
// told with), never as damaged, a pipe is never waited on, and it is kept as it is under
// another name (a link still a link to its device); this game's data then takes the
// name. So when a load finds it, when a write during the run finds it (the write's
// rename would replace a pipe or a link; a folder takes no rename: that write fails and
// says so, and the folder stays) and when the end's last write finds it.
TEST_F(GlobalSave, WhatIsNoRegularFileIsToldAsSuchAndKept) {
    namespace fs = std::filesystem;
    const auto linkTo = [](const std::string& device) {
        return [device](const std::string& p) {
            std::error_code ec;
            return fs::is_symlink(fs::symlink_status(p, ec)) && fs::read_symlink(p, ec) == device;
        };
    };
    // A link is never followed, whatever it leads to: a global save elsewhere (which stays
    // as it was) or nothing at all (its drive not mounted).
    const std::string elsewhere = dir.Root() + "/elsewhere/gsave.dat";
    const std::string unmounted = dir.Root() + "/unmounted/gsave.dat";
    fs::create_directories(dir.Root() + "/elsewhere");
    player->GetGlobalCDB()->CreateLong("flags/elsewhere")->Set(1);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    fs::rename(file, elsewhere);
    player->GetGlobalCDB()->RemoveNode("flags");
    const std::string elsewhereBytes = ReadFileBytes(elsewhere);
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<bool(const std::string&)> kept;  // whether what was made is at the path
        bool setAsideByAWrite;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const std::string& p) {
             struct stat st {};
             return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
         },
         true},
        {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", file); }, linkTo("/dev/null"), true},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, linkTo("/dev/zero"), true},
        {"a folder", [&] { fs::create_directories(file + "/inside"); },
         [](const std::string& p) { return fs::is_directory(p + "/inside"); }, false},
        {"a link to a global save", [&] { fs::create_symlink(elsewhere, file); }, linkTo(elsewhere), true},
        {"a link that leads nowhere", [&] { fs::create_symlink(unmounted, file); }, linkTo(unmounted), true},
    };
    const std::string notRegular = kNotRegularFileCause;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file);
        c.make();
        boxes.Clear();
        ref_ptr<QLibScenario> p;
        NeverWaitsOnAPipe(file, [&] { p = Fresh(); });  // loads while it sets up its variables
        ASSERT_TRUE(p);
        std::vector<std::string> kept = KeptFiles(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(c.kept(kept[0]));
        std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("グローバルセーブデータを読み込めませんでした。" + notRegular + "\n"),
                  std::string::npos)
            << texts[0];
        EXPECT_EQ(texts[0].find("壊れて"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("\n" + kept[0]), std::string::npos) << texts[0];
        fs::remove_all(kept[0]);  // a link goes, not its device

        // During the run, over this game's own file.
        p->GetGlobalCDB()->CreateLong("flags/mine")->Set(1);
        ASSERT_EQ(p->SaveGlobalData(), QLIB_S_OK);
        fs::remove(file);
        c.make();
        boxes.Clear();
        HRESULT written = QLIB_S_OK;
        NeverWaitsOnAPipe(file, [&] { written = p->SaveGlobalData(); });
        texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        if (c.setAsideByAWrite) {
            EXPECT_EQ(written, QLIB_S_OK);
            kept = KeptFiles(file);
            ASSERT_EQ(kept.size(), 1u) << "what was at the name was replaced";
            EXPECT_TRUE(c.kept(kept[0]));
            EXPECT_NE(texts[0].find(notRegular), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find("元のファイル名で保存します"), std::string::npos) << texts[0];
            EXPECT_NE(GetCDBLong(Fresh()->GetGlobalCDB(), "flags/mine"), nullptr);
            fs::remove_all(kept[0]);
            fs::remove(file);
            c.make();
        } else {
            EXPECT_EQ(written, QLIB_E_FAIL);
            EXPECT_TRUE(c.kept(file));
            EXPECT_NE(texts[0].find("グローバルセーブデータを保存できませんでした"), std::string::npos) << texts[0];
        }

        // At the end's last write: nobody can be shown a box, the system log tells.
        qlibtest::SystemLogCapture log;
        p->GetGlobalCDB()->CreateLong("flags/late")->Set(1);
        p->Saves().KeepGlobalCopy();
        NeverWaitsOnAPipe(file, [&] { p->Saves().GlobalCopy()->WriteLast(); });
        kept = KeptFiles(file);
        ASSERT_EQ(kept.size(), 1u) << "what was at the name was replaced";
        EXPECT_TRUE(c.kept(kept[0]));
        const std::string text = log.Text();
        EXPECT_NE(text.find(platform::Cp932ToUtf8(notRegular)), std::string::npos) << text;
        EXPECT_NE(text.find(kept[0]), std::string::npos) << text;
        EXPECT_NE(GetCDBLong(Fresh()->GetGlobalCDB(), "flags/late"), nullptr);
        fs::remove_all(kept[0]);
        EXPECT_EQ(ReadFileBytes(elsewhere), elsewhereBytes);
        EXPECT_FALSE(fs::exists(dir.Root() + "/unmounted"));
    }
}

// A global save the user may not read (its folder closed to them) is not called
// damaged: the player is told it cannot be read for want of permission, it is neither
// moved aside nor written over. Root reads everything: the check runs in a child that
// becomes another user.
TEST_F(GlobalSave, AFileTheUserMayNotReadIsToldAsSuchAndLeftAlone) {
    const std::string locked = dir.Root() + "/locked";
    const std::string inside = locked + "/gsave.dat";
    std::filesystem::create_directories(locked);
    // The game names it as the engine does, with a backslash; the player is shown the
    // path the file system has.
    system->CreateString("global_savedata/filename")->Set((locked + "\\gsave.dat").c_str());
    player->GetGlobalCDB()->CreateLong("flags/cleared")->Set(3);
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    const std::string before = ReadFileBytes(inside);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    boxes.Clear();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(10);
        if (player->LoadGlobalData() != QLIB_E_FAIL) _exit(11);
        player->GetGlobalCDB()->CreateLong("flags/other")->Set(1);
        if (player->SaveGlobalData() != QLIB_E_FAIL) _exit(12);
        const std::vector<std::string> texts = BoxTexts();
        if (texts.size() != 1) _exit(13);
        if (texts[0].find("権限がありません") == std::string::npos) _exit(14);
        if (texts[0].find("壊れている") != std::string::npos) _exit(15);
        if (texts[0].find("locked/gsave.dat") == std::string::npos) _exit(16);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ::chmod(locked.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 no other user, 11 loaded, 12 written, 13 not one box, 14 no word of permission,
    // 15 called damaged, 16 the file not named.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileBytes(inside), before);
    EXPECT_TRUE(KeptFiles(inside).empty());
}

// A global save that cannot be written (a full disk, a folder the user may not write)
// is told in a box, and a box runs frames: the frames keep the copy of the global tree
// and a termination's last write may come meanwhile. Neither waits behind the box: in
// the box a frame keeps the copy, room is made, and the last write (on another thread)
// writes it; once it is done the game writes nothing more. Each case runs in a child,
// which the alarm ends when a turn is never given.
TEST_F(GlobalSave, AFailedWritesBoxRunsFramesAndTheLastWriteWhileItIsUp) {
    const std::string folder = dir.Root() + "/g";
    const std::string named = folder + "/gsave.dat";
    std::filesystem::create_directories(folder);
    std::error_code ec;
    for (std::filesystem::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path())
        std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add, ec);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    system->CreateString("global_savedata/filename")->Set(named.c_str());
    auto fileLimit = [](rlim_t bytes) {
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : bytes;
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    const struct {
        const char* what;
        std::function<bool()> fill;  // in the child: makes the write fail
        std::function<bool()> room;  // in the box: lets a write through again
    } cases[] = {
        // A file may grow to 64 bytes: the temporary file's write fails (EFBIG) as on a
        // disk that is full.
        {"a full disk", [&] { return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && fileLimit(64); },
         [&] { return fileLimit(RLIM_INFINITY); }},
        // Root writes everywhere: the child becomes the folder's owner, another user.
        {"a read-only folder",
         [&] {
             return (geteuid() != 0 || (setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0)) &&
                    ::chmod(folder.c_str(), 0555) == 0;
         },
         [&] { return ::chmod(folder.c_str(), 0755) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(named);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(60);
            if (!c.fill()) _exit(10);
            player->GetGlobalCDB()->CreateLong("flags/before")->Set(1);
            bool lastDone = false;
            platform::MessageBoxSink shown;
            shown = platform::SetMessageBoxSink([&](const char* caption, const char* text, void* owner) {
                shown(caption, text, owner);
                if (!std::strstr(text, "グローバルセーブデータを保存できませんでした")) return;
                player->Saves().KeepGlobalCopy();  // a frame while the box is up
                if (!c.room()) _exit(11);
                std::thread last([&] { player->Saves().GlobalCopy()->WriteLast(); });
                last.join();
                lastDone = true;
            });
            if (player->SaveGlobalData() != QLIB_E_FAIL) _exit(12);
            if (!lastDone) _exit(13);
            // The game goes on after the last write: nothing of it reaches the file.
            player->GetGlobalCDB()->CreateLong("flags/after")->Set(1);
            player->SaveGlobalData();
            player->Saves().KeepGlobalCopy();
            player->Saves().GlobalCopy()->WriteLast();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ::chmod(folder.c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                       << " (SIGALRM: a frame or the last write waited behind the box)";
        // 10 the write could not be made to fail, 11 no room made, 12 the write did not
        // fail, 13 no box.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        ref_ptr<QLibScenario> again = Fresh();
        EXPECT_NE(GetCDBLong(again->GetGlobalCDB(), "flags/before"), nullptr) << "the last write did not land";
        EXPECT_EQ(GetCDBLong(again->GetGlobalCDB(), "flags/after"), nullptr) << "written after the last write";
        // Nothing half-written beside it.
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            EXPECT_EQ(e.path().filename(), "gsave.dat") << e.path();
        }
    }
}

// A file at the global save's name that declares a body larger than any global save (2
// GiB, as a broken or hostile file may) is refused at the start without its body read:
// it is set aside as a damaged one is, and the player is told its size and the bound.
TEST_F(GlobalSave, AFileDeclaringMoreThanAGlobalSaveHoldsIsSetAsideUnread) {
    const struct {
        const char* what;
        uint32_t declared;
    } cases[] = {{"2 GiB", 0x7FFFFFF4u}, {"one byte over the bound", inputlimit::kGlobalSaveBytes + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header("YRW\0\0\0\0\0", 8);
        for (int i = 0; i < 4; ++i) header += char((c.declared >> (8 * i)) & 0xFF);
        WriteFile(file, header);
        std::filesystem::resize_file(file, uint64_t{12} + c.declared);  // sparse: the body costs no disk
        boxes.Clear();
        ref_ptr<QLibScenario> p = Fresh();  // loads while it sets up its variables
        const std::vector<std::string> kept = KeptFiles(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(std::filesystem::file_size(kept[0]), uint64_t{12} + c.declared);
        EXPECT_FALSE(Exists(file));
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("グローバルセーブデータを読み込めませんでした"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("大きすぎます"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(std::to_string(c.declared)), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(std::to_string(inputlimit::kGlobalSaveBytes)), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("\n" + kept[0]), std::string::npos) << texts[0];
        std::filesystem::remove(kept[0]);
    }
}

// Sizes "flags/blob" so that the global tree's image (the body a write seals, as the
// next read measures it) is bytes long.
bool SizeImage(IQCDBNode* global, uint32_t bytes) {
    IQCDBDataBinary* blob = global->CreateBinary("flags/blob");
    for (int round = 0; round < 3; ++round) {
        ref_ptr<QLibMemStream> image = MakeRef<QLibMemStream>();
        if (global->Save(image.Get()) == 0) return false;
        const int64_t grow = int64_t(bytes) - int64_t(image->GetSize());
        if (grow == 0) return true;
        const std::string data(size_t(int64_t(blob->GetSize()) + grow), 'r');
        blob->SetData(data.data(), uint32_t(data.size()));
    }
    return false;
}

// How often a text stands in another.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A global save just under its bound grows past it during the run. The game never
// writes what its next start would refuse: the file keeps the last data that fit (the
// next start takes it, nothing is set aside), and the player is told once, in a box
// that names the size and the bound, which the system log keeps as one line, however
// often the game saves and when it ends. A termination's last write that comes first
// leaves the one line itself.
TEST_F(GlobalSave, AGlobalTreeGrownPastTheBoundIsNotWrittenAndTheLastFileIsKept) {
    constexpr uint32_t kBound = inputlimit::kGlobalSaveBytes;
    qlibtest::SystemLogCapture log;
    BoxesEchoedToLog echo;
    const std::string tooLarge = platform::Cp932ToUtf8("大きすぎます");
    ASSERT_TRUE(SizeImage(player->GetGlobalCDB(), kBound - 40));
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
    const std::string good = ReadFileBytes(file);
    const std::string goodTree = Image(player->GetGlobalCDB());
    ASSERT_EQ(good.size(), QLibSealStream::kHeaderSize + kBound - 40);
    // The run goes on: the image is now 35 bytes over the bound (a file of 16,777,263
    // bytes, were it written).
    ASSERT_TRUE(SizeImage(player->GetGlobalCDB(), kBound + 35));
    boxes.Clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(player->SaveGlobalData(), QLIB_E_FAIL);
    EXPECT_TRUE(ReadFileBytes(file) == good) << "the file was written over";
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("グローバルセーブデータを保存できませんでした"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("大きすぎます"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(std::to_string(kBound + 35)), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(std::to_string(kBound)), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("前に保存したときのまま"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("\n" + file), std::string::npos) << texts[0];
    // The termination's last write keeps out as well, without another word.
    player->Saves().KeepGlobalCopy();
    player->Saves().GlobalCopy()->WriteLast();
    EXPECT_TRUE(ReadFileBytes(file) == good) << "the last write wrote the file over";
    EXPECT_EQ(BoxTexts().size(), 1u);
    const std::string logged = log.Text();
    EXPECT_EQ(Count(logged, tooLarge), 1u) << logged;
    // The next start takes the file that fit; nothing is set aside.
    {
        ref_ptr<QLibScenario> again = Fresh();
        EXPECT_TRUE(Image(again->GetGlobalCDB()) == goodTree) << "the file that fit was not taken";
        EXPECT_TRUE(KeptFiles(file).empty());
        EXPECT_EQ(BoxTexts().size(), 1u);
        // A termination that comes before any save of the grown tree tells it in the
        // system log, once, and leaves the file alone.
        ASSERT_TRUE(SizeImage(again->GetGlobalCDB(), kBound + 1));
        again->Saves().KeepGlobalCopy();
        again->Saves().GlobalCopy()->WriteLast();
        EXPECT_TRUE(ReadFileBytes(file) == good) << "the last write wrote the file over";
        const std::string logged = log.Text();  // the lines since the last look at the log
        EXPECT_EQ(Count(logged, tooLarge), 1u) << logged;
        EXPECT_NE(logged.find(platform::Cp932ToUtf8("終了する前に")), std::string::npos) << logged;
        EXPECT_EQ(BoxTexts().size(), 1u);
    }
}

// Before every write the file there is looked at, but the file this run last read
// whole or wrote, unchanged since, is not read again: a global save of 15 MiB is read
// once, at the start, and not before each write. A file changed under the game is
// still read whole (see AFileThatChangedDuringTheRunIsSetAsideBeforeTheWrite).
TEST_F(GlobalSave, TheLookBeforeAWriteReadsNoMoreThanTheHeaderOfTheGamesOwnFile) {
    constexpr uint64_t kLookBytes = 64 << 10;  // far below the file, above a header and a folder's look
    ASSERT_TRUE(SizeImage(player->GetGlobalCDB(), 15u << 20));
    ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);  // the first write of the run
    for (int i = 0; i < 3; ++i) {
        player->GetGlobalCDB()->CreateLong("flags/count")->Set(i);
        const uint64_t before = qlibtest::BytesReadSoFar();
        ASSERT_EQ(player->SaveGlobalData(), QLIB_S_OK);
        EXPECT_LT(qlibtest::BytesReadSoFar() - before, kLookBytes) << "write " << i;
    }
    // A start reads the file whole once; its writes after that do not.
    ref_ptr<QLibScenario> again = Fresh();
    ASSERT_NE(GetCDBLong(again->GetGlobalCDB(), "flags/count"), nullptr);
    EXPECT_EQ(GetCDBLong(again->GetGlobalCDB(), "flags/count")->Get(), 2);
    for (int i = 0; i < 2; ++i) {
        again->GetGlobalCDB()->CreateLong("flags/count")->Set(10 + i);
        const uint64_t before = qlibtest::BytesReadSoFar();
        ASSERT_EQ(again->SaveGlobalData(), QLIB_S_OK);
        EXPECT_LT(qlibtest::BytesReadSoFar() - before, kLookBytes) << "write " << i << " after the start";
    }
    // The termination's last write neither.
    again->GetGlobalCDB()->CreateLong("flags/count")->Set(20);
    again->Saves().KeepGlobalCopy();
    const uint64_t before = qlibtest::BytesReadSoFar();
    again->Saves().GlobalCopy()->WriteLast();
    EXPECT_LT(qlibtest::BytesReadSoFar() - before, kLookBytes) << "the last write";
    EXPECT_EQ(GetCDBLong(Fresh()->GetGlobalCDB(), "flags/count")->Get(), 20);
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
