// The checks of a save folder the user names and the first-run choice, on temporary
// folders, a probe that can answer refusals a root user never meets, and fake dialogs.
#include "game/shell/config_savedest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "../widget_harness.h"
#include "common/another_user.h"
#include "common/archive_file.h"
#include "common/deep_folder.h"
#include "common/read_file.h"
#include "common/system_log_capture.h"
#include "common/temp_folder.h"
#include "common/write_fault.h"
#include "game/shell/app_class.h"
#include "game/shell/config_fakes.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "shell/special_folder.h"

namespace {

namespace fs = std::filesystem;
using configtest::FakeDialog;

TEST(SaveFolderCheckTest, EachRefusalInItsOrder) {
    qlibtest::TempFolder temp;
    configtest::ScriptedProbe probe;
    const std::string game = temp.Path("game");
    fs::create_directories(game + "/data");
    const std::string file = temp.Path("file");
    std::ofstream(file) << "x";
    for (const char* name : {"ro", "usb", "good", "nofile", "nofolder"}) fs::create_directories(temp.Path(name));
    probe.readOnlyPath = temp.Path("ro");
    probe.removablePath = temp.Path("usb");
    probe.deniedPath = temp.Path("denied");

    struct Case {
        std::string folder;
        FolderRefusal refusal;
    };
    const Case cases[] = {
        {"C:\\Games", FolderRefusal::NotFullPath},
        {"saves", FolderRefusal::NotFullPath},
        {temp.Path("usb"), FolderRefusal::NotFixed},
        {temp.Path("usb") + "/missing", FolderRefusal::NotFixed},  // the place is asked before existence
        {temp.Path("denied"), FolderRefusal::AccessDenied},
        {temp.Path("missing"), FolderRefusal::Missing},
        {file, FolderRefusal::NotFolder},
        {temp.Path("ro"), FolderRefusal::ReadOnly},
        {"/proc", FolderRefusal::System},
        {game + "/data", FolderRefusal::InsideGame},
        {game, FolderRefusal::InsideGame},
        {temp.Path("good"), FolderRefusal::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(CheckSaveFolder(c.folder, game + "/", probe)), int(c.refusal)) << c.folder;
    EXPECT_FALSE(IsPlaceRefusal(FolderRefusal::ReadOnly));
    EXPECT_TRUE(IsPlaceRefusal(FolderRefusal::Missing));

    // The write test: the file first, then the folder; nothing stays behind.
    probe.created.clear();
    probe.failFiles = true;
    EXPECT_EQ(CheckSaveFolder(temp.Path("nofile"), game, probe), FolderRefusal::CannotWriteFile);
    probe.failFiles = false;
    probe.failFolders = true;
    EXPECT_EQ(CheckSaveFolder(temp.Path("nofolder"), game, probe), FolderRefusal::CannotMakeFolder);
    ASSERT_EQ(probe.created.size(), 3u);
    EXPECT_EQ(probe.created[0].size(), temp.Path("nofile/").size() + 16);
    for (const std::string& p : probe.created) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_empty(temp.Path("good")));
    EXPECT_TRUE(fs::is_empty(temp.Path("nofolder")));

    // The picker's lighter check.
    EXPECT_TRUE(IsSelectableSaveFolder(temp.Path("good"), probe));
    EXPECT_FALSE(IsSelectableSaveFolder(temp.Path("usb"), probe));
    EXPECT_FALSE(IsSelectableSaveFolder(temp.Path("ro"), probe));
    EXPECT_FALSE(IsSelectableSaveFolder(file, probe));
    EXPECT_FALSE(IsSelectableSaveFolder("/usr", probe));
}

// Each folder that cannot take the saves is refused with what is wrong with it, also
// where more than one thing is: the root folder is a system folder (a full path), one
// that cannot be opened is not called read-only, a path too long to follow is not called
// missing, and a folder of another user is refused even when anybody may write there.
// Root passes over file modes and owns the test's folders: as root the checks run in a
// child that is another user, whose own folders the user's folders are made.
TEST(SaveFolderCheckTest, EachRefusalNamesItsTrueCause) {
    qlibtest::TempFolder temp;
    const bool root = ::geteuid() == 0;
    const std::string game = temp.Path("game"), own = temp.Path("own"), closed = temp.Path("closed"),
                      unwritable = temp.Path("unwritable");
    for (const std::string& f : {game, own, closed, unwritable}) fs::create_directories(f);
    // Another user's folder holding saves, open to all: as root one made here (the child
    // is another user), otherwise the system's temporary folder, which is root's.
    const std::string theirs = root ? temp.Path("theirs") : std::string("/tmp");
    if (root) {
        fs::create_directories(theirs + "/SAVEDATA01");
        std::ofstream(theirs + "/SAVEDATA01/save202612011230450.sav") << "their save";
        fs::permissions(theirs, fs::perms::all);
        fs::permissions(theirs + "/SAVEDATA01", fs::perms::all);
        for (const std::string& f : {own, closed, unwritable}) ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0) << f;
    }
    struct stat theirsFacts {};
    ASSERT_EQ(::stat(theirs.c_str(), &theirsFacts), 0);
    ASSERT_NE(theirsFacts.st_uid, root ? 65534u : ::geteuid()) << theirs << " is the checking user's own";
    fs::permissions(closed, fs::perms::none);
    fs::permissions(unwritable, fs::perms::owner_read | fs::perms::owner_exec);
    // An existing folder whose path is 10,064 characters long.
    const std::string deep = qlibtest::MakeDeepFolder(temp.Root(), 10064);
    ASSERT_FALSE(deep.empty());
    qlibtest::LetOthersReach(temp.Root());

