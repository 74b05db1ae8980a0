/*
 * Exercises the player as an object: opening and closing, its place in the job tree, creation by
 * class, and the texts it reports. Most tests open the player on the fixture's temporary folder
 * and then inspect the trees, the mounts or the captured boxes. The interface manager is the
 * shared state: the root job, the stream manager and the factory entry are found through it, so
 * they are registered before the call that needs them. The last test stands apart and compares a
 * tree dump in a file with the same dump in memory.
 */
#include <cstring>
#include <map>

#include "common/read_file.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

// The root of a live job tree, as the sprite library's root job behaves.
class FakeRoot : public QLibJob {
public:
    // Ends the search for the root at this job, so jobs below it count as part of a live tree.
    QLibJob* GetRoot() override { return this; }
    // A root refuses to be hung under another job.
    HRESULT SetParent(QLibJob*, int32_t) override { return QLIB_E_FAIL; }
};

class PlayerObject : public ScenarioTest {
protected:
    ref_ptr<FakeRoot> root = MakeRef<FakeRoot>();
    // Called before OpenPlayer, because Open is the step that puts the observe job under the
    // registered root.
    void RegisterRoot() { QLibGetInterfaceMng()->RegisterInstance(IID_QLibRootJob, root.Get()); }
    // Rewinds first, so the whole content comes back wherever the last write left the position.
    std::string Read(IQStream* s) {
        std::string out(s->GetSize(), '\0');
        s->Seek(0);
        s->Read(out.data(), uint32_t(out.size()));
        return out;
    }
};

TEST_F(PlayerObject, OpenAndClose) {
    system->CreateString("app/name")->Set("test");
    EXPECT_EQ(OpenPlayer(), QLIB_S_OK);
    EXPECT_TRUE(player->IsOpened());
    // The test never set these two switches; Open fills them into the caller's system tree.
    EXPECT_EQ(GetCDBLong(system.Get(), "avg/skip_to_menu/enable")->Get(), 1);
    EXPECT_EQ(GetCDBLong(system.Get(), "avg/auto_play/enable")->Get(), 1);
    ASSERT_NE(player->GetTableCDB(), nullptr);
    ASSERT_NE(player->GetLocalCDB(), nullptr);
    ASSERT_NE(player->GetLocalInitCDB(), nullptr);
    // The name was set in the system tree and is read back through the global one.
    EXPECT_STREQ(GetCDBString(player->GetGlobalCDB(), "app/name")->Get(), "test");
    // The configuration node is created on first use and stays the same node.
    IQCDBNode* config = player->GetConfigCDB();
    EXPECT_EQ(config, player->GetConfigCDB());
    EXPECT_EQ(config, player->GetGlobalCDB()->FindNode("config/v2.0"));
    EXPECT_EQ(player->Close(), QLIB_S_OK);
    // Closing twice is allowed and succeeds both times.
    EXPECT_EQ(player->Close(), QLIB_S_OK);
    EXPECT_FALSE(player->IsOpened());
    for (IQCDBNode* tree : {player->GetSystemCDB(), player->GetTableCDB(), player->GetGlobalCDB(),
                            player->GetLocalInitCDB(), player->GetLocalCDB()})
        EXPECT_EQ(tree, nullptr);
    // Close gives up the five trees above but keeps both page nodes. The configuration node lives
    // in the global tree and goes with it.
    EXPECT_NE(player->GetPageCDB(), nullptr);
    EXPECT_NE(player->GetPrevPageCDB(), nullptr);
    EXPECT_EQ(player->GetConfigCDB(), nullptr);
}

TEST_F(PlayerObject, FolderItemsBecomeVirtualFolders) {
    // Three ways a target may end. The mounts all come out with exactly one "/" at the end, so
    // file names can be appended directly.
    system->CreateString("folder/plain")->Set("/data/plain");
    system->CreateString("folder/slash")->Set("/data/slash/");
    system->CreateString("folder/back")->Set("/data/back\\");
    system->CreateLong("folder/number")->Set(1);
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    auto* streams =
        static_cast<QLibStreamMng*>(QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID));
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(streams->GetMounts("plain"), std::vector<std::string>{"/data/plain/"});
    EXPECT_EQ(streams->GetMounts("slash"), std::vector<std::string>{"/data/slash/"});
    EXPECT_EQ(streams->GetMounts("back"), std::vector<std::string>{"/data/back/"});
    // A folder item that isn't a string is passed over without failing Open.
    EXPECT_TRUE(streams->GetMounts("number").empty());
    EXPECT_EQ(streams->GetMounts("scenario"), std::vector<std::string>{dir.Root() + "/scenario/"});
}

// A stream manager that keeps the targets Open hands to SetMount as given.
class RecordingStreamMng : public QLibStreamMng {
public:
    std::map<std::string, std::string> targets;
    // Records the target before the base class sees it, since the base normalises it: GetMounts
    // shows "/data/back/" where Open passed a backslash. The map holds the last target per folder.
    HRESULT SetMount(const char* folder, const char* target) override {
        targets[folder] = target;
        return QLibStreamMng::SetMount(folder, target);
    }
};

