// The game's start-up on a game folder made by the test: the main archive's mounts,
// further archives under the folder names their alias files give, the system tree, the
// save folders, the save root from the settings, and the last-entered names, which
// only global save data that reads keeps.
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "../../scenario/save_record_fixture.h"
#include "../widget_harness.h"
#include "common/deep_folder.h"
#include "common/fixed_wall_clock.h"
#include "common/temp_folder.h"
#include "game/game_player.h"
#include "game/save_files.h"
#include "game/shell/app_class.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_fakes.h"
#include "platform/file_replace.h"
#include "platform/file_times.h"
#include "platform/message_box.h"
#include "platform/stale_files.h"
#include "platform/text_encoding.h"
#include "storage/archive_creator.h"
#include "storage/host_path.h"
#include "storage/safe_file.h"
#include "storage/stream_mng.h"

namespace {

using gametest::GameWidgetTest;
namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An archive of (name, content) entries.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
    auto out = MakeRef<QLibMemStream>();
    auto creator = MakeRef<QLibArchiveCreator120>();
    ASSERT_EQ(creator->Begin(out.Get(), nullptr, 7), QLIB_S_OK);
    for (const auto& [name, content] : files)
        ASSERT_EQ(creator->AddMemory(name.c_str(), content.data(), uint32_t(content.size()), 0), QLIB_S_OK);
    ASSERT_EQ(creator->Finish(nullptr), QLIB_S_OK);
    std::string bytes(out->GetSize(), '\0');
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    WriteBytes(path, bytes);
}

std::string ReadAll(const char* path) {
    ref_ptr<IQStream> s = OpenStream(path);
    if (!s) return "(none)";
    std::string bytes(s->GetSize(), '\0');
    s->Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

std::string TreeString(IQCDBNode* tree, const char* path) {
    IQCDBDataString* s = tree ? GetCDBString(tree, path) : nullptr;
    return s ? s->Get() : "(none)";
}

// A save record of the player's game, of the kind given.
void WriteRecord(IQScPlayer* player, const std::string& path, const char* kind) {
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    ASSERT_EQ(saverecord::WriteSaveRecord(player, out.Get(), kind, savetest::MakeSnapshot("saved"), nullptr),
              QLIB_S_OK);
    std::string bytes(out->GetSize(), '\0');
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    WriteBytes(path, bytes);
}

// An application whose task list exists without a window.
class ListApp : public AppClass {
public:
    ListApp() { m_jumpList = MakeRef<AvgJumpList>(kAppUserModelId); }
};

class InitGameTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        game = folder.Root() + "/game/";
        save = folder.Root() + "/save/";
        WriteArchive(game + "data.qac", {{"parts/hello.txt", "parts!"}, {"title.txt", "root"}});
        WriteArchive(game + "extra.qac", {{"alias", "extra\n"}, {"note.txt", "extra note"}});
        WriteArchive(game + "other.qac", {{"alias", "other"}, {"x.txt", "other x"}});
        WriteArchive(game + "noalias.qac", {{"y.txt", "y"}});
        WriteSettings("[archive]\nadd=extra.qac,missing.qac,noalias.qac,other.qac\n");
    }
    void TearDown() override {
        if (app) app->ReleasePlayer();
        app = nullptr;
        GameWidgetTest::TearDown();
    }
    void WriteSettings(const std::string& text) { WriteBytes(folder.Root() + "/config.cfg", text); }
    // A new application on the game folder; saveRoot empty: from the settings.
    AppClass* NewApp(const std::string& saveRoot) {
        if (app) app->ReleasePlayer();
        app = nullptr;
        app.Reset(new ListApp);
        AppInfo info;
        info.maker = "Maker";
        info.product = "Product";
        app->SetAppInfo(&info, nullptr);
        EXPECT_EQ(app->LoadScreenSettings((folder.Root() + "/config.cfg").c_str()), QLIB_S_OK);
        app->SetGameFolder(game);
        app->SetSaveRootOverride(saveRoot);
        return app.Get();
    }
    // The settings sheet's surroundings for a's game, its folder button choosing chosen;
    // *sheet is the sheet once it opens. An error told ends the run (exit code 21).
    ConfigDialogEnv SheetEnv(AppClass* a, const std::string& chosen, configtest::FakeDialog** sheet) {
        ConfigDialogEnv env = ConfigDialogEnv::FromApp();
        env.player = a->GetPlayer();
        env.specialFolder = a->GetSpecialFolder();
        env.settings = &a->GetConfig();
        env.gameFolder = game;
        env.createDialog = [sheet](const platform::DialogDesc& desc) {
            auto d = std::make_unique<configtest::FakeDialog>(desc);
            *sheet = d.get();
            return std::unique_ptr<platform::Dialog>(std::move(d));
        };
        env.showError = [](const std::string&) { _exit(21); };
        env.pickFolder = [chosen](const std::string&) { return chosen; };
        return env;
    }
    // In a forked run: opens env's sheet on its system page, clicks the save folder's
    // button (the folder env picks) and OK, and ends with 23 (22: no sheet). before runs
    // once the sheet is open.
    [[noreturn]] static void ChangeFolderAndEnd(ConfigDialogEnv env, configtest::FakeDialog** sheet,
                                                const std::function<void()>& before = {}) {
        AVGConfigDlg dialog(std::move(env));
        if (!dialog.Open("system") || !*sheet) _exit(22);
        if (before) before();
        (*sheet)->Click(1406);
        dialog.Step();
        (*sheet)->Click(platform::kDialogOk);
        dialog.Step();
        _exit(23);
    }

    platform::MessageBoxCapture boxes;
    qlibtest::TempFolder folder;
    std::string game, save;
    ref_ptr<AppClass> app;
};

