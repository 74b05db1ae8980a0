// The player's entry function: options, the hand-over to a running game, the settings
// file (an unreadable one ends the program after the error box; a template that could
// not be copied is read but never written back; a user copy is written back after the
// run). The runs that start the application quit from the started hook.
#include "game/shell/player_main.h"
#include "common/read_file.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "common/archive_file.h"
#include "common/temp_folder.h"
#include "common/write_fault.h"
#include "core/app_base.h"
#include "core/diagnostics.h"
#include "game/jump_list_freedesktop.h"
#include "game/program_entry.h"
#include "game/shell/app_class.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_fakes.h"
#include "game/shell/menubar.h"
#include "platform/glyphs.h"
#include "platform/imgui/ui_context.h"
#include "platform/message_box.h"
#include "platform/profile_file.h"
#include "platform/termination_watch.h"
#include "platform/text_encoding.h"
#include "platform/window.h"
#include "sprite/root_job.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"
#include "storage/seal_stream.h"
#include "storage/stream.h"

namespace {

namespace fs = std::filesystem;

using qlibtest::ReadFile;

// A stored entry of some size, so that a cut archive still holds its index.
const std::vector<std::pair<std::string, std::string>> kArchiveFiles = {{"title.txt", "game"},
                                                                        {"logo.bin", std::string(3000, 'L')}};

const std::string kTemplate = "[setting]\r\nscreen=window\r\n[game]\r\nscreen=320,240\r\n";

// The user's configuration folder while it lives.
class ConfigHome {
public:
    explicit ConfigHome(const std::string& path) {
        const char* old = getenv("XDG_CONFIG_HOME");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ConfigHome() {
        if (m_had)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    bool m_had = false;
    std::string m_old;
};

// An environment variable set (value) or unset (null) while it lives.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvSetting() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// Ends a forked child with code, without the parent's exit handlers: the threads its
// run left (the glyph warm-up, the menu font's atlas build) are joined first, so that the
// child leaves none behind.
[[noreturn]] void EndChild(int code) {
    platform::EndGlyphWarmUp();
    platform::EndUiGlyphBuild();
    _exit(code);
}

class PlayerMain : public ::testing::Test {
protected:
    void SetUp() override {
        // Each box is noted with the folder the system log had when it came.
        captured = platform::SetMessageBoxSink([this](const char* caption, const char* text, void* owner) {
            logFolders.push_back(QLibLogFile::GetFolder());
            captured(caption, text, owner);
        });
        ASSERT_TRUE(qlibtest::WriteArchiveFile(folder.Path("game/data.qac"), kArchiveFiles));
        std::ofstream(folder.Path("game/config.org"), std::ios::binary) << kTemplate;
        hooks.gameFolder = folder.Path("game");
        hooks.settingsFolder = folder.Path("settings");
        hooks.saveFolder = folder.Path("save");
        hooks.instanceFolder = folder.Path("run");
        hooks.dataFolder = folder.Path("data");
        hooks.onStarted = [this](AppClass* app) {
            ++started;
            width = app->GetAppInfo().width;
            height = app->GetAppInfo().height;
            fullScreen = app->GetScreenSettings().fullScreen;
            auto* desktop = dynamic_cast<FreedesktopJumpListBackend*>(app->GetJumpList()->GetBackend());
            recentList = desktop ? desktop->GetPath() : "(no desktop list)";
            app->RequestQuit(0);
        };
    }
    // Changes the bytes of the main archive.
    void ChangeArchive(const std::function<void(std::string&)>& change) {
        std::string bytes = ReadFile(folder.Path("game/data.qac"));
        change(bytes);
        std::ofstream(folder.Path("game/data.qac"), std::ios::binary | std::ios::trunc) << bytes;
    }
    int Run(std::vector<const char*> args) {
        args.insert(args.begin(), "player");
        return RunPlayer(int(args.size()), args.data(), hooks);
    }
    // The boxes shown, but those about the pictures this small game lacks (its archive
    // holds one text file: the opening's logo cannot open).
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> out;
        for (const auto& b : boxes.Boxes())
            if (b.text.find("ファイルがオープンできません") == std::string::npos)
                out.push_back(b.caption + ": " + b.text);
        return out;
    }

    // The names in the game folder, sorted.
    std::vector<std::string> GameFolderNames() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.Path("game"))) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs body in a child process and waits for it: the child's wait status (-1 when it
    // could not be run). A child stuck for good dies of SIGALRM: the test fails, it does
    // not hang.
    static int RunInChild(const std::function<int()>& body) {
        std::fflush(nullptr);
        // The glyph builds an earlier run of this process left going are joined here: a
        // child that joined one would wait on a thread it does not have.
        platform::EndGlyphWarmUp();
        platform::EndUiGlyphBuild();
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            ::alarm(120);
            std::_Exit(body());
        }
        int status = 0;
        return waitpid(child, &status, 0) == child ? status : -1;
    }

    // Runs with no settings folder and no log folder of the test's own.
    int RunWithoutLogFolder() {
        const std::string oldLogFolder = QLibLogFile::GetFolder();
        QLibLogFile::SetFolder("");
        const int code = Run({});
        QLibLogFile::SetFolder(oldLogFolder);
        return code;
    }

    void TearDown() override { platform::SetMessageBoxSink(std::move(captured)); }

    qlibtest::TempFolder folder;
    platform::MessageBoxCapture boxes;
    platform::MessageBoxSink captured;
    std::vector<std::string> logFolders;
    PlayerHooks hooks;
    int started = 0;
    int32_t width = 0, height = 0;
    int fullScreen = -1;
    std::string recentList;
};