    const struct {
        const char* what;
        std::string folder;
        FolderRefusal refusal;
        const char* told;
    } cases[] = {
        {"the root folder", "/", FolderRefusal::System, "指定されたフォルダはシステムフォルダです。"},
        {"a system folder", "/etc", FolderRefusal::System, "指定されたフォルダはシステムフォルダです。"},
        {"a folder that cannot be opened (mode 000)", closed, FolderRefusal::Unreadable,
         "指定されたフォルダは開けません。読み込みの権限がありません。"},
        {"a folder that can be opened, not written", unwritable, FolderRefusal::ReadOnly,
         "指定されたフォルダは読み込み専用です。"},
        {"another user's folder holding saves, open to all", theirs, FolderRefusal::OtherUser,
         "指定されたフォルダはほかのユーザーのフォルダです。"},
        {"an existing folder at a path too long to follow", deep, FolderRefusal::TooLong,
         "指定されたフォルダのパスが長すぎます。フォルダがあっても、このパスでは開けません"
         "（パス全体は4095バイト、フォルダ名はそれぞれ255バイトまで）。"},
        {"the user's own folder", own, FolderRefusal::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the sheet's apply and the settings' start ask (the place, then the use),
        // what the note's start asks (the kind, nothing written), and the picker's check.
        const int use =
            qlibtest::AsAnotherUser([&] { return int(CheckSaveFolder(c.folder, game, DefaultSaveFolderProbe())); });
        const int kind =
            qlibtest::AsAnotherUser([&] { return int(CheckFolderKind(c.folder, game, DefaultSaveFolderProbe())); });
        const int selectable =
            qlibtest::AsAnotherUser([&] { return IsSelectableSaveFolder(c.folder, DefaultSaveFolderProbe()) ? 1 : 0; });
        EXPECT_EQ(use, int(c.refusal));
        EXPECT_EQ(kind, int(c.refusal));
        EXPECT_EQ(selectable, c.refusal == FolderRefusal::None ? 1 : 0);
        EXPECT_STREQ(FolderRefusalText(FolderRefusal(use)), c.told);
    }
    EXPECT_TRUE(IsPlaceRefusal(FolderRefusal::TooLong));
    fs::permissions(closed, fs::perms::owner_all);
    fs::permissions(unwritable, fs::perms::owner_all);
}

// A file system where nothing exists, not even the root: the walk up to the nearest
// existing folder ends. The probe counts its questions and, past any sensible number,
// answers that the root exists so that a walk that goes round fails here instead of
// hanging.
TEST(SaveFolderCheckTest, TheWalkUpEndsWhereNothingExists) {
    class NothingThere : public SaveFolderProbe {
    public:
        platform::FolderFacts Inspect(const std::string&) override { return {}; }
        bool Exists(const std::string& path) override { return ++asked > 1000 && path == "/"; }
        int asked = 0;
    };
    const struct {
        const char* folder;
        FolderRefusal refusal;
    } cases[] = {
        {"/", FolderRefusal::Missing},           {"//", FolderRefusal::Missing},
        {"/saves", FolderRefusal::Missing},      {"/a/b//c/", FolderRefusal::Missing},
        {"saves/x", FolderRefusal::NotFullPath},
    };
    for (const auto& c : cases) {
        NothingThere probe;
        EXPECT_EQ(int(CheckSaveFolder(c.folder, "/game/", probe)), int(c.refusal)) << c.folder;
        EXPECT_LE(probe.asked, 10) << c.folder;
    }
}

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.SetCompanyAndProduct("Yarrow Soft", "Demo");
        home = temp.Path("home");
        fs::create_directories(home);
        const char* old = getenv("HOME");
        keptHome = old ? old : "";
        hadHome = old != nullptr;
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        if (hadHome)
            setenv("HOME", keptHome.c_str(), 1);
        else
            unsetenv("HOME");
    }
    SaveFolderChoiceEnv Env() {
        SaveFolderChoiceEnv env;
        env.folders = &folders;
        env.gameFolder = temp.Path("game") + "/";
        env.probe = &probe;
        env.userName = "player";
        env.createDialog = [this](const platform::DialogDesc& desc) {
            auto d = std::make_unique<FakeDialog>(desc);
            shown = d.get();
            titles.push_back(desc.buttons.empty() ? "" : desc.buttons.front().text);
            return std::unique_ptr<platform::Dialog>(std::move(d));
        };
        env.messageBox = [this](const char* caption, const char* text, MessageKind) {
            boxes.push_back(std::string(caption) + ": " + text);
            int32_t a = answers.empty() ? kAnswerCancel : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return a;
        };
        env.showError = [this](const char* text) { errors.push_back(text); };
        env.pickFolder = [this](const std::string&) { return picked; };
        return env;
    }

    qlibtest::TempFolder temp;
    QLibSpecialFolder folders;
    configtest::ScriptedProbe probe;
    std::string home, keptHome, picked;
    bool hadHome = false;
    FakeDialog* shown = nullptr;
    std::vector<std::string> titles, boxes, errors;
    std::vector<int32_t> answers;
};