TEST_F(InitGameTest, MountsTreeFoldersAndArchives) {
    AppClass* a = NewApp(save);
    a->InitGame();
    AvgScenario* player = a->GetPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(GetScenarioPlayer(), player);

    // "pic" is the archive itself, "parts" its parts/ folder.
    EXPECT_EQ(ReadAll("pic/parts/hello.txt"), "parts!");
    EXPECT_EQ(ReadAll("parts/hello.txt"), "parts!");
    EXPECT_EQ(ReadAll("scenario/title.txt"), "root");
    // Each further archive under the name its alias holds (a final line feed is not part
    // of it); an archive without an alias, and a missing one, add nothing.
    EXPECT_EQ(ReadAll("extra/note.txt"), "extra note");
    EXPECT_EQ(ReadAll("other/x.txt"), "other x");
    EXPECT_EQ(ReadAll("noalias/y.txt"), "(none)");

    IQCDBNode* system = player->GetSystemCDB();
    EXPECT_EQ(TreeString(system, "app/productname"), kAppProduct);
    EXPECT_EQ(TreeString(system, "app/productname_a"), "Soyone Demo");
    EXPECT_EQ(TreeString(system, "app/manufacture"), kAppMaker);
    EXPECT_EQ(GetCDBLong(system, "savedata/thumbnail_size_cx")->Get(), 800);
    EXPECT_EQ(GetCDBLong(system, "savedata/thumbnail_size_cy")->Get(), 600);
    EXPECT_EQ(GetCDBLong(system, "savedata/history/autosave")->Get(), 10);
    EXPECT_EQ(GetCDBLong(system, "savedata/history/abort")->Get(), 1);
    EXPECT_EQ(TreeString(system, "global_savedata/filename"), save + "gsave.dat");
    EXPECT_EQ(TreeString(system, "folder/voice"), game + "data.qac");
    EXPECT_EQ(TreeString(system, "folder/parts"), game + "data.qac/parts/");
    EXPECT_EQ(player->GetVariable("%memory%"), 0);

    // The save folders a new user folder gets.
    for (const char* f : {"SAVEDATA01", "SAVEDATA08", "AUTOSAVE", "QUICKSAVE"})
        EXPECT_TRUE(fs::is_directory(save + f)) << f;
    EXPECT_FALSE(fs::exists(save + "SAVEDATA09"));
}

// Damaged data inside one entry of the main archive does not stop the start: the
// game starts without a box, that entry fails when it is read (the system log says
// which one is damaged), and the other entries read as before.
TEST_F(InitGameTest, ADamagedEntryFailsWhenReadAndTheGameStarts) {
    std::string bytes;
    {
        std::ifstream in(game + "data.qac", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        s->Write(bytes.data(), uint32_t(bytes.size()));
        s->Seek(0);
        ref_ptr<QLibArchive> archive = MakeRef<QLibArchive>();
        ASSERT_EQ(archive->Open(s.Get()), QLIB_S_OK);
        ArchiveEntry e;
        ASSERT_TRUE(archive->FindEntry("title.txt", &e));
        bytes[archive->GetDataStart() + e.offset + e.storedSize / 2] ^= 0x5A;
    }
    WriteBytes(game + "data.qac", bytes);
    gametest::SystemLogCapture log;
    AppClass* a = NewApp(save);
    boxes.Clear();
    a->InitGame();
    EXPECT_TRUE(boxes.Boxes().empty());
    // The main archive was taken: its folders are mounted.
    EXPECT_EQ(ReadAll("parts/hello.txt"), "parts!");
    EXPECT_EQ(ReadAll("scenario/title.txt"), "(none)");
    EXPECT_EQ(ReadAll("extra/note.txt"), "extra note");
    const std::string line = "ゲームデータ(" + game + "data.qac)のtitle.txtが壊れているため読み込めません。";
    const std::string written = log.Text();  // the log file is UTF-8
    EXPECT_NE(platform::Utf8ToCp932(written).find(line), std::string::npos) << written;
}

TEST_F(InitGameTest, LastEnteredNamesOnlyFromReadableGlobalSave) {
    AppClass* a = NewApp(save);
    a->InitGame();
    IQCDBNode* global = a->GetPlayer()->GetGlobalCDB();
    // Without gsave.dat the keys are there, empty.
    EXPECT_EQ(TreeString(global, "namemod/last_enter/first"), "");
    EXPECT_EQ(TreeString(global, "namemod/last_enter/last"), "");
    global->CreateString("namemod/last_enter/first")->Set("Taro");
    global->CreateString("namemod/last_enter/last")->Set("Yamada");
    ASSERT_EQ(a->GetPlayer()->SaveGlobalData(), QLIB_S_OK);
    ASSERT_TRUE(fs::exists(save + "gsave.dat"));

    a = NewApp(save);
    a->InitGame();
    global = a->GetPlayer()->GetGlobalCDB();
    EXPECT_EQ(TreeString(global, "namemod/last_enter/first"), "Taro");
    EXPECT_EQ(TreeString(global, "namemod/last_enter/last"), "Yamada");

    // A damaged file reads as none (written once the last player, which writes its
    // global data when it goes, has gone); it is kept aside and the user is told.
    a = NewApp(save);
    WriteBytes(save + "gsave.dat", std::string("YRW\0garbage", 11));
    boxes.Clear();
    a->InitGame();
    global = a->GetPlayer()->GetGlobalCDB();
    EXPECT_EQ(TreeString(global, "namemod/last_enter/first"), "");
    EXPECT_EQ(TreeString(global, "namemod/last_enter/last"), "");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("グローバルセーブデータを読み込めませんでした"), std::string::npos);
}