TEST_F(PlayerMain, RunsAndWritesTheUserCopyBack) {
    const fs::path cwd = fs::current_path();
    EXPECT_EQ(Run({"--window"}), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(width, 320);  // the game's own size from its template
    EXPECT_EQ(height, 240);
    EXPECT_EQ(fullScreen, 0);
    EXPECT_EQ(recentList, folder.Path("data") + "/recently-used.xbel");  // the task list goes to the desktop
    EXPECT_EQ(fs::current_path(), cwd);                                  // the working folder is put back
    const std::string copy = ReadFile(folder.Path("settings/config.cfg"));
    EXPECT_NE(copy.find("pos="), std::string::npos) << copy;  // the window position went back
    EXPECT_EQ(ReadFile(folder.Path("game/config.org")), kTemplate);
}

// --window and --fullscreen hold for one run: the settings file keeps the user's choice.
TEST_F(PlayerMain, ScreenOptionsAreNotWrittenBack) {
    const struct {
        const char* setting;
        const char* option;
        int fullScreen;
    } cases[] = {{"full32", "--window", 0}, {"window", "--fullscreen", 1}, {"full16", "--window", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        fs::create_directories(folder.Path("settings"));
        std::ofstream(folder.Path("settings/config.cfg"), std::ios::binary)
            << "[setting]\r\nscreen=" << c.setting << "\r\n";
        started = 0;
        EXPECT_EQ(Run({c.option}), 0);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(fullScreen, c.fullScreen);
        const std::string copy = ReadFile(folder.Path("settings/config.cfg"));
        EXPECT_NE(copy.find(std::string("screen=") + c.setting), std::string::npos) << copy;
        EXPECT_NE(copy.find("pos="), std::string::npos) << copy;
    }
    for (const std::string& box : BoxTexts()) ADD_FAILURE() << "box: " << platform::Cp932ToUtf8(box);
}

// A main archive that is missing or is no archive: one box naming the file, no game,
// and a failure exit code.
TEST_F(PlayerMain, MissingOrDamagedMainArchiveEndsWithOneBoxAndFailure) {
    const struct {
        const char* what;
        std::function<void()> make;
        const char* text;
    } cases[] = {
        {"missing", [&] { fs::remove_all(folder.Path("game/data.qac")); }, "が見つかりません"},
        {"not an archive", [&] { std::ofstream(folder.Path("game/data.qac"), std::ios::binary) << "garbage"; },
         "が壊れているか、読み込めません"},
        {"a folder",
         [&] {
             fs::remove_all(folder.Path("game/data.qac"));
             fs::create_directories(folder.Path("game/data.qac/x"));
         },
         "が壊れているか、読み込めません"},
        {"a header of another format", [&] { ChangeArchive([](std::string& b) { b[5] ^= 0x01; }); },
         "が壊れているか、読み込めません"},
        // An archive that still opens: its entry table points past the file's end.
        {"cut to 60 %", [&] { ChangeArchive([](std::string& b) { b.resize(b.size() * 6 / 10); }); },
         "が壊れているか、読み込めません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.Path("game/data.qac"));
        ASSERT_TRUE(qlibtest::WriteArchiveFile(folder.Path("game/data.qac"), kArchiveFiles));
        c.make();
        boxes.Clear();
        EXPECT_EQ(Run({}), 1);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("data.qac"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(c.text), std::string::npos) << texts[0];
    }
}

// The start reads the archive's entry table, not its data: changed bytes inside an
// entry the start does not read leave the game starting as usual, without a box.
TEST_F(PlayerMain, ChangedDataInAnEntryDoesNotStopTheStart) {
    for (const size_t fromEnd : {3, 2000}) {
        SCOPED_TRACE(fromEnd);
        ASSERT_TRUE(qlibtest::WriteArchiveFile(folder.Path("game/data.qac"), kArchiveFiles));
        ChangeArchive([&](std::string& b) { b[b.size() - fromEnd] ^= 0x10; });
        boxes.Clear();
        started = 0;
        EXPECT_EQ(Run({}), 0);
        EXPECT_EQ(started, 1);
        for (const std::string& box : BoxTexts()) ADD_FAILURE() << "box: " << platform::Cp932ToUtf8(box);
    }
}

// A settings file in the game folder that cannot be used (a folder there) cannot be set
// aside: the player is told, with its whole path, and the run starts on the game's
// template. Without the template either, the start ends with the box naming the file
// it could not read.
TEST_F(PlayerMain, UnusableSettingsInTheGameFolderAreNamedAndTheRunStartsOnTheTemplate) {
    fs::create_directories(folder.Path("game/config.cfg/x"));  // a folder where the file should be
    hooks.settingsFolder.clear();
    const ConfigHome home(folder.Path("config"));
    EXPECT_EQ(RunWithoutLogFolder(), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(width, 320);  // the template's size
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(kNotRegularFileCause), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
    EXPECT_NE(texts[0].find("設定は保存されません。\n" + fs::canonical(folder.Path("game")).string() + "/config.cfg"),
              std::string::npos)
        << platform::Cp932ToUtf8(texts[0]);
    EXPECT_TRUE(fs::is_directory(folder.Path("game/config.cfg/x")));
    EXPECT_EQ(ReadFile(folder.Path("game/config.org")), kTemplate);

    fs::remove(folder.Path("game/config.org"));
    boxes.Clear();
    started = 0;
    EXPECT_EQ(RunWithoutLogFolder(), 1);
    EXPECT_EQ(started, 0);
    texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "エラー: アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。\n" +
                            fs::canonical(folder.Path("game")).string() + "/config.org");
    EXPECT_TRUE(fs::is_directory(folder.Path("game/config.cfg/x")));
}

// The game's folder is never written: without a user copy the run reads the template,
// the player is told that the settings are not kept, and neither the screen settings
// nor the save destination the first run chooses go into the template.
TEST_F(PlayerMain, TemplateThatCannotBeCopiedIsNotWrittenBack) {
    std::ofstream(folder.Path("blocker"), std::ios::binary) << "a file";
    hooks.settingsFolder = folder.Path("blocker/settings");  // cannot be made
    bool savedestWritten = true;
    auto quit = hooks.onStarted;
    hooks.onStarted = [&](AppClass* app) {
        savedestWritten = app->GetConfig().WriteProfileKey("config/savedest", "<mygame>");
        quit(app);
    };
    EXPECT_EQ(Run({"--fullscreen"}), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(fullScreen, 1);
    EXPECT_FALSE(savedestWritten);
    EXPECT_EQ(ReadFile(folder.Path("game/config.org")), kTemplate);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("設定は保存されません"), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
    EXPECT_NE(texts[0].find(hooks.settingsFolder), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
}

// A first start whose own settings folder cannot be made (a file stands where a folder
// of the path should be) runs on the game's template and tells the player so; the game
// folder, its working folder, gets no settings file and no log.
TEST_F(PlayerMain, AFirstStartWithoutASettingsFolderWritesNothingIntoTheGameFolder) {
    std::ofstream(folder.Path("blocker"), std::ios::binary) << "a file";
    hooks.settingsFolder.clear();  // the user's configuration folder, as the real player has it
    const ConfigHome home(folder.Path("blocker/config"));
    EXPECT_EQ(RunWithoutLogFolder(), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(GameFolderNames(), (std::vector<std::string>{"config.org", "data.qac"}));
    EXPECT_EQ(ReadFile(folder.Path("game/config.org")), kTemplate);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("設定は保存されません"), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
}

// A config.cfg the player keeps in the game folder is read first and written back, and
// the logs go beside it.
TEST_F(PlayerMain, ASettingsFileInTheGameFolderKeepsTheLogsBesideIt) {
    std::ofstream(folder.Path("game/config.cfg"), std::ios::binary) << "[setting]\r\nscreen=window\r\n";
    hooks.settingsFolder.clear();
    const ConfigHome home(folder.Path("config"));
    std::string logFolder = "(not started)";
    auto quit = hooks.onStarted;
    hooks.onStarted = [&](AppClass* app) {
        logFolder = QLibLogFile::GetFolder();
        quit(app);
    };
    const std::string oldLogFolder = QLibLogFile::GetFolder();
    EXPECT_EQ(Run({}), 0);
    QLibLogFile::SetFolder(oldLogFolder);
    EXPECT_EQ(fs::path(logFolder), fs::canonical(folder.Path("game")) / "");
    EXPECT_NE(ReadFile(folder.Path("game/config.cfg")).find("pos="), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.Path("config")));
    EXPECT_TRUE(BoxTexts().empty());
}

// A settings file in the user's folder that cannot be used is not reset silently: the
// player is told, the file is kept beside under another name, and the run starts
// from the template, whose copy is written back as usual.
TEST_F(PlayerMain, UnusableSettingsAreKeptAsideAndTold) {
    const std::string elsewhere = folder.Path("elsewhere/config.cfg");
    const std::string elsewhereText = "[setting]\r\nscreen=full32\r\npos=7,7\r\n";
    fs::create_directories(folder.Path("elsewhere"));
    std::ofstream(elsewhere, std::ios::binary) << elsewhereText;
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"garbage",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string("\x81\0\xfe\0screen", 10); },
         "壊れている"},
        {"text without settings",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << "screen=full32\nno settings here\n"; },
         "設定として読める行がありません"},
        {"far too large",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << "[setting]\r\nscreen=full32\r\n";
             fs::resize_file(p, platform::kProfileFileMax + 1);
         },
         "大きすぎ"},
        // Told in the words a save or the global save that is no regular file is told with.
        {"a named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, kNotRegularFileCause},
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/x"); }, kNotRegularFileCause},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }, kNotRegularFileCause},
        // A link is never read through nor replaced, whatever it leads to.
        {"a link to a settings file", [&](const std::string& p) { fs::create_symlink(elsewhere, p); },
         kNotRegularFileCause},
        {"a link that leads nowhere (its drive not mounted)",
         [&](const std::string& p) { fs::create_symlink(folder.Path("unmounted/config.cfg"), p); },
         kNotRegularFileCause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.Path("settings"));
        fs::create_directories(folder.Path("settings"));
        const std::string path = folder.Path("settings/config.cfg");
        c.make(path);
        const fs::file_status before = fs::symlink_status(path);
        const uintmax_t size = fs::is_regular_file(before) ? fs::file_size(path) : 0;
        boxes.Clear();
        started = 0;
        EXPECT_EQ(Run({}), 0);
        EXPECT_EQ(started, 1);
        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(folder.Path("settings")))
            if (e.path().filename().string().starts_with("config.cfg.") && e.path().extension() == ".damaged")
                kept.push_back(e.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::symlink_status(kept[0]).type(), before.type());
        if (size) {
            EXPECT_EQ(fs::file_size(kept[0]), size);
        }
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.why), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
        EXPECT_NE(texts[0].find("\n" + kept[0].string()), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
        const std::string copy = ReadFile(path);
        EXPECT_NE(copy.find("[game]\r\nscreen=320,240"), std::string::npos) << copy;
        EXPECT_NE(copy.find("pos="), std::string::npos) << copy;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(ReadFile(elsewhere), elsewhereText);
    }
}