TEST_F(FirstRunTest, StartingAtOnceTakesTheStandardFolder) {
    SaveFolderChoice choice(Env());
    choice.Start();
    ASSERT_TRUE(choice.IsNoticeShown());
    EXPECT_NE(shown->controls[SaveFolderIds::NoticeText].text.find("(\"player\")"), std::string::npos);
    EXPECT_EQ(shown->desc.defaultButton, SaveFolderIds::StartNow);
    EXPECT_EQ(shown->desc.cancelButton, 0);  // Esc does not leave the notice
    shown->Click(SaveFolderIds::StartNow);
    EXPECT_FALSE(choice.Step());
    EXPECT_EQ(choice.Result(), "");
}

TEST_F(FirstRunTest, CustomisingShowsTheStandardFolderAndCancelReturnsToTheNotice) {
    SaveFolderChoice choice(Env());
    choice.Start();
    shown->Click(SaveFolderIds::Customise);
    EXPECT_TRUE(choice.Step());
    ASSERT_TRUE(choice.IsChoiceShown());
    EXPECT_EQ(shown->controls[SaveFolderIds::Standard].check, platform::kChecked);
    EXPECT_EQ(shown->controls[SaveFolderIds::Folder].text, DisplayFolderText(StandardSaveFolder(&folders)));
    EXPECT_NE(StandardSaveFolder(&folders).find("My Games\\Yarrow Soft\\Demo\\"), std::string::npos);
    EXPECT_FALSE(shown->IsEnabled(SaveFolderIds::Browse));
    shown->Click(platform::kDialogCancel);
    EXPECT_TRUE(choice.Step());
    EXPECT_TRUE(choice.IsNoticeShown());
    shown->Click(SaveFolderIds::Customise);
    choice.Step();
    shown->Click(platform::kDialogOk);  // with the standard setting
    EXPECT_FALSE(choice.Step());
    EXPECT_EQ(choice.Result(), "");
}