// What writers of an earlier build (whose temporary names carry no mark) left of the
// game's files when they were killed goes at the start; a file of a process that still
// runs stays.
TEST_F(InitGameTest, StaleTemporaryFilesOfKilledWritersGo) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string dead = std::to_string(child);
    const std::vector<std::string> stale = {save + "gsave.dat." + dead + ".0.tmp",
                                            save + "SAVEDATA01/save202612011230450.sav." + dead + ".4.tmp",
                                            save + "QUICKSAVE/qsave02.sav." + dead + ".1.tmp"};
    const std::string live = save + "AUTOSAVE/abort202612011230450.sav." + std::to_string(getpid()) + ".0.tmp";
    for (const std::string& path : stale) WriteBytes(path, "half");
    WriteBytes(live, "writing");
    AppClass* a = NewApp(save);
    a->InitGame();
    for (const std::string& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(live));
}

std::string g_userFolder;

TEST_F(InitGameTest, TaskListWithTheInterruptedGame) {
    qlibtest::FixedWallClock wall(1294186020, "JST-9");
    // What the stage's start-up installs in a running program: the user folder lookup.
    g_userFolder = save;
    QLibScenario::SetUserFolderLookup([](const char* sub) { return g_userFolder + (sub ? sub : ""); });
    AppClass* a = NewApp(save);
    a->InitGame();
    std::vector<JumpListItem> tasks = a->GetJumpList()->GetItems(kJumpListTasks);
    ASSERT_EQ(tasks.size(), 1u);  // no interrupted game: the new-game task alone
    EXPECT_EQ(tasks[0].title, kNewGameTaskTitle);
    EXPECT_EQ(tasks[0].arguments, kNewGameCommand);
    EXPECT_EQ(tasks[0].icon, 0);
    auto* backend = static_cast<RecordingJumpListBackend*>(a->GetJumpList()->GetBackend());
    EXPECT_EQ(backend->GetCommitCount(), 1);

    // An interrupted game saved at 2011-01-05 00:07 UTC (09:07 in Japan), an autosave a
    // minute before it, and a quick save.
    const std::string abort = save + "AUTOSAVE/abort000000000000001.sav";
    const std::string autosave = save + "AUTOSAVE/autosave000000000000001.sav";
    WriteRecord(a->GetPlayer(), abort, "abort");
    WriteRecord(a->GetPlayer(), autosave, "autosave");
    WriteRecord(a->GetPlayer(), save + "QUICKSAVE/qsave02.sav", "SaveData");
    const platform::FileStamp when{1294186020, 0}, before{1294186020 - 60, 0};
    ASSERT_TRUE(platform::SetFileTimes(abort, when, when));
    ASSERT_TRUE(platform::SetFileTimes(autosave, before, before));
    a = NewApp(save);
    a->InitGame();
    tasks = a->GetJumpList()->GetItems(kJumpListTasks);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1].title, "中断したゲームを再開する(2011/01/05  9:07)");
    EXPECT_EQ(tasks[1].arguments, kResumeCommand);
    EXPECT_EQ(tasks[1].icon, -1);
    // The recent saves: the quick save (newer) first, then the autosave; the interrupted
    // game has its task and no entry among them.
    const std::vector<JumpListItem> recent = a->GetJumpList()->GetItems(kJumpListRecentSaves);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].arguments, "load:q 2" + save + "QUICKSAVE\\qsave02.sav");
    EXPECT_EQ(recent[1].arguments, "load:a00" + save + "AUTOSAVE\\autosave000000000000001.sav");
    EXPECT_EQ(recent[1].title, " 01/05 09:06");
    QLibScenario::SetUserFolderLookup(nullptr);
}