TEST_F(PlayerObject, FolderTargetsGetTheirSlashByLastCharacter) {
    // "表" is 0x95 0x5C in CP932: its trail byte is no backslash, so the "/" is added.
    ref_ptr<RecordingStreamMng> streams = MakeRef<RecordingStreamMng>();
    // Must come before OpenPlayer, so that Open mounts through the recorder.
    QLibIfSingleton<IQStreamMng>::Set(IQStreamMng::IID, streams.Get());
    system->CreateString("folder/table")->Set("/data/図表");
    system->CreateString("folder/back")->Set("/data/back\\");
    system->CreateString("folder/plain")->Set("/data/plain");
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    EXPECT_EQ(streams->targets["table"], "/data/図表/");
    // A trailing backslash already counts as a separator, so nothing is added.
    EXPECT_EQ(streams->targets["back"], "/data/back\\");
    EXPECT_EQ(streams->targets["plain"], "/data/plain/");
    // The player is closed while its stream manager is still registered; only then is the slot
    // emptied.
    player->Close();
    QLibIfSingleton<IQStreamMng>::Set(IQStreamMng::IID, nullptr);
}

TEST_F(PlayerObject, ObserveJobLivesUnderTheRootJobWhileOpen) {
    RegisterRoot();
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    QLibScenario::ObserveJob* job = player->GetObserveJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetPlayer(), player.Get());
    // The child count is read after a pass of the root, both when the job joins and when it
    // leaves.
    root->Process();
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(job->GetParent(), root.Get());
    player->Close();
    // The player lets go of its job within Close itself, before the root runs again.
    EXPECT_EQ(player->GetObserveJob(), nullptr);
    root->Process();
    EXPECT_EQ(root->GetChildCount(), 0u);
    // Open again: a new job.
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    root->Process();
    EXPECT_EQ(root->GetChildCount(), 1u);
    player.Reset();  // destruction closes the player and takes the job out
    root->Process();
    EXPECT_EQ(root->GetChildCount(), 0u);
}

TEST_F(PlayerObject, FailedOpenTakesTheObserveJobOut) {
    RegisterRoot();
    // A picture table with only a "%no%" column makes Open fail, even though no project is loaded.
    WriteTable("_cg.csv", {{"%no%"}});
    EXPECT_EQ(OpenPlayer(false), QLIB_E_FAIL);
    EXPECT_FALSE(player->IsOpened());
    EXPECT_EQ(player->GetObserveJob(), nullptr);
    root->Process();
    EXPECT_EQ(root->GetChildCount(), 0u);
    // What Open set up before the table failed stays: the system tree and a page.
    EXPECT_EQ(player->GetSystemCDB(), system.Get());
    EXPECT_NE(player->GetPageCDB(), nullptr);
    // Destroying a player whose Open failed, and running the root afterwards, must work as well.
    player.Reset();
    root->Process();
}

TEST_F(PlayerObject, CreatedByClassThroughTheFactory) {
    // Puts the class into the factory; CreateInstance below finds it by its CLSID.
    ASSERT_EQ(RegisterScenarioFactory(), QLIB_S_OK);
    ref_ptr<IQScPlayer> created;
    ASSERT_EQ(QLibGetInterfaceMng()->CreateInstance(QLibScenario::CLSID, created.OutPtr()), QLIB_S_OK);
    ASSERT_TRUE(created);
    // State of a player that was never opened: stopped, no director, skip mode 0.
    EXPECT_TRUE(created->IsStopped());
    EXPECT_EQ(created->GetDirector(), nullptr);
    EXPECT_EQ(created->GetSkipMode(), 0);
}

TEST_F(PlayerObject, ReportErrorPrefixesTheScriptPosition) {
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    ASSERT_EQ(Append("story", {{"%line%", "%seq%"}, {"1", "@a"}, {"7", ""}}), QLIB_S_OK);
    // There is no script position before Go, so the text appears bare. The "%d" comes through
    // unchanged because ReportError takes finished text, not a format.
    player->ReportError("no position 100%d");
    ASSERT_EQ(player->Go("a"), QLIB_S_OK);
    // The prefix reads file(row):line. Row 2 counts header and label, while 7 is the number in the
    // "%line%" cell; different values show which is which.
    player->GetCurrentFrame()->row = 2;
    player->GetCurrentFrame()->line = 7;
    player->ReportError("in a file");
    // Without a file the prefix changes from "file" to "mem" and the name stays empty, but row and
    // line remain.
    player->GetCurrentFrame()->file = nullptr;
    player->ReportError("in memory");
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"no position 100%d", "file[story(2):7] in a file", "mem[(2):7] in memory"}));
    // A report stream collects the lines; with errors not shown, no box appears.
    ref_ptr<QLibMemStream> report = MakeRef<QLibMemStream>();
    player->SetReportStream(report.Get(), false);
    boxes.Clear();
    // Formats its arguments first and then takes the same path as ReportError; in the stream the
    // line ends with CR LF.
    ReportScriptError(player.Get(), "%s:%d", "x", 5);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Read(report.Get()), "mem[(2):7] x:5\r\n");
    player->SetReportStream(nullptr, true);
    // Long messages pass whole through both reporters.
    std::string longText(5000, 'a');
    boxes.Clear();
    // The "%d" is an argument here and must not be formatted a second time. LogError adds no
    // position, although the frame still has one.
    LogError(player.Get(), "%s%s", longText.c_str(), "%d");
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], longText + "%d");
}