// A settings folder the user may not write (chmod 555): the run starts, the player is
// told once, in the game window, that the settings will not be kept and why, and the
// file stays as it was. A folder that becomes unwritable during the run leaves the
// write at its end failing: the player is told then. Root writes everywhere: each run is
// made in a child that becomes another user.
TEST_F(PlayerMain, SettingsThatCannotBeWrittenAreTold) {
    const struct {
        const char* what;
        bool fromTheStart;
        const char* text;  // the one box about the settings
    } cases[] = {{"unwritable from the start", true, "設定ファイルに書き込めないため"},
                 {"unwritable during the run", false, "設定ファイルを保存できませんでした"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(folder.Path("settings"));
        ::chmod(folder.Path("settings").c_str(), 0755);
        std::ofstream(folder.Path("settings/config.cfg"), std::ios::binary | std::ios::trunc) << kTemplate;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(folder.Root()))
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
        ASSERT_EQ(::chown(folder.Root().c_str(), 65534, 65534), 0);
        for (fs::path p = fs::path(folder.Root()).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
        if (c.fromTheStart) {
            ASSERT_EQ(::chmod(folder.Path("settings").c_str(), 0555), 0);
        } else {
            auto quit = hooks.onStarted;
            hooks.onStarted = [this, quit](AppClass* app) {
                ::chmod(folder.Path("settings").c_str(), 0555);
                quit(app);
            };
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                EndChild(10);
            if (Run({}) != 0 || started != 1) EndChild(11);
            int told = 0;
            for (const auto& box : boxes.Boxes()) {
                if (box.text.find("ファイルがオープンできません") != std::string::npos) continue;
                if (box.text.find(c.text) == std::string::npos) EndChild(12);  // another box
                if (box.text.find("\n" + folder.Path("settings/config.cfg")) == std::string::npos) EndChild(13);
                if (c.fromTheStart && (box.owner == nullptr ||  // shown before the window
                                       box.text.find("書き込みが許可されていません") == std::string::npos))
                    EndChild(14);
                // The logs beside the settings cannot be written either: the same box says so.
                if (c.fromTheStart && box.text.find("記録は標準エラー出力に書きます") == std::string::npos)
                    EndChild(16);
                ++told;
            }
            EndChild(told == 1 ? 0 : 15);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ::chmod(folder.Path("settings").c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status));
        // 10 no other user, 11 no run, 12 another box, 13 no path, 14 not in the window
        // or no reason, 15 not told once, 16 the logs not told.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadFile(folder.Path("settings/config.cfg")), kTemplate);
    }
}

// The settings written at the end meet a failing disk. Once the new config.cfg has its
// name it is written: a folder sync that fails after the rename shows no box and leaves
// one line in system.log with the cause. A step before the rename that fails (a write
// cut part way, a sync, the rename) leaves config.cfg as it was and no temporary file,
// and is told once with its cause, in a box and one line in system.log.
TEST_F(PlayerMain, TheEndsSettingsWriteTellsWhatCameOfItWithTheCause) {
    struct Case {
        std::string what;
        platform::WriteStep step;
        int error;
        std::string cause;
        bool written;
    };
    using platform::WriteStep;
    const Case cases[] = {
        {"only the folder sync fails", WriteStep::kFolderSync, EIO,
         "ファイルの名前の変更をディスクに書き出せませんでした。ディスクの読み書きでエラーが起きました。", true},
        {"EIO part way through the write", WriteStep::kReplaceWrite, EIO,
         "ファイルに書き込めませんでした。ディスクの読み書きでエラーが起きました。", false},
        {"a full disk", WriteStep::kReplaceWrite, ENOSPC, "ディスクの空き容量が足りません。", false},
        {"a sync that fails", WriteStep::kReplaceSync, EIO,
         "ファイルの内容をディスクに書き出せませんでした。ディスクの読み書きでエラーが起きました。", false},
        {"no temporary file may be made", WriteStep::kReplaceCreate, EACCES,
         "設定ファイルのフォルダに書き込む権限がありません。", false},
        {"a rename refused", WriteStep::kRename, EBUSY,
         "書き終えたファイルを本来の名前に変えられませんでした。（エラー番号16）", false},
    };
    const std::string config = folder.Path("settings/config.cfg");
    const std::string log = folder.Path("settings/system.log");
    // The boxes go to the system log too, as the player's own sinks send them.
    platform::MessageBoxSink shown = platform::SetMessageBoxSink({});
    platform::SetMessageBoxSink([&shown](const char* caption, const char* text, void* owner) {
        shown(caption, text, owner);
        platform::EchoMessageBox(caption, text);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLibSystemLog().Close();  // the next line opens the new folder's
        fs::remove_all(folder.Path("settings"));
        fs::create_directories(folder.Path("settings"));
        std::ofstream(config, std::ios::binary) << kTemplate;
        std::optional<qlibtest::WriteFault> fault;
        auto quit = hooks.onStarted;
        hooks.onStarted = [&](AppClass* app) {
            fault.emplace(c.step, c.error);
            quit(app);
        };
        boxes.Clear();
        started = 0;
        EXPECT_EQ(Run({}), 0);
        fault.reset();
        hooks.onStarted = quit;
        ASSERT_EQ(started, 1);
        std::vector<std::string> told;
        for (const std::string& text : BoxTexts())
            if (text.find("設定ファイル") != std::string::npos) told.push_back(text);
        const std::string bytes = ReadFile(config);
        std::vector<std::string> logged;
        std::istringstream lines(ReadFile(log));
        for (std::string line; std::getline(lines, line);)
            if (line.find(config) != std::string::npos) logged.push_back(line);
        ASSERT_EQ(logged.size(), 1u) << ReadFile(log);
        EXPECT_NE(logged[0].find(platform::Cp932ToUtf8(c.cause)), std::string::npos) << logged[0];
        if (c.written) {
            EXPECT_TRUE(told.empty()) << platform::Cp932ToUtf8(told[0]);
            EXPECT_NE(bytes.find("pos="), std::string::npos) << bytes;
            EXPECT_NE(logged[0].find(platform::Cp932ToUtf8("保存しましたが、急に電源が切れても残ることを")),
                      std::string::npos)
                << logged[0];
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find("設定ファイルを保存できませんでした。" + c.cause + "\n"), std::string::npos)
                << platform::Cp932ToUtf8(told[0]);
            EXPECT_NE(told[0].find("\n" + config), std::string::npos) << platform::Cp932ToUtf8(told[0]);
            EXPECT_EQ(bytes, kTemplate);
            for (const auto& e : fs::directory_iterator(folder.Path("settings")))
                EXPECT_EQ(e.path().filename().string().find("config.cfg."), std::string::npos) << e.path();
        }
    }
    platform::SetMessageBoxSink(std::move(shown));
}

// A system.log its user may not write, beside settings that can be written: the player
// is told once, in the game window, that the log goes to standard error and why, and
// the lines written during the run reach standard error; the file stays as it was.
TEST_F(PlayerMain, ALogThatCannotBeWrittenIsToldOnceInTheWindow) {
    fs::create_directories(folder.Path("settings"));
    std::ofstream(folder.Path("settings/config.cfg"), std::ios::binary) << kTemplate;
    std::ofstream(folder.Path("settings/system.log"), std::ios::binary) << "old";
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder.Root()))
        ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
    ASSERT_EQ(::chown(folder.Root().c_str(), 65534, 65534), 0);
    for (fs::path p = fs::path(folder.Root()).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
    ASSERT_EQ(::chmod(folder.Path("settings/system.log").c_str(), 0444), 0);
    auto quit = hooks.onStarted;
    hooks.onStarted = [&](AppClass* app) {
        QLibSystemLog().Printf("%s", "a line of this run");
        quit(app);
    };
    char errTemplate[] = "/tmp/qlib_player_err_XXXXXX";
    const int errFd = mkstemp(errTemplate);
    ASSERT_GE(errFd, 0);
    const std::string oldLogFolder = QLibLogFile::GetFolder();
    QLibSystemLog().Close();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(errFd, 2) < 0) EndChild(9);
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            EndChild(10);
        if (Run({}) != 0 || started != 1) EndChild(11);
        int told = 0;
        for (const std::string& box : BoxTexts()) {
            if (box.find("記録は標準エラー出力に書きます") == std::string::npos) EndChild(12);  // another box
            if (box.find("system.log") == std::string::npos ||
                box.find("書き込みが許可されていません") == std::string::npos)
                EndChild(13);
            ++told;
        }
        for (const auto& box : boxes.Boxes())
            if (box.owner == nullptr) EndChild(14);  // shown before the window
        EndChild(told == 1 ? 0 : 15);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(errFd);
    const std::string err = ReadFile(errTemplate);
    fs::remove(errTemplate);
    QLibLogFile::SetFolder(oldLogFolder);
    ASSERT_TRUE(WIFEXITED(status));
    // 9 no standard error, 10 no other user, 11 no run, 12 another box, 13 no name or
    // reason, 14 not in the window, 15 not told once.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("a line of this run"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(folder.Path("settings/system.log")), "old");
}