TEST_F(InitGameTest, SaveRootFromTheSettings) {
    // A chosen folder that passes the checks is used as it stands.
    const std::string chosen = folder.Root() + "/chosen";
    fs::create_directories(chosen);
    WriteSettings("[config]\nsavedest=" + chosen + "\n");
    AppClass* a = NewApp("");
    a->InitGame();
    EXPECT_TRUE(fs::is_directory(chosen + "/AUTOSAVE"));
    EXPECT_EQ(a->GetSpecialFolder()->GetMode(), 3);
    EXPECT_TRUE(boxes.Boxes().empty());

    // A first run takes the documents folder's "My Games" and stores the choice.
    const std::string home = folder.Root() + "/home";
    fs::create_directories(home);
    const char* oldHome = getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    const char* oldConfig = getenv("XDG_CONFIG_HOME");
    const std::string keptConfig = oldConfig ? oldConfig : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    WriteSettings("[config]\nsavedest=\n");
    a = NewApp("");
    a->InitGame();
    EXPECT_EQ(a->GetSpecialFolder()->GetMode(), 1);
    EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest"), "<mygame>");
    EXPECT_TRUE(fs::is_directory(home + "/Documents/My Games/Maker/Product/QUICKSAVE"));

    // A folder in the settings that fails the checks is never made nor used: the saves
    // go to the standard folder, the setting stays, and the user is told why.
    const struct {
        std::string folder;
        const char* reason;
    } refused[] = {
        {folder.Root() + "/missing/deep", "指定されたフォルダは存在しません。"},
        {"relative/saves", "フォルダはフルパスで指定してください。"},
        {game + "inside", "指定されたフォルダはゲームのフォルダの中にあります。"},
        // (The settings' reader takes 1023 bytes of a value: the cut names the cause.)
        {qlibtest::MakeDeepFolder(folder.Root(), 10064), "設定ファイルに書かれたフォルダのパスが長すぎます。"},
    };
    fs::create_directories(game + "inside");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.folder);
        boxes.Clear();
        WriteSettings("[config]\nsavedest=" + c.folder + "\n");
        a = NewApp("");
        a->InitGame();
        EXPECT_EQ(a->GetSpecialFolder()->GetMode(), 1);
        EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest"), c.folder.substr(0, 1023));
        EXPECT_FALSE(fs::exists(folder.Root() + "/missing"));
        EXPECT_FALSE(fs::exists(game + "relative"));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_NE(boxes.Boxes()[0].text.find(c.reason), std::string::npos) << boxes.Boxes()[0].text;
        EXPECT_NE(boxes.Boxes()[0].text.find("標準の保存先を使用します"), std::string::npos);
    }
    if (oldHome)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A settings file whose lines end in CR LF, LF or CR alone: the save destination it names
// is the one in force, with nothing told, and the screen settings written at the end keep
// the file's line ends.
TEST_F(InitGameTest, TheSaveDestinationIsReadWhateverTheSettingsLineEnds) {
    const std::string chosen = folder.Root() + "/chosen";
    fs::create_directories(chosen);
    const struct {
        const char* what;
        std::string eol;
    } cases[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        const std::string eol = c.eol;
        // The comment tells the files apart by their sizes too.
        WriteSettings("; lines end in " + std::string(c.what) + eol + "[config]" + eol + "savedest=" + chosen + eol +
                      "[setting]" + eol + "screen=window" + eol);
        AppClass* a = NewApp("");
        ASSERT_EQ(a->InitGame(), QLIB_S_OK);
        EXPECT_EQ(a->GetSpecialFolder()->GetMode(), 3);
        EXPECT_EQ(QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()), chosen + "/");
        EXPECT_TRUE(fs::is_directory(chosen + "/AUTOSAVE"));
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
        ASSERT_EQ(a->SaveScreenSettings(), QLIB_S_OK);
        EXPECT_EQ(ReadFile(folder.Root() + "/config.cfg"), "; lines end in " + std::string(c.what) + eol + "[config]" +
                                                               eol + "savedest=" + chosen + eol + "[setting]" + eol +
                                                               "screen=window" + eol + "pos=0,0" + eol);
    }
}

// The run that changes the save destination is ended while the sheet copies the saves
// into the new folder: once the first save has been copied there, a termination request
// comes and the copy is held up (as a large save holds it) until the termination watch
// ends the program.
std::string g_cutIn;
std::atomic<bool> g_cut{false};
void EndTheRunDuringTheCopy(const std::string& folder) {
    if (folder.size() <= g_cutIn.size() || folder.compare(0, g_cutIn.size(), g_cutIn) != 0) return;
    if (g_cut.exchange(true)) return;
    ::kill(::getpid(), SIGTERM);
    for (;;) ::pause();
}

const char* const kSavesToCarry[] = {"SAVEDATA01/save202612011230450.sav",
                                     "SAVEDATA01/save202612011230451.sav",
                                     "SAVEDATA02/save202612011230452.sav",
                                     "AUTOSAVE/auto202612011230450.sav",
                                     "QUICKSAVE/qsave01.sav",
                                     "QUICKSAVE/qsave03.sav"};

