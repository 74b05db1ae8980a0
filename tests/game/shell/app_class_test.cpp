// The game application's frame step: the command lines a later start hands over are
// polled every > 200 ms of frame-clock time, one per poll, and become title commands or
// scenario requests ("showactive" raises the window even before there is a player);
// loads only for files inside the save folders. Terminate empties the thumbnail cache;
// messages reach an open modeless dialog by its id.
#include "game/shell/app_class.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "../../shell/fakes.h"
#include "../widget_harness.h"
#include "common/another_user.h"
#include "common/temp_folder.h"
#include "game/common_msg_box.h"
#include "game/history_thumbnail_cache.h"
#include "game/program_entry.h"
#include "game/save_files.h"
#include "game/shell/app_flow_host.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "shell/window.h"
#include "tools/find_job.h"

namespace {

using gametest::GameWidgetTest;

class RecordingWindow : public FakeNativeWindow {
public:
    void SetTopMost(bool t) override {
        topMostCalls.push_back(t);
        FakeNativeWindow::SetTopMost(t);
    }
    std::vector<bool> topMostCalls;
};

class TestPlayer : public AvgScenario {
public:
    void PostRequest(const char* name, const char* param) override {
        posted.push_back({name ? name : "", param ? param : "(null)"});
        AvgScenario::PostRequest(name, param);
    }
    std::vector<std::pair<std::string, std::string>> posted;
};

class TestApp : public AppClass {
public:
    explicit TestApp(std::deque<std::string>* queue) {
        m_jumpList = MakeRef<AvgJumpList>(kAppUserModelId);
        m_jumpList->SetCommandReader([queue](std::string* text) {
            if (queue->empty()) return false;
            *text = queue->front();
            queue->pop_front();
            return true;
        });
    }
    void UsePlayer(AvgScenario* player) { m_player = ref_ptr<AvgScenario>(player); }
    void UseWindow(std::unique_ptr<platform::NativeWindow> native) {
        ref_ptr<QLibWindow> window(new QLibWindow);
        window->AdoptNative(std::move(native));
        m_window = window;
    }
    void UseSaveRoot(const std::string& root) {
        AppInfo info;
        SetAppInfo(&info, nullptr);
        m_specialFolder->SetMode(3, root.c_str());
    }
};

class AppClassTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        app.Reset(new TestApp(&queue));
        root = folder.Root() + "/save";
        app->UseSaveRoot(root);
        ASSERT_EQ(player->Open(system.Get(), false), QLIB_S_OK);
        player->EnableRequests(true);
        app->GetServices().showMessage = [this](const char* text) { boxes.push_back(text); };
        app->GetServices().userFolder = [this] { return root + "/"; };
    }
    void TearDown() override {
        player->Close();
        app = nullptr;
        GameWidgetTest::TearDown();
    }
    // A frame of the given length on the frame clock, then the application's step.
    void Step(uint32_t ms) {
        Frame(ms);
        app->DoFrame();
    }
    void SetTitle(bool onTitle) { system->CreateLong("titlescreen/exec")->Set(onTitle ? 1 : 0); }
    std::string TitleCommand() { return GetCDBString(system.Get(), "titlescreen/commandname")->Get(); }
    std::string TitleParam() { return GetCDBString(system.Get(), "titlescreen/commandparam")->Get(); }

    qlibtest::TempFolder folder;
    std::string root;
    std::deque<std::string> queue;
    ref_ptr<TestApp> app;
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<TestPlayer> player = MakeRef<TestPlayer>();
    std::vector<std::string> boxes;  // the message boxes shown in the window
};

TEST_F(AppClassTest, TwoMessagesTakeTwoPollsMoreThan200msApart) {
    app->UsePlayer(player.Get());
    SetTitle(false);
    queue = {"start_newgame", "load_abortdata"};
    app->DoFrame();  // the poll clock starts here
    Step(200);       // 200 ms is not yet more than 200
    EXPECT_TRUE(player->posted.empty());
    Step(1);
    ASSERT_EQ(player->posted.size(), 1u);
    EXPECT_EQ(player->posted[0], (std::pair<std::string, std::string>{"return", "newgame"}));
    EXPECT_EQ(queue.size(), 1u);  // one message a poll
    Step(150);
    Step(50);
    EXPECT_EQ(player->posted.size(), 1u);
    Step(1);
    ASSERT_EQ(player->posted.size(), 2u);
    EXPECT_EQ(player->posted[1], (std::pair<std::string, std::string>{"loadabort", "(null)"}));
}