// The desktop starts the game with a load of a save in a folder of a Japanese name: the
// first start reads its own command line as a later start's hand-over is read, so the
// load the game acts on names that save.
TEST_F(PlayerMain, AFirstStartReadsItsLoadAsAHandedOverOneIsRead) {
    hooks.saveFolder = folder.Path(platform::Cp932ToUtf8("そよね 体験版"));
    const std::string save = hooks.saveFolder + "/AUTOSAVE/auto20261216.sav";
    fs::create_directories(fs::path(save).parent_path());
    std::ofstream(save) << "save";
    const std::string load = "load:a00" + save;
    std::string loadPath;
    hooks.onStarted = [&](AppClass* app) {
        ++started;
        loadPath = QLibHostPath(game::LoadCommandPath(app->GetCommandLine()).c_str());
        app->RequestQuit(0);
    };
    EXPECT_EQ(Run({load.c_str()}), 0);
    ASSERT_EQ(started, 1);
    EXPECT_EQ(loadPath, save);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PlayerMain, SecondStartHandsItsCommandLineOver) {
    platform::InstanceLock lock;
    ASSERT_EQ(game::ClaimInstance(hooks.instanceFolder, "", &lock), game::StartRole::kFirstInstance);
    game::CommandReceiver receiver;
    ASSERT_EQ(receiver.Open(hooks.instanceFolder), platform::ChannelResult::kOk);

    fs::create_directories(folder.Path("save/SAVEDATA01"));
    std::ofstream(folder.Path("save/SAVEDATA01/a b.sav")) << "save";
    const std::string load = "load:n00" + folder.Path("save/SAVEDATA01/a b.sav");
    // The running game takes its commands a turn every few milliseconds, as its frames do.
    std::vector<std::string> taken;
    {
        std::atomic<bool> running{true};
        std::thread frames([&] {
            for (std::string text; running.load(); ::usleep(2000))
                if (receiver.Next(&text)) taken.push_back(text);
        });
        EXPECT_EQ(Run({"--game", "/nowhere", load.c_str()}), 0);
        EXPECT_EQ(Run({"--window"}), 0);
        running.store(false);
        frames.join();
    }
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    // The options stay out of the handed-over text.
    EXPECT_EQ(taken, (std::vector<std::string>{load, "showactive"}));
    EXPECT_FALSE(fs::exists(folder.Path("settings")));

    // A running game that takes nothing (held up before its frames run) has not got the
    // command line: the later start says so, and never runs a second game on the saves.
    for (const char* given : {"", "start_newgame"}) {
        SCOPED_TRACE(given);
        boxes.Clear();
        EXPECT_EQ(Run(*given ? std::vector<const char*>{given} : std::vector<const char*>{}), 1);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("応答がありません"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(given), std::string::npos) << texts[0];
    }
    EXPECT_EQ(started, 0);
}

// A load the running game would refuse (a file outside its save folders, or none) is
// not handed over to be dropped there unseen: the later start says so in a box of its
// own (a start from the desktop has nobody reading its standard error) and fails.
TEST_F(PlayerMain, ARefusedHandOverIsToldToTheLaterStart) {
    platform::InstanceLock lock;
    ASSERT_EQ(game::ClaimInstance(hooks.instanceFolder, "", &lock), game::StartRole::kFirstInstance);
    game::CommandReceiver receiver;
    ASSERT_EQ(receiver.Open(hooks.instanceFolder), platform::ChannelResult::kOk);
    std::ofstream(folder.Path("outside.sav")) << "not a save";
    for (const std::string& load : {"load:n00" + folder.Path("outside.sav"), std::string("load:n00/etc/passwd"),
                                    "load:n00" + folder.Path("save/SAVEDATA01/none.sav")}) {
        SCOPED_TRACE(load);
        boxes.Clear();
        EXPECT_EQ(Run({load.c_str()}), 1);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("エラー: ", 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find("セーブデータのフォルダの外"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(load), std::string::npos) << texts[0];
    }
    std::string text;
    EXPECT_FALSE(receiver.Next(&text)) << "handed over: " << text;
    EXPECT_EQ(started, 0);
}

// A command line the running game never got is not a success: the player is told
// and the start ends with a failure.
TEST_F(PlayerMain, AFailedHandOverIsToldAndFails) {
    platform::InstanceLock lock;
    ASSERT_EQ(game::ClaimInstance(hooks.instanceFolder, "", &lock), game::StartRole::kFirstInstance);
    game::CommandReceiver receiver;
    ASSERT_EQ(receiver.Open(hooks.instanceFolder), platform::ChannelResult::kOk);
    const std::string longCommand = "start_newgame" + std::string(1100, 'a');
    EXPECT_EQ(Run({longCommand.c_str()}), 1);
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("長すぎる"), std::string::npos) << texts[0];
    // Nobody listens any more (the game holds the lock but its endpoint went).
    receiver.Close();
    boxes.Clear();
    EXPECT_EQ(Run({"start_newgame"}), 1);
    texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("渡せませんでした"), std::string::npos) << texts[0];
    EXPECT_EQ(started, 0);
}