TEST_F(FirstRunTest, AnOwnFolderIsCheckedCreatedOnRequestAndReturned) {
    SaveFolderChoice choice(Env());
    choice.Start();
    shown->Click(SaveFolderIds::Customise);
    choice.Step();
    shown->Click(SaveFolderIds::Own);
    choice.Step();
    EXPECT_FALSE(shown->controls[SaveFolderIds::Folder].readOnly);
    EXPECT_TRUE(shown->IsEnabled(SaveFolderIds::Browse));
    // An empty field disables the OK button.
    shown->Type(SaveFolderIds::Folder, "");
    choice.Step();
    EXPECT_FALSE(shown->IsEnabled(platform::kDialogOk));

    shown->Type(SaveFolderIds::Folder, "X:");
    shown->Click(platform::kDialogOk);
    EXPECT_TRUE(choice.Step());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "フォルダ指定のエラー: フォルダはフルパスで指定してください。\nX:");

    // A missing folder: "no" leaves the dialog open without another message.
    const std::string wanted = temp.Path("saves/deep/er");
    shown->Type(SaveFolderIds::Folder, wanted);
    shown->Click(platform::kDialogOk);
    answers = {kAnswerNo};
    EXPECT_TRUE(choice.Step());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "フォルダ作成確認: 指定されたフォルダは存在しません。作成しますか？\n " + wanted);
    EXPECT_FALSE(fs::exists(wanted));
    shown->Click(platform::kDialogOk);
    answers = {kAnswerYes};
    EXPECT_FALSE(choice.Step());
    EXPECT_TRUE(fs::is_directory(wanted));
    EXPECT_EQ(choice.Result(), wanted);
    EXPECT_TRUE(fs::is_empty(wanted));
}

TEST_F(FirstRunTest, AFolderThatCannotBeUsedIsRefusedWithItsReason) {
    const std::string file = temp.Path("file");
    std::ofstream(file) << "x";
    picked = file;
    SaveFolderChoice choice(Env());
    choice.Start();
    shown->Click(SaveFolderIds::Customise);
    choice.Step();
    shown->Click(SaveFolderIds::Own);
    shown->Click(SaveFolderIds::Browse);
    choice.Step();
    EXPECT_EQ(shown->controls[SaveFolderIds::Folder].text, file);
    shown->Click(platform::kDialogOk);
    EXPECT_TRUE(choice.Step());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "フォルダ指定エラー: 指定されたフォルダは保存先として使用できません：\n"
              "フォルダではないファイルパスが指定されています。\n" +
                  file);
}