// A start after a run that was ended during a change of save destination (the watch ends
// it, status 143) finds every save in the folder the settings name: the change counts
// only once its copy is whole, so the settings still name the folder the saves came
// from, and the start has nothing to finish or tell.
TEST_F(InitGameTest, ADestinationChangeEndedDuringTheCopyLeavesTheOldFolderInForce) {
    const std::string old = folder.Root() + "/save", chosen = folder.Root() + "/chosen";
    fs::create_directories(old);
    fs::create_directories(chosen);
    WriteSettings("[config]\nsavedest=" + old + "\n");
    std::map<std::string, std::string> saved;
    {
        AppClass* a = NewApp("");
        a->InitGame();
        for (const char* f : kSavesToCarry) {
            WriteRecord(a->GetPlayer(), old + "/" + f, std::string(f).find("AUTOSAVE") == 0 ? "autosave" : "SaveData");
            saved[f] = ReadFile(old + "/" + f);
        }
        // The player goes (no watch may live in the parent while the child starts its own).
        app->ReleasePlayer();
        app = nullptr;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AppClass* a = NewApp("");
        a->InitGame();
        if (QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()) != old + "/") _exit(20);
        configtest::FakeDialog* sheet = nullptr;
        ChangeFolderAndEnd(SheetEnv(a, chosen, &sheet), &sheet, [&] {
            g_cutIn = chosen + "/";
            platform::SetFolderSyncObserver(EndTheRunDuringTheCopy);
        });
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    // 20 another folder, 21 an error told, 22 no sheet, 23 the copy was not cut.
    ASSERT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    size_t missing = 0;
    for (const char* f : kSavesToCarry) missing += !fs::exists(chosen + "/" + f);
    ASSERT_GT(missing, 0u) << "the run ended after the copy";

    gametest::SystemLogCapture log;
    boxes.Clear();
    AppClass* a = NewApp("");
    a->InitGame();
    EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest"), old);
    EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest_from"), "");
    EXPECT_EQ(QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()), old + "/");
    for (const char* f : kSavesToCarry) EXPECT_TRUE(ReadFile(old + "/" + f) == saved[f]) << f;
    // What the cut copy had copied keeps the times of its save.
    for (const char* f : kSavesToCarry) {
        if (!fs::exists(chosen + "/" + f)) continue;
        EXPECT_TRUE(ReadFile(chosen + "/" + f) == saved[f]) << f;
        EXPECT_EQ(fs::last_write_time(chosen + "/" + f), fs::last_write_time(old + "/" + f)) << f;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(platform::Utf8ToCp932(log.Text()).find("セーブデータのコピー"), std::string::npos) << log.Text();
}

// Every file below root (relative path and content; a link as "-> " and its target).
std::map<std::string, std::string> FilesBelow(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            files[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[relative] = ReadFile(it->path().string());
    }
    return files;
}

// Gives up the rights that let root read and write any file, for good (this process
// only): a folder without permissions is then closed to it as to any user.
bool GiveUpFileAccessRights() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const uint32_t bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The names in folder (native) of temporary files under the game's writers' mark.
std::vector<std::string> WriterTemporaries(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        platform::WriterTemporary temporary;
        if (platform::ParseWriterTemporaryName(name, &temporary) && !temporary.earlierBuild) found.push_back(name);
    }
    return found;
}

// A run killed while it writes a save, and while it copies the saves into a new save
// destination, leaves what the next start removes: the save's temporary file, and the
// copy's (none where the file system makes the copy unnamed; where it has no unnamed
// files, the settings note the folder of the copy for the start). The user's own files
// named like temporary files, in the destination (a folder of theirs), in its save
// folders and in the settings folder, all stay.
TEST_F(InitGameTest, AStartRemovesWhatKilledWritersLeftAndNoFileOfTheUsers) {
    const std::string old = folder.Root() + "/documents", chosen = folder.Root() + "/chosen";
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    int endedStatus = 0;
    waitpid(ended, &endedStatus, 0);
    const std::string dead = std::to_string(ended);
    const std::vector<std::string> users = {old + "/budget.2019.5.tmp",
                                            old + "/SAVEDATA03/draft.2019.2.tmp",
                                            folder.Root() + "/notes.2019.4.tmp",
                                            old + "/budget." + dead + ".5.tmp",
                                            old + "/QUICKSAVE/draft." + dead + ".2.tmp",
                                            folder.Root() + "/notes." + dead + ".4.tmp",
                                            old + "/.budget." + dead + ".5.qlib-tmp"};
    const std::string big = "SAVEDATA01/save202612011230450.sav";
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed copies" : "copies under a temporary name");
        if (app) app->ReleasePlayer();
        app = nullptr;
        fs::remove_all(old);
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        for (const std::string& path : users) WriteBytes(path, "the user's own");
        WriteBytes(old + "/" + big, std::string(3 * platform::kCopyBlockBytes, 's'));
        WriteSettings("[config]\nsavedest=" + old + "\n");
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::SetUnnamedCopies(unnamed);
            AppClass* a = NewApp("");
            a->InitGame();
            if (QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()) != old + "/") _exit(20);
            // A save being written when the run is killed.
            QLibSafeFileStream save;
            if (!save.Open((old + "/QUICKSAVE/qsave02.sav").c_str(), "wb") || save.Write("half", 4) != 4) _exit(24);
            configtest::FakeDialog* sheet = nullptr;
            ConfigDialogEnv env = SheetEnv(a, chosen, &sheet);
            // Asked before the save (the only one) and before each of its blocks: killed
            // after one block.
            int asked = 0;
            env.terminationRequested = [&] {
                if (++asked == 3) ::raise(SIGKILL);
                return false;
            };
            ChangeFolderAndEnd(std::move(env), &sheet);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // 20 another folder, 21 an error told, 22 no sheet, 23 the copy was not cut, 24 no save.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        ASSERT_EQ(WriterTemporaries(old + "/QUICKSAVE").size(), 1u) << "the save's temporary file";
        ASSERT_EQ(WriterTemporaries(chosen + "/SAVEDATA01").size(), unnamed ? 0u : 1u) << "the copy's";

        // A settings write killed earlier, beside the user's files in the settings folder.
        const std::string settingsTemporary = folder.Root() + "/.config.cfg." + dead + ".0.qlib-tmp";
        WriteBytes(settingsTemporary, "[config]");
        // The kept copy of a global save an earlier build was killed in the middle of,
        // and a global save another machine sharing the folder is writing.
        const std::string cutCopy = old + "/gsave.dat.20261215-043000.partly-merged";
        WriteBytes(cutCopy, std::string("YRW\0\1\0\0\0\x40\0\0\0part", 16));
        const std::string otherMachines = old + "/.gsave.dat." + dead + "@other-machine.0.qlib-tmp";
        WriteBytes(otherMachines, "being written there");
        AppClass* a = NewApp("");
        a->SetSettingsFolder(folder.Root().c_str());
        a->InitGame();
        EXPECT_EQ(QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()), old + "/");
        for (const std::string& path : users) EXPECT_EQ(ReadFile(path), "the user's own") << path;
        EXPECT_FALSE(fs::exists(cutCopy));
        EXPECT_EQ(ReadFile(otherMachines), "being written there");
        EXPECT_FALSE(fs::exists(settingsTemporary));
        EXPECT_TRUE(WriterTemporaries(old + "/QUICKSAVE").empty()) << WriterTemporaries(old + "/QUICKSAVE")[0];
        EXPECT_TRUE(WriterTemporaries(chosen + "/SAVEDATA01").empty()) << WriterTemporaries(chosen + "/SAVEDATA01")[0];
        EXPECT_FALSE(fs::exists(chosen + "/" + big));
        EXPECT_EQ(ReadFile(old + "/" + big), std::string(3 * platform::kCopyBlockBytes, 's'));
    }
}