// A lock that cannot be taken (its folder open to others) never lets the game run
// silently without it.
TEST_F(PlayerMain, RunningWithoutTheLockIsTold) {
    fs::create_directories(hooks.instanceFolder);
    fs::permissions(hooks.instanceFolder, fs::perms::all);
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(started, 1);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("ロックを作成できませんでした"), std::string::npos) << texts[0];
}

// What the start has to tell before there is a window (the settings set aside or not
// kept, the lock not taken, an ignored HOME) waits for the window: each is shown once,
// in a box the game window owns, once the system log has its folder beside the
// settings, so that the log keeps it too.
TEST_F(PlayerMain, StartNoticesAreShownOnceInTheWindow) {
    const struct {
        const char* what;
        std::function<void()> make;
        const char* text;
        bool logged;  // the run has a settings folder, and so a system log
    } cases[] = {
        {"settings too large",
         [&] {
             fs::create_directories(folder.Path("settings"));
             std::ofstream(folder.Path("settings/config.cfg"), std::ios::binary) << "[setting]\r\n";
             fs::resize_file(folder.Path("settings/config.cfg"), platform::kProfileFileMax + 1);
         },
         "大きすぎます", true},
        {"settings not kept",
         [&] {
             std::ofstream(folder.Path("blocker"), std::ios::binary) << "a file";
             hooks.settingsFolder = folder.Path("blocker/settings");
         },
         "設定は保存されません", false},
        {"no lock",
         [&] {
             fs::create_directories(hooks.instanceFolder);
             fs::permissions(hooks.instanceFolder, fs::perms::all);
         },
         "ロックを作成できませんでした", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.Path("settings"));
        fs::remove_all(folder.Path("blocker"));
        fs::remove_all(hooks.instanceFolder);
        hooks.settingsFolder = folder.Path("settings");
        c.make();
        boxes.Clear();
        logFolders.clear();
        started = 0;
        EXPECT_EQ(Run({}), 0);
        EXPECT_EQ(started, 1);
        const std::vector<platform::MessageBoxCapture::Box> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), logFolders.size());
        int told = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].text.find(c.text) == std::string::npos) continue;
            ++told;
            EXPECT_NE(shown[i].owner, nullptr) << "shown before the window: " << platform::Cp932ToUtf8(shown[i].text);
            if (c.logged) {
                EXPECT_EQ(fs::path(logFolders[i]), fs::path(hooks.settingsFolder) / "");
            }
        }
        EXPECT_EQ(told, 1);
        for (const std::string& box : BoxTexts())
            if (box.find(c.text) == std::string::npos) ADD_FAILURE() << "box: " << platform::Cp932ToUtf8(box);
    }
}

// The game closed (a signal, the window's close button) while a start notice is up:
// the box ends, the next notice is not shown but kept on standard error, and the run
// ends as after any quit, writing its settings back.
TEST_F(PlayerMain, AQuitWhileAStartNoticeIsUpEndsTheRun) {
    fs::create_directories(hooks.instanceFolder);
    fs::permissions(hooks.instanceFolder, fs::perms::all);  // no lock: one notice
    std::ofstream(folder.Path("blocker"), std::ios::binary) << "a file";
    hooks.settingsFolder = folder.Path("blocker/settings");  // settings not kept: a second
    platform::MessageBoxSink showing;
    showing = platform::SetMessageBoxSink([&](const char* caption, const char* text, void* owner) {
        showing(caption, text, owner);
        IQApp* app = GetCurrentApp();
        ASSERT_NE(app, nullptr);
        app->RequestQuit(0);
        app->DoFrame();  // as the box's frame step does once the quit is there
    });
    testing::internal::CaptureStderr();
    const int code = Run({});
    const std::string err = testing::internal::GetCapturedStderr();
    platform::SetMessageBoxSink(std::move(showing));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(started, 1);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("ロックを作成できませんでした"), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
    EXPECT_NE(err.find(platform::Cp932ToUtf8("設定は保存されません")), std::string::npos) << err;
}

// A HOME that is no absolute path names no folder: the run writes no settings and no
// log into a folder of that name under the game folder, and says why.
TEST_F(PlayerMain, ARelativeHomeIsIgnoredAndTold) {
    hooks.settingsFolder.clear();
    const EnvSetting home("HOME", "rel"), config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RunWithoutLogFolder(), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(GameFolderNames(), (std::vector<std::string>{"config.org", "data.qac"}));
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("設定は保存されません"), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
    EXPECT_NE(texts[0].find("HOME=rel"), std::string::npos) << platform::Cp932ToUtf8(texts[0]);
}

// A start whose settings folder holds system.log as a second name of another file (a
// hard link) leaves that file as it was.
TEST_F(PlayerMain, AHardLinkedSystemLogLeavesTheOtherFileAlone) {
    fs::create_directories(folder.Path("settings"));
    std::ofstream(folder.Path("other.txt"), std::ios::binary) << "the user's file";
    ASSERT_EQ(link(folder.Path("other.txt").c_str(), folder.Path("settings/system.log").c_str()), 0);
    auto quit = hooks.onStarted;
    hooks.onStarted = [&](AppClass* app) {
        QLibSystemLog().Printf("%s", "a line of this run");
        quit(app);
    };
    const std::string oldLogFolder = QLibLogFile::GetFolder();
    QLibSystemLog().Close();
    EXPECT_EQ(Run({}), 0);
    QLibSystemLog().Close();
    QLibLogFile::SetFolder(oldLogFolder);
    EXPECT_EQ(ReadFile(folder.Path("other.txt")), "the user's file");
    EXPECT_NE(ReadFile(folder.Path("settings/system.log")).find("a line of this run"), std::string::npos);
}

// A folder in memory (a tmpfs), removed with its content when it goes: a write and its
// sync there take no longer than on an idle disk, whatever the other programs of the
// machine write meanwhile. Root is empty when no such folder could be made.
class MemoryFolder {
public:
    MemoryFolder() {
        std::string pattern = "/dev/shm/qlib-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        struct statfs info {};
        m_path = pattern;
        if (::statfs(pattern.c_str(), &info) != 0 || info.f_type != TMPFS_MAGIC) m_path.clear();
        if (m_path.empty()) ::rmdir(pattern.c_str());
    }
    ~MemoryFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const std::string& Root() const { return m_path; }

private:
    std::string m_path;
};

// The steps of 10 ms within which the termination watch ends a player whose end is held
// up: a second, and the second a thread-sanitizer build's process sleeps as it exits (the
// sanitizer's atexit_sleep_ms).
#if defined(__SANITIZE_THREAD__)
constexpr int kExitSleepSteps = 100;
#else
constexpr int kExitSleepSteps = 0;
#endif
constexpr int kHeldUpEndSteps = 100 + kExitSleepSteps;
// The steps within which the process is gone when the watch's own write of the global
// save goes to a disk a busy machine holds up: the watch waits for that write until its
// last limit, and the process is gone two seconds after the request at the latest.
constexpr int kSlowDiskEndSteps = 200 + kExitSleepSteps;
static_assert(kTerminationGoneMs / 10 < 200, "the last limit lies within two seconds of the request");

// Holds the main thread up, as a long read or decode would, once the game has played
// some frames: it marks the global tree, lets the frames keep their copy of it (and,
// with savedFirst, writes the global save, so that the file holds what the copy holds),
// asks the process to end with the signal, then works on in steps it counts, far longer
// than any desktop waits for a program to end.
class HeldUpFrame : public QLibJob {
public:
    static constexpr int kStepMs = 10;
    static constexpr int kSteps = 1500;  // 15 s at the least