// A refused folder leaves one line naming the refusal and what was typed: in the system
// log once it has a folder, before that on standard error.
TEST_F(FirstRunTest, ARefusalLeavesOneLineInTheSystemLogOrOnStandardError) {
    const std::string caption = "フォルダ指定のエラー", why = "フォルダはフルパスで指定してください。";
    const std::string refusal = caption + ": " + why;  // (as the test's boxes are kept)
    const std::string typed = "saves/mine";
    // The form of every box kept in the log: the caption in brackets, the box's lines joined.
    const std::string line = "[" + caption + "] " + why + " ― " + typed;
    const std::string oldLogs = QLibLogFile::GetFolder();
    for (const bool logExists : {true, false}) {
        SCOPED_TRACE(logExists ? "with a system log" : "before there is one");
        qlibtest::TempFolder logs;
        QLibSystemLog().Close();
        QLibLogFile::SetFolder(logExists ? logs.Root() : std::string());
        boxes.clear();
        SaveFolderChoice choice(Env());
        choice.Start();
        shown->Click(SaveFolderIds::Customise);
        choice.Step();
        shown->Click(SaveFolderIds::Own);
        choice.Step();
        shown->Type(SaveFolderIds::Folder, typed);
        shown->Click(platform::kDialogOk);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(choice.Step());
        const std::string err = testing::internal::GetCapturedStderr();
        QLibSystemLog().Close();
        EXPECT_EQ(boxes, std::vector<std::string>{refusal + "\n" + typed});
        const std::string logged = qlibtest::ReadFile(logs.Path("system.log"));
        EXPECT_EQ(logged, logExists ? platform::Cp932ToUtf8(line) + "\r\n" : std::string());
        EXPECT_EQ(err, logExists ? std::string() : platform::Cp932ToUtf8(line) + "\n");
    }
    QLibLogFile::SetFolder(oldLogs);
}