TEST_F(AppClassTest, CommandTableOnTheTitleAndInAGame) {
    app->UsePlayer(player.Get());
    const std::string save = root + "/SAVEDATA01/a.sav";
    // A load is checked on the real path of the file it names: the files are there.
    for (const std::string& file : {save, root + "/QUICKSAVE/qsave01.sav"}) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "save";
    }
    struct Row {
        std::string command;
        std::string request, requestParam;  // empty request: nothing posted
        std::string title, titleParam;      // empty title: no title command
    };
    const Row rows[] = {
        {"start_newgame", "return", "newgame", "newgame", ""},
        {"load_abortdata", "loadabort", "(null)", "continue", ""},
        {"load:n00" + save, "loadfile", "n00" + save, "loadfile", "n00" + save},
        {"load:q 1" + root + "/QUICKSAVE/qsave01.sav", "loadfile", "q 1" + root + "/QUICKSAVE/qsave01.sav", "loadfile",
         "q 1" + root + "/QUICKSAVE/qsave01.sav"},
        {"start_newgame ", "", "", "", ""},  // compared as a whole
        {"Start_NewGame", "", "", "", ""},   // and case-sensitively
        {"showactive2", "", "", "", ""},
        {"load:n00/etc/passwd", "", "", "", ""},                          // outside the save folders
        {"load:n00" + root + "/SAVEDATA01/../../x.sav", "", "", "", ""},  // climbs out of them
        {"load:n00" + root + "/a.sav", "", "", "", ""},                   // the user folder itself is not one
        {"load:n00", "", "", "", ""},                                     // no path at all
    };
    app->DoFrame();  // the poll clock starts here
    for (const bool onTitle : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.command + (onTitle ? " (title)" : " (game)"));
            SetTitle(onTitle);
            system->CreateString("titlescreen/commandname")->Set("");
            system->CreateString("titlescreen/commandparam")->Set("");
            player->posted.clear();
            queue = {row.command};
            Step(201);
            EXPECT_TRUE(queue.empty());  // read, whether acted on or not
            if (onTitle) {
                EXPECT_TRUE(player->posted.empty());
                EXPECT_EQ(TitleCommand(), row.title);
                EXPECT_EQ(TitleParam(), row.titleParam);
            } else {
                EXPECT_EQ(TitleCommand(), "");
                if (row.request.empty()) {
                    EXPECT_TRUE(player->posted.empty());
                } else {
                    ASSERT_EQ(player->posted.size(), 1u);
                    EXPECT_EQ(player->posted[0].first, row.request);
                    EXPECT_EQ(player->posted[0].second, row.requestParam);
                }
            }
        }
    }
}