    HeldUpFrame(AppClass* app, int signal, std::atomic<int>* steps, bool savedFirst)
        : m_app(app), m_signal(signal), m_steps(steps), m_savedFirst(savedFirst) {}

    void Update() override {
        QLibJob::Update();
        AvgScenario* player = m_app->GetPlayer();
        if (!player || !player->GetGlobalCDB()) return;
        if (m_frames++ == 0) WriteCDBLong(player->GetGlobalCDB(), "check/heldup", 4242);
        if (m_frames < 2 * kGlobalCopyFrames) return;
        if (m_savedFirst && player->SaveGlobalData() != QLIB_S_OK) std::_Exit(22);
        // The player's end leaves by _exit with the threads it has, the glyph workers its
        // start ran among them: none may be left unjoined (the thread sanitizer counts such
        // a thread as a leak).
        ::raise(m_signal);
        for (int i = 0; i < kSteps; ++i) {
            m_steps->store(i + 1);
            ::usleep(kStepMs * 1000);
        }
        std::_Exit(20);  // the work ended before the player did
    }

private:
    AppClass* m_app;
    int m_signal;
    std::atomic<int>* m_steps;
    bool m_savedFirst;
    int m_frames = 0;
};

// Runs a call once, in the first frame that has a player.
class OnceInAFrame : public QLibJob {
public:
    OnceInAFrame(AppClass* app, std::function<void()>* call) : m_app(app), m_call(call) {}
    void Update() override {
        QLibJob::Update();
        if (m_done || !m_app->GetPlayer()) return;
        m_done = true;
        (*m_call)();
    }

private:
    AppClass* m_app;
    std::function<void()>* m_call;
    bool m_done = false;
};

// The terminal closing (SIGHUP) ends the game as a termination request (SIGTERM) does:
// the run ends normally and writes what it keeps at its end. The signal comes in a frame,
// as a request does while the game runs (one during the start's loading, on a busy
// machine, may outlast the grace and is ended by the watch, settings unwritten).
TEST_F(PlayerMain, AHangUpEndsTheRunAsATerminationDoes) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove_all(folder.Path("settings"));
        std::function<void()> request = [signal] { ::raise(signal); };
        ref_ptr<QLibJob> job;
        hooks.onStarted = [&](AppClass* app) {
            ++started;
            job.Reset(new OnceInAFrame(app, &request));
            QLibGetRootJob()->AddChild(job.Get(), 20000);
        };
        started = 0;
        EXPECT_EQ(Run({}), 0);
        EXPECT_EQ(started, 1);
        const std::string copy = ReadFile(folder.Path("settings/config.cfg"));
        EXPECT_NE(copy.find("pos="), std::string::npos) << copy;  // written back at the end
        EXPECT_TRUE(fs::exists(folder.Path("save/gsave.dat")));
    }
}

// The files a termination's end writes, in the order they land (renamed into place or
// written where they are), as the file system tells of them from the moment Watch is
// called.
class LandedFiles {
public:
    ~LandedFiles() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Watch(const std::vector<std::string>& folders) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        bool ok = m_fd >= 0;
        for (const std::string& f : folders)
            ok = ok && inotify_add_watch(m_fd, f.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) >= 0;
        return ok;
    }
    // The names that landed since Watch, oldest first (temporary files left out).
    std::vector<std::string> Landed() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = e->len ? e->name : "";
                if (name == "gsave.dat" || name == "config.cfg") names.push_back(name);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

// After a termination request the global save is written first, once, with what the
// game held at the request, and the settings after it (a busy disk or a slow window
// system may cut the end short: what matters most lands first).
TEST_F(PlayerMain, AfterATerminationTheGlobalSaveIsWrittenOnceAndBeforeTheSettings) {
    LandedFiles files;
    std::function<void()> request = [&] {
        AvgScenario* player = dynamic_cast<AppClass*>(GetCurrentApp())->GetPlayer();
        WriteCDBLong(player->GetGlobalCDB(), "check/ending", 77);
        ASSERT_TRUE(files.Watch({folder.Path("save"), folder.Path("settings")}));
        ::raise(SIGTERM);
    };
    ref_ptr<QLibJob> job;
    hooks.onStarted = [&](AppClass* app) {
        ++started;
        job.Reset(new OnceInAFrame(app, &request));
        QLibGetRootJob()->AddChild(job.Get(), 20000);
    };
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(files.Landed(), (std::vector<std::string>{"gsave.dat", "config.cfg"}));
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    ASSERT_TRUE(sealed->Load(folder.Path("save/gsave.dat").c_str(), true));
    ref_ptr<QLibCDBNode> tree = MakeRef<QLibCDBNode>();
    ASSERT_NE(tree->Load(sealed.Get()), 0u);
    EXPECT_EQ(ReadCDBLong(tree.Get(), "check/ending"), 77);
}

// A termination request while the main thread is held up (a long read or decode) ends
// the player within a second, with the global save written from the copy the frames
// keep, or left as it is when it holds that copy already: the end does not wait for the
// work to finish, nor for a write of the main thread's that does not come. The child
// counts the steps of its work; the end must come within 100 of them (the grace is 50
// steps of 10 ms, and a busy machine only makes the steps slower), long before the 1500.
// The save folder is in memory, as fast as an idle disk: what a busy disk adds to the
// watch's write is not what is measured here. A thread-sanitizer build's process sleeps
// a second as it exits (the sanitizer's atexit_sleep_ms), which is added.
TEST_F(PlayerMain, ATerminationEndsThePlayerWhileTheMainThreadIsHeldUp) {
    constexpr int kStepsAllowed = kHeldUpEndSteps;
    MemoryFolder memory;
    ASSERT_FALSE(memory.Root().empty()) << "no memory file system at /dev/shm";
    const std::string save = memory.Root() + "/save";
    hooks.saveFolder = save;
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* steps = new (shared) std::atomic<int>(0);
    ref_ptr<HeldUpFrame> job;
    const struct {
        const char* what;
        bool savedFirst;
    } files[] = {{"no global save yet", false}, {"the global save holding the copy", true}};
    for (const auto& file : files) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(file.what) + ", " + strsignal(signal));
            fs::remove_all(save);
            steps->store(0);
            hooks.onStarted = [&](AppClass* app) {
                job.Reset(new HeldUpFrame(app, signal, steps, file.savedFirst));
                QLibGetRootJob()->AddChild(job.Get(), 20000);
            };
            const int status = RunInChild([&] {
                Run({});
                return 21;  // the run ended without the work
            });
            ASSERT_NE(status, -1);
            ASSERT_TRUE(WIFEXITED(status))
                << "the player died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            // 20: the work ran to its end first; 21: the run ended without the work; 22: the
            // global save could not be written before the request.
            EXPECT_EQ(WEXITSTATUS(status), 128 + (signal == SIGINT ? SIGINT : SIGTERM));
            EXPECT_GT(steps->load(), 0) << "the work never began";
            EXPECT_LT(steps->load(), kStepsAllowed) << "the player ended only after " << steps->load() << " steps";
            // The global save holds what the game had marked before the request.
            ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
            ASSERT_TRUE(sealed->Load((save + "/gsave.dat").c_str(), true)) << "no global save written";
            ref_ptr<QLibCDBNode> tree = MakeRef<QLibCDBNode>();
            ASSERT_NE(tree->Load(sealed.Get()), 0u);
            EXPECT_EQ(ReadCDBLong(tree.Get(), "check/heldup"), 4242);
            // Nothing half-written beside it.
            for (const auto& e : fs::directory_iterator(save))
                EXPECT_TRUE(e.is_directory() || e.path().filename() == "gsave.dat") << e.path();
        }
    }
    ::munmap(shared, sizeof(std::atomic<int>));
}