TEST_F(PlayerObject, SequenceReport) {
    ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    ASSERT_EQ(Append("r", {{"%line%", "%seq%"}, {"1", "@A"}, {"2", "*x"}, {"", ""}, {"10", "&S"}, {"11", "*t"}}),
              QLIB_S_OK);
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    // The second argument is a set of bits that choose sections. 0 writes nothing, and 0x1 writes
    // the sequence section, which is only a heading while no frame exists.
    player->WriteSequenceInfo(out.Get(), 0);
    EXPECT_EQ(out->GetSize(), 0u);
    player->WriteSequenceInfo(out.Get(), 0x1);
    EXPECT_EQ(Read(out.Get()), "\n[シーケンス情報]\n");

    player->GetLocalCDB()->CreateString("game/chaptor/title")->Set("序章");
    ASSERT_EQ(player->Go("A"), QLIB_S_OK);
    ASSERT_EQ(player->Gosub("S", "x"), QLIB_S_OK);
    ASSERT_EQ(player->Gosub("S", "t"), QLIB_S_OK);
    out = MakeRef<QLibMemStream>();
    player->WriteSequenceInfo(out.Get(), 0x1);
    EXPECT_EQ(Read(out.Get()),
              "\n[シーケンス情報]\n"
              "[  00] ラベル:A.x 行番号:2 （章タイトル:\"序章\"） \n"
              "[  01] ラベル:S.t 行番号:11 （章タイトル:\"序章\"） \n"
              "[★02] ラベル:S 行番号:10 （章タイトル:\"序章\"） \n");

    out = MakeRef<QLibMemStream>();
    player->WriteSequenceInfo(out.Get(), 0x80 | 0x100);
    std::string text = Read(out.Get());
    // rfind with position 0 tests that the text starts with these headings, in this order.
    EXPECT_EQ(text.rfind("\n[ヒストリー要約]\n\n[システムCDB]\n", 0), 0u) << text;
    EXPECT_NE(text.find("scenario"), std::string::npos);  // the dump of the system tree

    std::string path = dir.Root() + "/report.txt";
    EXPECT_EQ(player->WriteSequenceInfoFile(path.c_str(), 0x1), QLIB_S_OK);
    EXPECT_EQ(std::filesystem::file_size(path), Read(MakeRef<QLibFileStream>(path.c_str(), "rb").Get()).size());
    // A missing folder is not created; the call fails.
    EXPECT_EQ(player->WriteSequenceInfoFile((dir.Root() + "/no/such/folder/x.txt").c_str(), 0x1), QLIB_E_FAIL);
}

}  // namespace

namespace {

// The file holds exactly the dump the tree writes into a stream; a path that does not
// open writes nothing and says so.
TEST(WriteTreeDumpFile, WritesTheTreesTextDump) {
    qlibtest::TempFolder dir("qlib-treedump");
    ASSERT_FALSE(dir.Root().empty()) << "no temporary folder";
    // The same order as in the fixture: factory rows, then the manager, then the first node.
    RegisterCDBFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    tree->CreateLong("system/count")->Set(3);
    tree->CreateString("system/title")->Set("タイトル");
    tree->CreateStringArray("project/files")->Set("a", 1);
    ref_ptr<QLibMemStream> memory = MakeRef<QLibMemStream>();
    tree->Dump(memory.Get(), 0);
    std::string expected(memory->GetSize(), '\0');
    memory->Seek(0);
    memory->Read(expected.data(), uint32_t(expected.size()));
    // Makes sure that the expected text really holds the tree's values, so that two empty dumps
    // can't pass as equal.
    ASSERT_NE(expected.find("タイトル"), std::string::npos) << expected;

    const std::string path = dir.Path("tree.txt");
    {
        // Longer content from before would leave a tail if the file were not truncated. The inner
        // block closes the stream before the dump opens the same path.
        std::ofstream old(path);
        old << "an older and much longer text that the dump replaces entirely ......................";
    }
    ASSERT_TRUE(WriteTreeDumpFile(path.c_str(), tree.Get()));
    EXPECT_EQ(qlibtest::ReadFile(path), expected);

    EXPECT_FALSE(WriteTreeDumpFile(dir.Path("no/such/folder/tree.txt").c_str(), tree.Get()));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("no")));
    EXPECT_FALSE(WriteTreeDumpFile(dir.Path("empty.txt").c_str(), nullptr));
}

}  // namespace