// A load the game refuses is told in its window, with the file and why, on the title and
// in a game, and in the system log in the player's language: outside the save folders
// (with the save folder of now: the desktop may name a folder the saves have left), a
// file that is not there. Nothing is posted or handed to the title.
TEST_F(AppClassTest, ARefusedLoadIsToldWithItsFileAndWhy) {
    app->UsePlayer(player.Get());
    const std::string old = folder.Root() + "/old/SAVEDATA01/a.sav";
    std::filesystem::create_directories(std::filesystem::path(old).parent_path());
    std::filesystem::create_directories(root + "/SAVEDATA01");
    std::ofstream(old) << "save";
    const std::string shownRoot = game::ShownPath(root + "/");
    struct Row {
        std::string path, told;
    } rows[] = {
        {old, "ロードできません。\n" + std::string(game::kLoadOutsideSaveFolders) + "\n" + game::ShownPath(old) +
                  "\n今のセーブデータのフォルダ：" + shownRoot},
        {root + "/SAVEDATA01/none.sav",
         "ロードできません。\nファイルが見つかりません。\n" + game::ShownPath(root + "/SAVEDATA01/none.sav")},
    };
    app->DoFrame();
    for (const bool onTitle : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(row.path + (onTitle ? " (title)" : " (game)"));
            SetTitle(onTitle);
            system->CreateString("titlescreen/commandname")->Set("");
            boxes.clear();
            gametest::SystemLogCapture log;
            queue = {"load:n00" + row.path};
            Step(201);
            EXPECT_EQ(boxes, std::vector<std::string>{row.told});
            EXPECT_TRUE(player->posted.empty());
            EXPECT_EQ(TitleCommand(), "");
            const std::string logged = platform::Utf8ToCp932(log.Text());
            EXPECT_NE(logged.find("ロードを受け付けませんでした。"), std::string::npos) << logged;
            EXPECT_NE(logged.find(game::ShownPath(row.path)), std::string::npos) << logged;
            EXPECT_EQ(logged.find("command refused"), std::string::npos) << logged;
        }
}