// A termination request during the start, before the game knows what to write (the
// window is up, the story not begun: a slow disk or a window manager that does not
// answer holds the main thread there), is answered by the start's own watch: it ends the
// process with the status of one the signal ended, while the main thread is still held
// up. Only the watch gives that status; without it the request waits for the main thread.
// The held-up start counts its steps: the end must come within those of a held-up game.
TEST_F(PlayerMain, ATerminationDuringTheStartIsAnsweredByTheStartsWatch) {
    constexpr int kSteps = 1500;  // 15 s at the least
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* steps = new (shared) std::atomic<int>(0);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        steps->store(0);
        hooks.onStarted = [&](AppClass* app) {
            if (app->GetPlayer()) std::_Exit(22);  // the game had begun
            ::raise(signal);
            for (int i = 1; i <= kSteps; ++i) {
                steps->store(i);
                ::usleep(10000);
            }
            std::_Exit(20);  // the hold ended before the process did
        };
        const int status = RunInChild([&] {
            Run({});
            return 21;  // the run ended without the hold
        });
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFEXITED(status)) << "the player died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // 20: the hold ran to its end first; 21: the run ended without it; 22: the game
        // had begun.
        EXPECT_EQ(WEXITSTATUS(status), 128 + (signal == SIGINT ? SIGINT : SIGTERM));
        EXPECT_GT(steps->load(), 0) << "the hold never began";
        EXPECT_LT(steps->load(), kHeldUpEndSteps) << "the player ended only after " << steps->load() << " steps";
    }
    ::munmap(shared, sizeof(std::atomic<int>));
}

// The global save cannot be written while the game runs (a full disk, a save folder the
// user may not write): the player is told in a box, which runs the game's frames as a
// box in the window does and is left unanswered. The frames go on (they keep the copy
// of the global tree for a termination), and a termination request ends the player as
// anywhere else. The box counts its frames: the end must come within a few hundred
// after the request, long before the box gives up; a player stuck for good dies of the
// alarm. Root writes everywhere: the read-only folder's run becomes another user.
TEST_F(PlayerMain, ATerminationEndsThePlayerWhileAFailedGlobalSaveIsTold) {
    constexpr int kFramesAllowed = 400;
    constexpr int kSteps = 1500;
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* frames = new (shared) std::atomic<int>(0);
    const std::string save = folder.Path("save");
    const struct {
        const char* what;
        bool otherUser;
        std::function<bool()> fill;  // makes the global save's write fail
    } cases[] = {
        {"a full disk", false,
         [] {
             rlimit limit{};
             if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
             limit.rlim_cur = 64;  // the temporary file's write fails (EFBIG) as on a full disk
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }},
        {"a read-only folder", true, [&] { return ::chmod(save.c_str(), 0555) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(save);
        fs::create_directories(save);
        if (c.otherUser) {
            std::error_code ec;
            for (const auto& e : fs::recursive_directory_iterator(folder.Root()))
                ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
            ASSERT_EQ(::chown(folder.Root().c_str(), 65534, 65534), 0);
            for (fs::path p = fs::path(folder.Root()).parent_path(); !p.empty() && p != p.root_path();
                 p = p.parent_path())
                fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
        }
        frames->store(0);
        // Once the game runs, a frame's job saves the global data, as the game's flow does.
        std::function<void()> saveInAFrame;
        ref_ptr<OnceInAFrame> job;
        hooks.onStarted = [&](AppClass* app) {
            saveInAFrame = [&, app] {
                if (!c.fill()) std::_Exit(22);
                platform::MessageBoxSink shown;
                shown = platform::SetMessageBoxSink([&](const char* caption, const char* text, void* owner) {
                    shown(caption, text, owner);
                    if (!std::strstr(text, "グローバルセーブデータを保存できませんでした")) return;
                    for (int i = 1; i <= kSteps; ++i) {
                        app->DoFrame();
                        frames->store(i);
                        if (platform::QuitBySignal()) return;  // the box closes unanswered
                        if (i == 2 * kGlobalCopyFrames) ::raise(SIGTERM);
                        ::usleep(10000);
                    }
                    std::_Exit(20);  // the box gave up before the player ended
                });
                app->GetPlayer()->SaveGlobalData();
                const bool requested = platform::QuitBySignal();
                platform::SetMessageBoxSink(std::move(shown));
                if (!requested) std::_Exit(23);  // no box, or it closed without a request
            };
            job.Reset(new OnceInAFrame(app, &saveInAFrame));
            QLibGetRootJob()->AddChild(job.Get(), 20000);
        };
        const int status = RunInChild([&] {
            if (c.otherUser && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) return 10;
            return Run({}) == 0 ? 0 : 21;
        });
        ASSERT_NE(status, -1);
        ::chmod(save.c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status)) << "the player died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                       << " after " << frames->load() << " frames in the box";
        // The request ends the run through its frames (0) or, when those are slow, through the
        // termination watch (143). 10 no other user, 20 the box gave up, 21 the run failed,
        // 22 the write could not be made to fail, 23 no box.
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 128 + SIGTERM) << WEXITSTATUS(status);
        EXPECT_GE(frames->load(), 2 * kGlobalCopyFrames);
        EXPECT_LT(frames->load(), 2 * kGlobalCopyFrames + kFramesAllowed);
        // Nothing half-written in the save folder.
        for (const auto& e : fs::directory_iterator(save))
            EXPECT_TRUE(e.is_directory() || e.path().filename() == "gsave.dat") << e.path();
    }
    ::munmap(shared, sizeof(std::atomic<int>));
}

// What a run of ChangeThenTerminate tells the test, in memory the child shares with it.
struct EndProgress {
    std::atomic<int> steps{0};   // the steps of the held-up end
    std::atomic<int> closed{0};  // the end reached the screens' close (the settings written)
};

// Where the main thread is held up after a termination request, in steps it counts,
// until the termination watch ends the process: nowhere (the end runs its course), at
// the screens' close (a window system slow to let them go; the settings are written by
// then), or right after the request, before the end begins (a long read or decode the
// change came just before: the watch writes the global save from its copy).
enum class HeldUp { kNowhere, kAtTheEnd, kBeforeTheEnd };

// Changes a setting as the player does during play, in the first frame that has a player
// and the menu bar, then asks the process to end with SIGTERM right after, and holds the
// main thread up where holdUp says.
class ChangeThenTerminate : public QLibJob {
public:
    static constexpr int kStepMs = 10;
    static constexpr int kSteps = 1500;  // 15 s at the least

    ChangeThenTerminate(AppClass* app, std::function<void(AppClass*)> change, HeldUp holdUp, EndProgress* progress)
        : m_app(app), m_change(std::move(change)), m_holdUp(holdUp), m_progress(progress) {}

    void Update() override {
        QLibJob::Update();
        if (m_done || !m_app->GetPlayer() || !GetGameMenubar()) return;
        m_done = true;
        m_change(m_app);
        ::raise(SIGTERM);
        if (m_holdUp == HeldUp::kBeforeTheEnd) {
            HoldUp();
            std::_Exit(20);  // the hold ended before the player did
        }
    }
    HRESULT Close() override {
        m_progress->closed.store(1);
        if (m_holdUp == HeldUp::kAtTheEnd && platform::TerminationWatch::Requested()) HoldUp();
        return QLibJob::Close();
    }

private:
    void HoldUp() {
        for (int i = 0; i < kSteps; ++i) {
            m_progress->steps.store(i + 1);
            ::usleep(kStepMs * 1000);
        }
    }

    AppClass* m_app;
    std::function<void(AppClass*)> m_change;
    HeldUp m_holdUp;
    EndProgress* m_progress;
    bool m_done = false;
};