// The kill of the test below: once the folder in force has its global data (its folder
// synced after the rename), every file the run writes may grow to one block only, and the
// write past it kills the run, so that the new folder's global save is cut in the middle.
std::string g_folderInForce;
void KillAtTheNextGrowingWrite(const std::string& folder) {
    if (folder != g_folderInForce && folder + "/" != g_folderInForce) return;
    ::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
    const rlimit limit{4096, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A change of destination writes the global data into the new folder before the settings
// name it: a run killed during that write leaves the write's temporary file in a folder
// the settings do not name, which the next start finds and removes all the same.
TEST_F(InitGameTest, AKillDuringTheNewFoldersGlobalSaveLeavesNoTemporaryFileAfterTheNextStart) {
    const std::string old = folder.Root() + "/documents", chosen = folder.Root() + "/chosen";
    const std::string saveFile = "QUICKSAVE/qsave01.sav";
    fs::create_directories(chosen);
    WriteBytes(old + "/" + saveFile, "a quick save");
    WriteSettings("[config]\nsavedest=" + old + "\n");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AppClass* a = NewApp("");
        a->InitGame();
        if (QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()) != old + "/") _exit(20);
        // Global data of a few blocks, so that its write takes several.
        a->GetPlayer()->GetGlobalCDB()->CreateString("test/filler")->Set(std::string(64 * 1024, 'g').c_str());
        configtest::FakeDialog* sheet = nullptr;
        ChangeFolderAndEnd(SheetEnv(a, chosen, &sheet), &sheet, [&] {
            g_folderInForce = old;
            platform::SetFolderSyncObserver(KillAtTheNextGrowingWrite);
        });
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // 20 another folder, 21 an error told, 22 no sheet, 23 the change was not cut.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_EQ(ReadFile(chosen + "/" + saveFile), "a quick save") << "the kill came before the copy was whole";
    const std::vector<std::string> cut = WriterTemporaries(chosen);
    ASSERT_EQ(cut.size(), 1u) << "the kill came outside the global save's write";
    EXPECT_EQ(cut[0].rfind(".gsave.dat.", 0), 0u) << cut[0];
    EXPECT_EQ(fs::file_size(chosen + "/" + cut[0]), 4096u) << "not cut in the middle";
    EXPECT_FALSE(fs::exists(chosen + "/gsave.dat"));

    AppClass* a = NewApp("");
    a->InitGame();
    EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest"), old);
    EXPECT_EQ(QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()), old + "/");
    EXPECT_TRUE(WriterTemporaries(chosen).empty()) << WriterTemporaries(chosen)[0];
    EXPECT_TRUE(WriterTemporaries(old).empty()) << WriterTemporaries(old)[0];
    EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest_copying"), "");
    EXPECT_EQ(ReadFile(old + "/" + saveFile), "a quick save");
    EXPECT_TRUE(fs::exists(old + "/gsave.dat"));
}