// A save inside a save folder the user may not read is told as such, not as a file
// outside the save folders. Root reads everything: the command runs in a child that
// becomes another user.
TEST_F(AppClassTest, ALoadFromASaveFolderTheUserMayNotReadIsToldAsSuch) {
    app->UsePlayer(player.Get());
    const std::string locked = root + "/SAVEDATA02";
    std::filesystem::create_directories(locked);
    std::ofstream(locked + "/a.sav") << "save";
    std::error_code ec;
    for (auto p = std::filesystem::path(root); !p.empty() && p != p.root_path(); p = p.parent_path())
        std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add, ec);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    app->DoFrame();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(10);
        SetTitle(false);
        queue = {"load:n00" + locked + "/a.sav"};
        Step(201);
        if (!player->posted.empty()) _exit(11);
        if (boxes != std::vector<std::string>{"ロードできません。\nセーブデータのフォルダを読む権限がありません。\n" +
                                              game::ShownPath(locked + "/a.sav")})
            _exit(12);
        // The later start hands it over, for the running game to tell.
        if (!game::MayBeAllowed("load:n00" + locked + "/a.sav")) _exit(13);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ::chmod(locked.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 no other user, 11 posted, 12 not told as a folder the user may not read, 13 not handed over.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A first start's own load (the text the main flow shows before the title) from each kind
// of save folder the user may not read says so, with the file, and the system log keeps
// it; none of them is called a file outside the save folders. Root reads everything: the
// checks run in a child that becomes another user.
TEST_F(AppClassTest, AFirstStartsLoadFromEveryKindOfFolderTheUserMayNotReadIsToldAsSuch) {
    const struct {
        const char* folder;
        const char* name;
        const char* tag;
    } cases[] = {{"QUICKSAVE", "qsave01.sav", "q 1"},
                 {"SAVEDATA01", "save202612161200000.sav", "n00"},
                 {"AUTOSAVE", "auto202612161200000.sav", "a00"}};
    std::error_code ec;
    for (auto p = std::filesystem::path(root); !p.empty() && p != p.root_path(); p = p.parent_path())
        std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add, ec);
    for (const auto& c : cases) {
        std::filesystem::create_directories(root + "/" + c.folder);
        std::ofstream(root + "/" + c.folder + "/" + c.name) << "save";
        ASSERT_EQ(::chmod((root + "/" + c.folder).c_str(), 0), 0);
    }
    AppFlowHost host(app.Get());
    const qlibtest::AnotherUsersFolder logs;
    ASSERT_FALSE(logs.Root().empty()) << "no folder for the other user's log";
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(10);
        for (const auto& c : cases) {
            const std::string path = root + "/" + c.folder + "/" + c.name;
            gametest::SystemLogCapture log(logs.Root());
            const std::string told = host.LoadRefusalText(std::string("load:") + c.tag + path);
            if (told != "ロードできません。\nセーブデータのフォルダを読む権限がありません。\n" + game::ShownPath(path))
                _exit(11);
            const std::string logged = platform::Utf8ToCp932(log.Text());
            if (logged.find("セーブデータのフォルダを読む権限がありません。 " + game::ShownPath(path)) ==
                std::string::npos)
                _exit(12);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    for (const auto& c : cases) ::chmod((root + "/" + c.folder).c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 no other user, 11 not told as a folder the user may not read, 12 not logged.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A first start's refused load is one line of the system log: the host's own words, not
// the error box's text as well, whether the window layer or the headless default shows
// the box.
TEST_F(AppClassTest, AFirstStartsRefusedLoadIsOneLineOfTheLog) {
    const std::string outside = folder.Root() + "/elsewhere.sav";
    std::ofstream(outside) << "save";
    AppFlowHost host(app.Get());
    const platform::MessageBoxSink windowLayer = [](const char* caption, const char* text, void*) {
        platform::EchoMessageBox(caption, text);  // as the window layer hands it on
    };
    for (const platform::MessageBoxSink& sink : {windowLayer, platform::MessageBoxSink()}) {
        SCOPED_TRACE(sink ? "in the window" : "without a window");
        gametest::SystemLogCapture log;
        const std::string told = host.LoadRefusalText("load:n00" + outside);
        ASSERT_FALSE(told.empty());
        platform::MessageBoxSink kept = platform::SetMessageBoxSink(sink);
        host.ReportLoggedError(told.c_str());
        platform::SetMessageBoxSink(std::move(kept));
        const std::string logged = platform::Utf8ToCp932(log.Text());
        const size_t first = logged.find(game::ShownPath(outside));
        ASSERT_NE(first, std::string::npos) << logged;
        EXPECT_EQ(logged.find(game::ShownPath(outside), first + 1), std::string::npos) << logged;
        EXPECT_NE(logged.find("ロードを受け付けませんでした。"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("[エラー]"), std::string::npos) << logged;
    }
}

// A load whose file name the game cannot read (not UTF-8), inside a save folder, is told
// for its name, on a first start as when handed over; outside the save folders it is
// still one outside them.
TEST_F(AppClassTest, ALoadOfANameTheGameCannotReadIsToldForItsName) {
    app->UsePlayer(player.Get());
    std::filesystem::create_directories(root + "/SAVEDATA01");
    const std::string inside = root + "/SAVEDATA01/save\xFF\xFE.sav", outside = folder.Root() + "/save\xFF.sav";
    std::ofstream(inside) << "save";
    std::ofstream(outside) << "save";
    AppFlowHost host(app.Get());
    app->DoFrame();  // the poll clock starts here
    for (const std::string& path : {inside, outside}) {
        const std::string given = "load:n00" + path;
        ASSERT_EQ(game::SystemLoadRefusal(given), game::LoadRefusal::UnusableName);
        const std::string command = game::GameCommandLine(given);
        app->NoteUnusableLoadName(command);
        const std::string why = path == inside ? "ファイル名にゲームで使えない文字があります。"
                                               : std::string(game::kLoadOutsideSaveFolders);
        EXPECT_EQ(host.LoadRefusalText(command).find("ロードできません。\n" + why + "\n"), 0u)
            << platform::Cp932ToUtf8(host.LoadRefusalText(command));
        // Handed over, the same box.
        SetTitle(false);
        boxes.clear();
        queue = {command};
        Step(201);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].find("ロードできません。\n" + why + "\n"), 0u) << platform::Cp932ToUtf8(boxes[0]);
        EXPECT_TRUE(player->posted.empty());
    }
    // A name read whole is not refused for it.
    EXPECT_EQ(game::SystemLoadRefusal("load:n00" + root + "/SAVEDATA01/save.sav"), game::LoadRefusal::None);
    EXPECT_EQ(game::SystemLoadRefusal("start_newgame"), game::LoadRefusal::None);
}

// A flood of refused loads handed over while the game shows the title (a desktop entry
// clicked hundreds of times, starts from a script): the box of the first refusal runs
// frames, and those frames take the next hand-overs. Against one refusal alone: one box
// at a time, the job tree (what every frame walks and draws) no larger, memory near
// where it was, every refusal one line of the system log; once the box is answered,
// nothing is left on the screen. Each frame is a slow one that polls the hand-overs.
TEST_F(AppClassTest, AFloodOfRefusedLoadsShowsOneBoxAtATime) {
    app->UsePlayer(player.Get());
    app->GetServices().showMessage = game::MakeGameServices().showMessage;  // the game's own modal box
    AddPicture("pic/parts/common/cmn_window.png", gametest::CommonWindowPicture().Build());
    std::filesystem::create_directories(root + "/QUICKSAVE");
    SetTitle(true);
    system->CreateString("titlescreen/commandname")->Set("");
    const std::string refused[] = {"load:q 1" + folder.Root() + "/elsewhere/QUICKSAVE/qsave01.sav",
                                   "load:q 1" + root + "/QUICKSAVE/qsave09.sav"};  // outside; not there
    QLibJob* tree = QLibGetRootJob();
    const auto countJobs = [tree] {
        std::vector<QLibJob*> jobs;
        jobtree::FindJobs(tree, &jobs);
        return jobs.size();
    };
    const auto countBoxes = [tree] {
        std::vector<AvgCommonMsgBox*> found;
        jobtree::FindJobs(tree, &found);
        return found.size();
    };
    const auto residentKiB = [] {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
        return -1LL;
    };
    struct Flood {
        size_t mostBoxes = 0, mostJobs = 0, logged = 0, dropped = 0;
        long long grownKiB = 0;
    };
    const auto flood = [&](int count) {
        Flood f;
        for (int i = 0; i < count; ++i) queue.push_back(refused[i % 2]);
        gametest::SystemLogCapture log;
        const long long residentBefore = residentKiB();
        long long mostResident = residentBefore;
        int frame = 0;
        // Every frame takes the hand-over due (the box's own frames included); once all
        // are read, a key answers the box.
        onFrame = [&] {
            const size_t shown = countBoxes();
            f.mostBoxes = std::max(f.mostBoxes, shown);
            f.mostJobs = std::max(f.mostJobs, countJobs());
            if (++frame % 20 == 0) mostResident = std::max(mostResident, residentKiB());
            // Boxes piling up make every frame slower: the rest of the flood is dropped
            // then, and the failures tell how far it went.
            if (shown > 20 && !queue.empty()) {
                f.dropped = queue.size();
                queue.clear();
            }
            if (queue.empty() && shown > 0) Press(0x20);
            app->DoFrame();
        };
        while (!queue.empty() || countBoxes() > 0) Frame(201);
        Frames(2, 201);
        onFrame = nullptr;
        f.grownKiB = mostResident - residentBefore;
        const std::string logged = platform::Utf8ToCp932(log.Text());
        for (size_t at = logged.find("ロードを受け付けませんでした。"); at != std::string::npos;
             at = logged.find("ロードを受け付けませんでした。", at + 1))
            ++f.logged;
        return f;
    };
    GameWidgetTest::app->step = [this] { Frame(201); };  // the modal box's frames
    frameLimit = 5000;
    app->DoFrame();  // the poll clock starts here
    const size_t jobsBefore = countJobs();
    ASSERT_GT(residentKiB(), 0) << "no VmRSS in /proc/self/status";
    const Flood one = flood(1);
    ASSERT_EQ(one.mostBoxes, 1u);
    ASSERT_GT(one.mostJobs, jobsBefore);
    EXPECT_EQ(one.logged, 1u);
    const size_t jobsAfterOne = countJobs();
    const Flood many = flood(500);
    EXPECT_EQ(many.mostBoxes, 1u) << "refusal boxes up at once";
    EXPECT_LE(many.mostJobs, one.mostJobs)
        << "jobs alive: " << jobsBefore << " before, " << one.mostJobs << " with one refusal";
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps what is freed in a quarantine of its own, so there the
    // boxes and jobs alive above are the measure.)
    EXPECT_LT(many.grownKiB, 16 * 1024) << "resident memory grew by " << many.grownKiB << " KiB";
#endif
    RecordProperty("resident_growth_kib", std::to_string(many.grownKiB));
    EXPECT_EQ(many.logged, 500 - many.dropped);
    EXPECT_EQ(countJobs(), jobsAfterOne);
    EXPECT_EQ(countBoxes(), 0u);
    EXPECT_TRUE(player->posted.empty());
    EXPECT_EQ(TitleCommand(), "");
}

// The desktop's resume action is there also when no game was interrupted: in a game the
// player is told so in a notice (the request still goes to the game, which finds nothing).
TEST_F(AppClassTest, AResumeWithNothingToResumeSaysSoInAGame) {
    AvgPopupMng* popups = StartPopups();
    app->UsePlayer(player.Get());
    app->DoFrame();
    for (const bool onTitle : {true, false}) {
        SCOPED_TRACE(onTitle ? "title" : "game");
        SetTitle(onTitle);
        queue = {"load_abortdata"};
        Step(201);
        // On the title the main flow says it (a message box before the title comes back).
        EXPECT_EQ(popups->GetQueue().size(), onTitle ? 0u : 1u);
    }
    ASSERT_EQ(player->posted.size(), 1u);
    EXPECT_EQ(player->posted[0].first, "loadabort");
}

TEST_F(AppClassTest, ShowActiveRaisesTheWindowBeforeThereIsAPlayer) {
    auto native = std::make_unique<RecordingWindow>();
    RecordingWindow* window = native.get();
    window->minimized = true;
    app->UseWindow(std::move(native));
    queue = {"start_newgame", "showactive"};
    app->DoFrame();
    Step(201);  // without a player the command is read and dropped
    EXPECT_TRUE(window->topMostCalls.empty());
    EXPECT_EQ(window->raised, 0);
    EXPECT_EQ(queue.size(), 1u);
    Step(201);
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(window->minimized);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->topMostCalls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(window->topMost);
    EXPECT_EQ(window->raised, 1);
}

TEST_F(AppClassTest, TerminateEmptiesTheThumbnailCache) {
    HistoryThumbnailCache& cache = GetHistoryThumbnailCache();
    app->Terminate();  // never used: still empty
    EXPECT_EQ(cache.Size(), 0u);
    for (int i = 0; i < 40; ++i) cache.Set("page" + std::to_string(i), CreateBg(2, 2, false, false).Get());
    ref_ptr<IQBg> kept = CreateBg(2, 2, false, false);
    cache.Set("kept", kept.Get());
    EXPECT_EQ(cache.Find("kept").Get(), kept.Get());
    EXPECT_EQ(cache.Find("page7")->GetSizePtr()->cx, 2);
    cache.Set("page7", nullptr);
    EXPECT_EQ(cache.Find("page7").Get(), nullptr);
    EXPECT_EQ(cache.Size(), 40u);
    app->Terminate();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.Find("kept").Get(), nullptr);
    // The cache holds no reference to the picture any more.
    kept->AddRef();
    EXPECT_EQ(kept->Release(), 1u);
}

TEST_F(AppClassTest, MessagesGoToTheOpenDialogByItsId) {
    app->UsePlayer(player.Get());
    std::vector<uint32_t> taken;
    const int32_t id = app->AddDialogRoute([&](const platform::Message& m) {
        taken.push_back(m.id);
        return m.id == WM_KEYDOWN;
    });
    platform::Message key{nullptr, WM_KEYDOWN, 13, 0};
    app->ProcessMessage(key);  // no dialog open
    EXPECT_TRUE(taken.empty());
    system->CreateLong("win_dialog/active")->Set(1);
    system->CreateLong("win_dialog/hwnd")->Set(id);
    app->ProcessMessage(key);
    EXPECT_EQ(taken, (std::vector<uint32_t>{WM_KEYDOWN}));
    system->CreateLong("win_dialog/hwnd")->Set(id + 1000);  // an id nobody has
    app->ProcessMessage(key);
    EXPECT_EQ(taken.size(), 1u);
    app->RemoveDialogRoute(id);
    system->CreateLong("win_dialog/hwnd")->Set(id);
    app->ProcessMessage(key);
    EXPECT_EQ(taken.size(), 1u);
}

}  // namespace