// The settings sheet as the player uses it: opened at page, changed by act, closed with OK.
void ChangeInTheSheet(const char* page, const std::function<void(configtest::FakeDialog*)>& act) {
    configtest::FakeDialog* sheet = nullptr;
    ConfigDialogEnv env = ConfigDialogEnv::FromApp();
    env.createDialog = [&sheet](const platform::DialogDesc& desc) {
        auto d = std::make_unique<configtest::FakeDialog>(desc);
        sheet = d.get();
        return std::unique_ptr<platform::Dialog>(std::move(d));
    };
    AVGConfigDlg dialog(std::move(env));
    if (!dialog.Open(page) || !sheet) std::_Exit(22);
    act(sheet);
    dialog.Step();
    sheet->Click(platform::kDialogOk);
    if (dialog.Step()) std::_Exit(23);  // the sheet did not close
    dialog.Close();
}

// What the global save on disk holds under the configuration's key (a number; "none").
std::string GlobalConfigOnDisk(const std::string& path, const char* key) {
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    if (!sealed->Load(path.c_str(), true)) return "no global save";
    ref_ptr<QLibCDBNode> tree = MakeRef<QLibCDBNode>();
    if (tree->Load(sealed.Get()) == 0) return "unreadable";
    const std::string at = std::string("config/v2.0/") + key;
    if (IQCDBDataString* text = GetCDBString(tree.Get(), at.c_str())) return text->Get();
    IQCDBDataLong* number = GetCDBLong(tree.Get(), at.c_str());
    return number ? std::to_string(number->Get()) : "none";
}

// Every setting the player can change during play, from the menu bar and from the
// settings sheet, is on disk when a termination request comes right after the change:
// whether the end runs its course or is held up (a window system slow to let the
// screens go) until the termination watch ends the process within its limit. The global
// save holds the sheet's settings and the mute; the settings file the screen mode. Those
// of the global save are there too when the main thread is held up right after the
// request, before its end begins, and the watch writes the global save from its copy
// (the settings file then keeps what it held, as the README says).
TEST_F(PlayerMain, EverySettingChangedDuringPlayIsOnDiskAfterATermination) {
    void* shared = ::mmap(nullptr, sizeof(EndProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* progress = new (shared) EndProgress();
    const std::string settings = folder.Path("settings/config.cfg");
    const std::string global = folder.Path("save/gsave.dat");
    const auto screenOnDisk = [&] { return platform::ReadProfileString(settings, "setting", "screen", "none"); };
    const struct {
        const char* what;
        const char* screenAtStart;
        std::function<void(AppClass*)> change;
        std::function<std::string()> onDisk;
        std::string want;
        bool inGlobalSave;
    } cases[] = {
        {"the menu bar's full screen", "window", [](AppClass*) { GetGameMenubar()->OnScreenMode(1, nullptr); },
         screenOnDisk, "full32", false},
        {"the menu bar's window mode", "full32", [](AppClass*) { GetGameMenubar()->OnScreenMode(0, nullptr); },
         screenOnDisk, "window", false},
        // The window moved, as the window layer tells it once the window manager has.
        {"the window moved", "window",
         [](AppClass* app) {
             app->GetWindow()->SetPos(123, 45);
             app->GetWindow()->Dispatch(WM_MOVE, 0, 0);
         },
         [&] { return platform::ReadProfileString(settings, "setting", "pos", "none"); }, "123,45", false},
        {"the menu bar's mute", "window", [](AppClass*) { GetGameMenubar()->OnMute(0, nullptr); },
         [&] { return GlobalConfigOnDisk(global, "sound/mute"); }, "1", true},
        {"the sheet's screen mode", "window",
         [](AppClass*) { ChangeInTheSheet("view", [](configtest::FakeDialog* s) { s->Choose(1100, 1); }); },
         screenOnDisk, "full32", false},
        {"the sheet's master volume", "window",
         [](AppClass*) { ChangeInTheSheet("sound", [](configtest::FakeDialog* s) { s->Slide(1500, -7, true); }); },
         [&] { return GlobalConfigOnDisk(global, "sound/master"); }, "-7", true},
        {"the sheet's text speed", "window",
         [](AppClass*) { ChangeInTheSheet("view", [](configtest::FakeDialog* s) { s->Choose(1102, 0); }); },
         [&] { return GlobalConfigOnDisk(global, "view/text_speed"); }, "high", true},
    };
    const struct {
        HeldUp holdUp;
        const char* what;
    } ends[] = {{HeldUp::kNowhere, "the end as it comes"},
                {HeldUp::kAtTheEnd, "the end held up"},
                {HeldUp::kBeforeTheEnd, "held up before the end"}};
    // A run whose end the termination watch cut before it began (a machine too busy for
    // the watch's limit between the request and the end) cannot have written the settings
    // (the README says so): it is run again, a few times at most.
    constexpr int kAttempts = 5;
    for (const auto& c : cases) {
        for (const auto& end : ends) {
            if (end.holdUp == HeldUp::kBeforeTheEnd && !c.inGlobalSave) continue;
            SCOPED_TRACE(std::string(c.what) + ", " + end.what);
            const bool endBegins = end.holdUp != HeldUp::kBeforeTheEnd;
            int status = -1;
            for (int attempt = 0; attempt < kAttempts; ++attempt) {
                fs::remove_all(folder.Path("save"));
                fs::remove_all(folder.Path("settings"));
                fs::create_directories(folder.Path("settings"));
                std::ofstream(settings, std::ios::binary)
                    << "[setting]\r\nscreen=" << c.screenAtStart << "\r\n[game]\r\nscreen=320,240\r\n";
                progress->steps.store(0);
                progress->closed.store(0);
                ref_ptr<ChangeThenTerminate> job;
                hooks.onStarted = [&](AppClass* app) {
                    job.Reset(new ChangeThenTerminate(app, c.change, end.holdUp, progress));
                    QLibGetRootJob()->AddChild(job.Get(), 20000);
                };
                status = RunInChild([&] { return Run({}) == 0 ? 0 : 21; });
                if (!endBegins || status == -1 || !WIFEXITED(status) || progress->closed.load() != 0) break;
            }
            ASSERT_NE(status, -1);
            ASSERT_TRUE(WIFEXITED(status))
                << "the player died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            if (endBegins) {
                ASSERT_EQ(progress->closed.load(), 1)
                    << "in " << kAttempts << " runs the watch ended the player before its end began";
            }
            // 0: the run's own end; 143: the watch's (an end held up, or one that a busy
            // machine slowed past the end limit). 20 the hold ended first, 21 the run
            // failed, 22 no sheet, 23 the sheet stayed open.
            EXPECT_TRUE(WEXITSTATUS(status) == 128 + SIGTERM ||
                        (end.holdUp == HeldUp::kNowhere && WEXITSTATUS(status) == 0))
                << WEXITSTATUS(status);
            if (end.holdUp != HeldUp::kNowhere) {
                EXPECT_GT(progress->steps.load(), 0) << "the main thread was not held up";
                // The save folder is on the disk, which a busy machine may hold up.
                EXPECT_LT(progress->steps.load(), kSlowDiskEndSteps)
                    << "the watch ended the process only after " << progress->steps.load() << " steps";
            }
            EXPECT_EQ(c.onDisk(), c.want)
                << "exit status " << WEXITSTATUS(status) << " after " << progress->steps.load() << " steps of the hold";
        }
    }
    progress->~EndProgress();
    ::munmap(shared, sizeof(EndProgress));
}

TEST_F(PlayerMain, MalformedCommandLine) {
    EXPECT_EQ(Run({"--game"}), 2);
    hooks.gameFolder.clear();
    EXPECT_EQ(Run({"--game", folder.Path("missing").c_str()}), 2);
    EXPECT_EQ(started, 0);
}

}  // namespace