// A start that finds the note an earlier build left of a change of destination whose copy
// a run cut short (that build named the new folder before the copy and noted the folder
// the saves came from). The folders: the one the settings name (in use) and the one
// noted, which holds a save and an older quick save.
class SaveCarryNoteTest : public InitGameTest {
protected:
    void SetUp() override {
        InitGameTest::SetUp();
        WriteBytes(secret, "not a save");
        gone = fork();
        ASSERT_GE(gone, 0);
        if (gone == 0) _exit(0);
        ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    }
    // The folders as a new row finds them.
    void Reset() {
        if (app) app->ReleasePlayer();
        app = nullptr;
        for (const std::string& f : {old, chosen, theirs, game + "SAVEDATA01"}) {
            if (fs::exists(f)) fs::permissions(f, fs::perms::owner_all);
            fs::remove_all(f);
        }
        fs::create_directories(chosen);
        WriteBytes(old + "/SAVEDATA02/save202612011230452.sav", "a save");
        WriteBytes(old + "/QUICKSAVE/qsave01.sav", "an older quick save");
    }
    // A global save of this game in root whose progress reads mark.
    void WriteGlobal(const std::string& root, const char* mark) {
        AppClass* a = NewApp(root + "/");
        a->InitGame();
        a->GetPlayer()->GetGlobalCDB()->CreateString("namemod/last_enter/first")->Set(mark);
        ASSERT_EQ(a->GetPlayer()->SaveGlobalData(), QLIB_S_OK);
        a->ReleasePlayer();
        app = nullptr;
    }
    // Files of another user: their global data, a file named as a temporary file of a
    // writer that is gone, their notes in a folder named as a save folder.
    void MakeTheirs() {
        WriteBytes(theirs + "/gsave.dat", "their own global data");
        WriteBytes(theirs + "/gsave.dat." + std::to_string(gone) + ".0.tmp", "their file");
        WriteBytes(theirs + "/SAVEDATA01/notes.txt", "their notes");
        if (::getuid() != 0) return;  // (only root can give them to another user)
        for (const auto& entry : fs::recursive_directory_iterator(theirs))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    // A start in a child without the rights to read every file: the exit status is 0
    // when it kept the folder in use, emptied the note and showed no box (10 the rights
    // stay, 11 the folder noted can be read, 12 another folder in use, 13 another
    // destination, 14 the note stays, 15 a box).
    int StartWithoutFileRights() {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            if (!GiveUpFileAccessRights()) _exit(10);
            if (::access(old.c_str(), R_OK) == 0) _exit(11);
            AppClass* a = NewApp("");
            a->InitGame();
            if (QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()) != chosen + "/") _exit(12);
            if (a->GetConfig().ReadProfileKey("config/savedest") != chosen) _exit(13);
            if (!a->GetConfig().ReadProfileKey("config/savedest_from").empty()) _exit(14);
            _exit(boxes.Boxes().empty() ? 0 : 15);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    // A start in this process, which keeps the folder in use and its global progress.
    void Start(bool told) {
        AppClass* a = NewApp("");
        a->InitGame();
        EXPECT_EQ(QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()), chosen + "/");
        EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest"), chosen);
        EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest_from"), "");
        // The global progress is the folder in use's (none there: a new one).
        EXPECT_EQ(TreeString(a->GetPlayer()->GetGlobalCDB(), "namemod/last_enter/first"),
                  fs::exists(chosen + "/gsave.dat") ? "in use" : "");
        if (!told) {
            EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
            return;
        }
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const std::string text = boxes.Boxes()[0].text;
        EXPECT_NE(text.find("次のフォルダにセーブデータが残っています"), std::string::npos) << text;
        EXPECT_NE(text.find("\n\t" + old), std::string::npos) << text;
    }

    const std::string old = folder.Root() + "/save", chosen = folder.Root() + "/chosen";
    const std::string theirs = folder.Root() + "/theirs", secret = folder.Root() + "/outside/secret.txt";
    pid_t gone = 0;  // a process that has ended
};