TEST_F(FirstRunTest, WithoutAStandardFolderCancellingEndsTheStart) {
    unsetenv("HOME");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // no documents folder can be found
    SaveFolderChoiceEnv env = Env();
    SaveFolderChoice choice(env);
    if (IsStandardSaveFolderAvailable(&folders)) GTEST_SKIP() << "a documents folder exists without HOME";
    answers = {kAnswerCancel};
    choice.Start();
    EXPECT_FALSE(choice.Step());
    EXPECT_EQ(choice.Result(), kExitGame);
    EXPECT_EQ(errors, std::vector<std::string>{"セーブデータの保存先設定をキャンセルしました。"});
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

namespace {

class QuietApp : public AppClass {
public:
    QuietApp() { m_jumpList = MakeRef<AvgJumpList>(kAppUserModelId); }
};

class FirstRunStartTest : public gametest::GameWidgetTest {
protected:
    AppClass* NewApp(std::function<std::string()> choice) {
        if (app) app->ReleasePlayer();
        app.Reset(new QuietApp);
        AppInfo info;
        info.maker = "Maker";
        info.product = "Product";
        app->SetAppInfo(&info, nullptr);
        std::ofstream(folder.Path("config.cfg")) << "[config]\nsavedest=\n";
        EXPECT_EQ(app->LoadScreenSettings(folder.Path("config.cfg").c_str()), QLIB_S_OK);
        EXPECT_TRUE(qlibtest::WriteArchiveFile(folder.Path("game/data.qac"), {{"title.txt", "game"}}));
        app->SetGameFolder(folder.Path("game"));
        app->SetSaveFolderChoice(std::move(choice));
        return app.Get();
    }
    void TearDown() override {
        if (app) app->ReleasePlayer();
        app = nullptr;
        GameWidgetTest::TearDown();
    }
    platform::MessageBoxCapture boxes;
    qlibtest::TempFolder folder;
    ref_ptr<AppClass> app;
};

TEST_F(FirstRunStartTest, TheChosenFolderIsStoredAndGivingUpEndsTheStart) {
    const std::string chosen = folder.Path("mine");
    fs::create_directories(chosen);
    AppClass* a = NewApp([&] { return chosen; });
    a->InitGame();
    EXPECT_EQ(a->GetSpecialFolder()->GetMode(), 3);
    EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest"), chosen);
    EXPECT_TRUE(fs::is_directory(chosen + "/AUTOSAVE"));

    a = NewApp([] { return std::string(kExitGame); });
    EXPECT_EQ(a->InitGame(), QLIB_E_FAIL);
    EXPECT_EQ(a->GetConfig().ReadProfileKey("config/savedest"), "");
}

// The first start's choice meets a failing disk when it goes into config.cfg. Once the
// file has its name it is written: a folder sync that fails after the rename shows no
// box, leaves one line in system.log with the cause, and the next start asks nothing. A
// step before the rename that fails (a write cut part way, the rename) leaves config.cfg
// as it was and no temporary file, and the player is told why, that this run saves into
// the folder chosen and that the next start asks again.
TEST_F(FirstRunStartTest, AChoiceTheSettingsCannotTakeIsToldWithTheCause) {
    using platform::WriteStep;
    const struct {
        const char* what;
        WriteStep step;
        int error;
        const char* cause;
        bool written;
    } cases[] = {
        {"only the folder sync fails", WriteStep::kFolderSync, EIO,
         "ファイルの名前の変更をディスクに書き出せませんでした。ディスクの読み書きでエラーが起きました。", true},
        {"EIO part way through the write", WriteStep::kReplaceWrite, EIO,
         "ファイルに書き込めませんでした。ディスクの読み書きでエラーが起きました。", false},
        {"a rename the disk fails", WriteStep::kRename, EIO,
         "書き終えたファイルを本来の名前に変えられませんでした。ディスクの読み書きでエラーが起きました。", false},
    };
    const std::string chosen = folder.Path("mine");
    fs::create_directories(chosen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qlibtest::SystemLogCapture log;
        std::optional<qlibtest::WriteFault> fault;
        AppClass* a = NewApp([&] {
            fault.emplace(c.step, c.error);
            return chosen;
        });
        const std::string before = qlibtest::ReadFile(folder.Path("config.cfg"));
        boxes.Clear();
        a->InitGame();
        fault.reset();
        // The folder chosen is the run's, whatever the settings took.
        EXPECT_EQ(a->GetSpecialFolder()->GetMode(), 3);
        EXPECT_TRUE(fs::is_directory(chosen + "/AUTOSAVE"));
        std::vector<std::string> told;
        for (const auto& box : boxes.Boxes())
            if (box.text.find("設定ファイル") != std::string::npos) told.push_back(box.text);
        const std::string logged = log.Text();
        for (const auto& e : fs::directory_iterator(folder.Root()))
            EXPECT_EQ(e.path().filename().string().find("config.cfg."), std::string::npos) << e.path();
        // What the next start reads.
        ConfigInfo next(folder.Path("config.cfg").c_str());
        if (c.written) {
            EXPECT_TRUE(told.empty()) << platform::Cp932ToUtf8(told[0]);
            EXPECT_EQ(next.ReadProfileKey("config/savedest"), chosen);
            EXPECT_NE(logged.find(platform::Cp932ToUtf8("保存しましたが、急に電源が切れても残ることを")),
                      std::string::npos)
                << logged;
            EXPECT_NE(logged.find(platform::Cp932ToUtf8(c.cause)), std::string::npos) << logged;
            EXPECT_NE(logged.find(folder.Path("config.cfg")), std::string::npos) << logged;
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(std::string("セーブデータの保存先を設定ファイルに保存できませんでした。") + c.cause),
                      std::string::npos)
                << platform::Cp932ToUtf8(told[0]);
            EXPECT_NE(told[0].find("次の起動でも保存先を尋ねます"), std::string::npos)
                << platform::Cp932ToUtf8(told[0]);
            EXPECT_NE(told[0].find("\t" + chosen + "\n"), std::string::npos) << platform::Cp932ToUtf8(told[0]);
            EXPECT_NE(told[0].find("\n" + folder.Path("config.cfg")), std::string::npos)
                << platform::Cp932ToUtf8(told[0]);
            EXPECT_EQ(qlibtest::ReadFile(folder.Path("config.cfg")), before);
            EXPECT_EQ(next.ReadProfileKey("config/savedest"), "");
        }
    }
}

}  // namespace