// Nothing checked the folder noted, so it is never taken: the folder the settings name
// stays in use, and nothing in the folder noted is written, moved or deleted. When the
// folder noted is one the destination checks allow and holds saves of this game (save
// files, or this game's global save), a box says once where they are, whatever the folder
// in use holds (nothing yet, or a newer save of the same name and its own global
// progress). A folder the checks refuse (the root, a system folder, the game's folder,
// one that cannot be read or written, one noted at a path longer than the settings'
// reader takes, another user's even with saves in it and open to all), one that holds
// none of this game's saves or one that is gone is not talked about: the system log says
// why the note went, naming what is wrong with it. A note of the folder in use needs
// nothing. The note goes, so the next start says nothing.
TEST_F(SaveCarryNoteTest, AStartThatFindsTheNoteKeepsTheFolderInUse) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string note;
        bool told;                // where the saves are, in a box
        const char* logged;       // why the note went, in the system log (nullptr: nothing)
        bool unreadable = false;  // the start runs without the rights to read every file
    };
    // An existing folder noted at a path of 10,064 characters.
    const std::string deep = qlibtest::MakeDeepFolder(folder.Root(), 10064);
    ASSERT_FALSE(deep.empty());
    std::vector<Case> cases = {
        {"the root folder", [] {}, "/", false, "指定されたフォルダはシステムフォルダです。"},
        {"a system folder", [] {}, "/etc", false, "指定されたフォルダはシステムフォルダです。"},
        {"a folder noted at a path longer than the settings' reader takes", [] {}, deep, false,
         "設定ファイルに書かれたフォルダのパスが長すぎます。1023バイトまでしか読めないため、"},
        {"the game's folder, saves in it",
         [&] { WriteBytes(game + "SAVEDATA01/save202612011230451.sav", "a save in the game's folder"); }, game, false,
         "指定されたフォルダはゲームのフォルダの中にあります。"},
        {"a folder that cannot be read, saves in it", [&] { fs::permissions(old, fs::perms::none); }, old, false,
         "指定されたフォルダは開けません。読み込みの権限がありません。", true},
        {"someone else's folder", [&] { MakeTheirs(); }, theirs, false,
         ::getuid() == 0 ? "指定されたフォルダはほかのユーザーのフォルダです。" : "このゲームのセーブデータがない"},
        {"an empty folder in use (a first start)", [] {}, old, true, nullptr},
        {"a newer save of the same name and the global progress in use",
         [&] {
             WriteGlobal(chosen, "in use");
             WriteGlobal(old, "noted");
             fs::last_write_time(old + "/QUICKSAVE/qsave01.sav",
                                 fs::file_time_type::clock::now() - std::chrono::hours(24));
             WriteBytes(chosen + "/QUICKSAVE/qsave01.sav", "a newer quick save");
         },
         old, true, nullptr},
        {"a cut copy, a link among the saves",
         [&] {
             WriteBytes(chosen + "/SAVEDATA02/save202612011230452.sav", "a save");
             fs::create_symlink(secret, old + "/QUICKSAVE/qsave02.sav");
         },
         old, true, nullptr},
        {"only this game's global save in the folder noted",
         [&] {
             fs::remove_all(old);
             WriteGlobal(old, "noted");
         },
         old, true, nullptr},
        {"the folder noted is gone", [&] { fs::remove_all(old); }, old, false, "指定されたフォルダは存在しません。"},
        {"the folder in use", [] {}, chosen, false, nullptr},
    };
    // (Only root can give a folder to another user.)
    if (::getuid() == 0)
        cases.push_back({"another user's folder holding saves, open to all",
                         [&] {
                             for (const auto& entry : fs::recursive_directory_iterator(old)) {
                                 ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
                                 if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all);
                             }
                             ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
                             fs::permissions(old, fs::perms::all);
                         },
                         old, false, "指定されたフォルダはほかのユーザーのフォルダです。"});
    std::vector<std::string> names(std::begin(game::kSaveFolderNames), std::end(game::kSaveFolderNames));
    names.push_back("gsave.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        c.make();
        const std::string noted =
            c.note.back() == '/' && c.note.size() > 1 ? c.note.substr(0, c.note.size() - 1) : c.note;
        // What the folder noted holds (the user folder names at the top of one that is
        // not the test's), and the files in use.
        const bool ours = noted.compare(0, folder.Root().size(), folder.Root()) == 0;
        std::map<std::string, bool> there;
        for (const std::string& name : names) there[name] = !ours && fs::exists(noted + "/" + name);
        std::map<std::string, std::string> before;
        if (ours) {
            if (c.unreadable) fs::permissions(old, fs::perms::owner_all);
            before = FilesBelow(noted);
            if (c.unreadable) fs::permissions(old, fs::perms::none);
        }
        const std::map<std::string, std::string> inUse = FilesBelow(chosen);

        WriteSettings("[config]\nsavedest=" + chosen + "\nsavedest_from=" + c.note + "\n");
        gametest::SystemLogCapture log;
        boxes.Clear();
        if (c.unreadable) {
            EXPECT_EQ(StartWithoutFileRights(), 0);
            fs::permissions(old, fs::perms::owner_all);
        } else {
            Start(c.told);
        }
        // The system log says why a note went that nothing was told of (a box reaches
        // the log on its own).
        const std::string written = platform::Utf8ToCp932(log.Text());
        const size_t found = written.find("記録を消しました");
        EXPECT_EQ(found != std::string::npos, c.logged != nullptr) << log.Text();
        if (c.logged && found != std::string::npos) {
            const size_t start = written.rfind('\n', found), end = written.find('\n', found);
            const std::string line = written.substr(start == std::string::npos ? 0 : start, end - start);
            EXPECT_NE(line.find(c.logged), std::string::npos) << log.Text();
            EXPECT_NE(line.find(noted.substr(0, 1023)), std::string::npos) << log.Text();  // (as read)
        }

        // The next start says nothing, and keeps the folder in use; then that run ends.
        boxes.Clear();
        AppClass* a = NewApp("");
        a->InitGame();
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(QLibHostPath(a->GetSpecialFolder()->GetPath("").c_str()), chosen + "/");
        a->ReleasePlayer();
        app = nullptr;
        // Nothing in the folder noted was made, written, moved or deleted (the folder in
        // use is the run's own to write); the saves in use are as they were.
        if (ours && noted != chosen) {
            EXPECT_EQ(FilesBelow(noted), before);
        } else if (!ours) {
            for (const std::string& name : names)
                EXPECT_EQ(fs::exists(noted + "/" + name), there[name]) << noted << "/" << name;
        }
        for (const auto& [name, bytes] : inUse)
            EXPECT_TRUE(name == "gsave.dat" || ReadFile(chosen + "/" + name) == bytes) << name;
    }
}

}  // namespace
