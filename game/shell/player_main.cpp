#include "game/shell/player_main.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "core/command_string.h"
#include "core/diagnostics.h"
#include "core/exception.h"
#include "core/interface_mng.h"
#include "core/string_util.h"
#include "game/jump_list_freedesktop.h"
#include "game/program_entry.h"
#include "game/shell/app_class.h"
#include "platform/file_info.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "platform/folders.h"
#include "platform/hang_up.h"
#include "platform/message_box.h"
#include "platform/termination_watch.h"
#include "platform/text_encoding.h"
#include "platform/window.h"
#include "scenario/dev_switches.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/app_settings.h"
#include "stage/stage_startup.h"
#include "storage/host_path.h"
#include "storage/stream.h"

namespace {

constexpr const char* kSettingsUnreadable =
    "アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。";

constexpr const char* kHandOverRefused =
    "起動中のゲームは、セーブデータのフォルダの外にあるファイルや存在しないファイルをロードしません。";

constexpr const char* kHandOverUnanswered =
    "ゲームはすでに起動していますが、応答がありません。\n"
    "起動中のゲームを終了してから、もう一度起動してください。";

// Exit codes: 0 a normal end, 1 a start-up that failed (the player was told why), 2 a
// malformed command line.
constexpr int kExitFailed = 1, kExitUsage = 2;
constexpr int32_t kDefaultWidth = 1600, kDefaultHeight = 1200;

struct PlayerOptions {
    std::string gameFolder;
    int screenMode = -1;            // -1: as the settings say; 0: window; 1: full screen
    std::vector<const char*> rest;  // argv[0] and the game's own arguments
};

bool ParseOptions(int argc, const char* const* argv, PlayerOptions* options) {
    options->rest.push_back(argc > 0 ? argv[0] : "player");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--game") {
            if (i + 1 >= argc) return false;
            options->gameFolder = argv[++i];
        } else if (arg == "--window") {
            options->screenMode = 0;
        } else if (arg == "--fullscreen") {
            options->screenMode = 1;
        } else {
            options->rest.push_back(argv[i]);
        }
    }
    return true;
}

// "width,height" of the key, or false when it does not hold two positive numbers.
bool ReadScreenSize(const ConfigInfo& file, int32_t* width, int32_t* height) {
    const std::string text = file.ReadProfileKey("game/screen");
    int w = 0, h = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    *width = w;
    *height = h;
    return true;
}

// The settings file in a folder the driver chose: "config.cfg" there, made from the
// game's "config.org" when missing; "config.org" itself (not written back) when no
// copy can be made.
void FindConfigFileIn(const std::string& folderUtf8, ConfigFileLocation* location) {
    std::string folder = platform::Utf8ToCp932(folderUtf8);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    location->folder = folder;
    location->path = folder + "config.cfg";
    location->found = 1;
    const std::string native = folderUtf8 + "/config.cfg";
    // Anything at the name (a link that leads nowhere too) is judged by what it is.
    if (platform::GetLinkInfo(native, nullptr)) return;
    platform::CreateFolders(folderUtf8);
    if (platform::PathExists("config.org") && platform::CopyFileNoReplace("config.org", native)) return;
    location->folder.clear();
    location->path = "config.org";
    location->found = 0;
}

void FindSettings(AppClass* app, const PlayerHooks& hooks, ConfigFileLocation* location) {
    if (hooks.settingsFolder.empty())
        app->FindConfigFile(true, location);
    else
        FindConfigFileIn(hooks.settingsFolder, location);
}

// A native path as the player is shown it: from the root (the game folder's own files
// are named relative to it).
std::string WholePath(const std::string& native) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(native, ec);
    return ec ? native : whole.lexically_normal().string();
}

const char* WhyUnusable(ConfigFileState state) {
    switch (state) {
        case ConfigFileState::kTooLarge: return "ファイルが大きすぎます。";
        case ConfigFileState::kDamaged: return "ファイルが壊れている可能性があります。";
        case ConfigFileState::kNotSettings: return "設定として読める行がありません。";
        case ConfigFileState::kNotRegular: return kNotRegularFileCause;
        default: return "読み取りが許可されていないか、読み取りの途中でエラーが起きました。";
    }
}

// What the player is told about the start before there is a window to tell it in (the
// settings file set aside or not kept, the one-instance lock, an ignored HOME): kept
// until the window is up, then each shown once in a box there, which the system log
// keeps too. A start that ends before its window shows them where it ends.
class StartNotices {
public:
    // Returns the notice's place, for AddTo.
    size_t Add(std::string text) {
        m_texts.push_back(std::move(text));
        return m_texts.size() - 1;
    }
    // Adds the text to a notice not shown yet, as a paragraph of its own.
    void AddTo(size_t place, const std::string& text) {
        if (place < m_texts.size())
            m_texts[place] += "\n\n" + text;
        else
            m_texts.push_back(text);
    }
    void Show() {
        while (!m_texts.empty()) {
            const std::string text = std::move(m_texts.front());
            m_texts.erase(m_texts.begin());
            QLibErrorChannel().Printf("%s", text.c_str());
        }
    }
    // The program is ending while the boxes are up (closed, a signal): the rest goes
    // where a box goes that nobody can answer any more, standard error and the system
    // log.
    void Drop() {
        const std::string caption = QLibErrorChannel().GetCaption();
        for (const std::string& text : m_texts) platform::DefaultMessageBoxSink(caption.c_str(), text.c_str(), nullptr);
        m_texts.clear();
    }

private:
    std::vector<std::string> m_texts;  // CP932
};

// A settings file that is there but cannot be used: the player is told and the run
// starts from the game's defaults. In the user's folder the file is kept aside under
// another name and made anew from the template; one that cannot be moved (or lies in
// the game folder) stays as it is, the run reads the game's template and writes no
// settings. True when the player was told that the run keeps no settings.
bool SettleUnusableSettings(AppClass* app, const PlayerHooks& hooks, ConfigFileLocation* location,
                            StartNotices* notices) {
    if (!location->found) return false;
    const ConfigFileState state = CheckConfigFile(location->path);
    if (state == ConfigFileState::kUsable || state == ConfigFileState::kMissing) return false;
    const std::string native = QLibHostPath(location->path.c_str());
    std::string kept;
    if (!location->folder.empty() && platform::KeepAside(native, &kept) && !kept.empty()) {
        notices->Add(
            QLibFormatString("設定ファイルを読み込めませんでした。%s\n"
                             "初期設定で起動します。読み込めなかったファイルは次の名前で残しました。\n%s",
                             WhyUnusable(state), platform::Utf8ToCp932(kept).c_str()));
        FindSettings(app, hooks, location);
        return false;
    }
    notices->Add(
        QLibFormatString("設定ファイルを読み込めませんでした。%s\n"
                         "初期設定で起動します。このファイルを別の名前で残せないため、設定は保存されません。\n%s",
                         WhyUnusable(state), platform::Utf8ToCp932(WholePath(native)).c_str()));
    // The run reads the game's own template (never written), as when no copy could be made.
    location->path = "config.org";
    location->found = 0;
    return true;
}

// Why a settings file cannot be written, by the errno of the failed attempt.
const char* WhyUnwritable(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return "フォルダへの書き込みが許可されていません。";
        case EROFS: return "読み込み専用のファイルシステムです。";
        case ENOSPC:
        case EDQUOT: return "ディスクの空き容量が足りません。";
        default: return "ファイルを書き込めません。";
    }
}

// The settings the run writes back at its end (the window's place, the screen mode):
// a file that cannot be written is told once at the start, with the start notices,
// while there is a window to tell it in. True when it was told.
bool TellUnwritableSettings(const ConfigFileLocation& location, StartNotices* notices, size_t* place) {
    if (!location.found) return false;
    const std::string native = QLibHostPath(location.path.c_str());
    if (platform::CanReplaceFile(native)) return false;
    *place = notices->Add(
        QLibFormatString("設定ファイルに書き込めないため、ウィンドウの位置や画面モードの設定は保存されません。%s\n%s",
                         WhyUnwritable(errno), platform::Utf8ToCp932(native).c_str()));
    return true;
}

// The settings the run keeps, written back at its end: the window's place and the screen
// mode in force, the mode the user had chosen when --window or --fullscreen forced one
// (forced) and it was not changed during the run. A failed write is never silent: the
// system log keeps it when the player was told at the start (unwritableTold); otherwise
// (the file became unwritable during the run) the player is told now, in a box (of its
// own once the game's window is gone), or on standard error where there is no display or
// after a signal.
void WriteSettingsAtTheEnd(AppClass& app, const std::string& path, const ScreenSettings* forced,
                           const std::string& screenSetting, bool unwritableTold) {
    std::string why;
    bool written = QLibSucceeded(app.SaveScreenSettings(&why));
    const ScreenSettings& now = app.GetScreenSettings();
    if (forced && now.fullScreen == forced->fullScreen && now.colorDepth == forced->colorDepth) {
        std::string modeWhy;
        if (!ConfigInfo(path.c_str()).WriteProfileKey(treepath::kSettingScreen, screenSetting.c_str(), &modeWhy)) {
            if (written) why = modeWhy;
            written = false;
        }
    }
    if (written) return;
    const std::string text = QLibFormatString(
        "設定ファイルを保存できませんでした。%s%sウィンドウの位置や画面モードの設定は保存されません。\n%s", why.c_str(),
        why.empty() ? "" : "\n", platform::Utf8ToCp932(QLibHostPath(path.c_str())).c_str());
    if (unwritableTold)
        QLibSystemLog().Printf("%s", text.c_str());
    else
        QLibErrorChannel().Printf("%s", text.c_str());
}

// A log that cannot be written sends its lines to standard error: the player is told so
// once, in the box about the settings in the same folder when there is one (place).
// Only a run that has a folder of its own for the logs checks.
void TellUnwritableLog(const ConfigFileLocation& location, StartNotices* notices, const size_t* place) {
    int logError = 0;
    if ((location.folder.empty() && !location.found) || QLibSystemLog().CanWrite(&logError)) return;
    const std::string text = QLibFormatString(
        "記録ファイル(%s)に書き込めないため、記録は標準エラー出力に書きます。%s\n%s", QLibSystemLog().GetName().c_str(),
        QLibLogFile::WhyLogUnwritable(logError), platform::Utf8ToCp932(QLibSystemLog().GetPath()).c_str());
    if (place)
        notices->AddTo(*place, text);
    else
        notices->Add(text);
}

// The recent saves on the desktop: an entry loads its save through this program,
// started on this game folder.
void UseDesktopRecentSaves(AppClass* app, const PlayerHooks& hooks) {
    std::error_code ec;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string gameFolder = std::filesystem::current_path(ec).string();
    if (program.empty() || gameFolder.empty()) return;
    auto desktop = std::make_unique<FreedesktopJumpListBackend>(
        hooks.dataFolder, std::vector<std::string>{program, "--game", gameFolder});
    desktop->SetResumeSaveLocator([app] { return FirstAbortSavePath(app->GetPlayer()); });
    app->SetJumpListBackend(std::move(desktop));
}

// Watches for a termination request from the moment the window layer takes requests
// (before, a request ends the process as it would): a start held up before its frames
// run (a window manager that does not answer, a slow disk) ends within the limits the
// running game has. The game's own watch takes over once it knows what to write.
std::unique_ptr<platform::TerminationWatch> WatchTheStart() {
    if (!platform::VideoAvailable()) return nullptr;
    return std::make_unique<platform::TerminationWatch>(std::function<void()>(), kTerminationGraceMs, kTerminationEndMs,
                                                        kTerminationGoneMs);
}

// Runs the application on the settings file; false when the file cannot be read or
// the game could not start.
bool RunApplication(AppClass* app, const PlayerOptions& options, const PlayerHooks& hooks,
                    game::CommandReceiver* receiver, StartNotices* notices) {
    ConfigFileLocation location;
    FindSettings(app, hooks, &location);
    const bool notKeptTold = SettleUnusableSettings(app, hooks, &location, notices);
    if (QLibFailed(app->LoadScreenSettings(location.path.c_str()))) {
        notices->Show();
        // The file is named, as the file system has it.
        const std::string shown = location.path.empty()
                                      ? std::string()
                                      : "\n" + platform::Utf8ToCp932(WholePath(QLibHostPath(location.path.c_str())));
        QLibErrorChannel().Printf("%s%s", kSettingsUnreadable, shown.c_str());
        return false;
    }
    // Only the user's own copy is written: the game's template (read when no copy
    // could be made) never is.
    app->GetConfig().SetWritable(location.found != 0);
    size_t settingsNotice = 0;
    const bool unwritableTold = TellUnwritableSettings(location, notices, &settingsNotice);
    // A HOME that is no absolute path names no folder: the player learns why the
    // user's folders are missing.
    const std::string ignoredHome = platform::IgnoredHome();
    std::string homeNote;
    if (!ignoredHome.empty())
        homeNote = QLibFormatString("環境変数HOMEが絶対パスではないため、ホームフォルダとして使いません。\nHOME=%s",
                                    platform::Utf8ToCp932(ignoredHome).c_str());
    if (!location.found && !notKeptTold) {
        std::string folder = hooks.settingsFolder;
        if (folder.empty() && !platform::AppDataFolder().empty())
            folder = platform::AppDataFolder() + kAppMaker + "/" + platform::Cp932ToUtf8(kAppProduct);
        std::string text = "設定ファイルを作成できないため、ゲームの初期設定で起動します。設定は保存されません。";
        if (!folder.empty()) text += "\n" + platform::Utf8ToCp932(folder);
        if (!homeNote.empty()) text += "\n" + homeNote;
        homeNote.clear();
        notices->Add(std::move(text));
    }
    if (!homeNote.empty()) notices->Add(std::move(homeNote));
    // The logs go beside the user's settings: a config.cfg kept in the game folder has
    // them there too. Without a settings file of the user's there is no log file at all.
    if (!location.folder.empty()) {
        app->SetSettingsFolder(location.folder.c_str());
    } else if (location.found) {
        std::error_code here;
        app->SetSettingsFolder(platform::Utf8ToCp932(std::filesystem::current_path(here).string()).c_str());
    }
    TellUnwritableLog(location, notices, unwritableTold ? &settingsNotice : nullptr);

    // The game's own size wins over a user's copy of the settings.
    int32_t width = kDefaultWidth, height = kDefaultHeight;
    if (!ReadScreenSize(ConfigInfo("./config.org"), &width, &height))
        ReadScreenSize(ConfigInfo(location.path.c_str()), &width, &height);
    app->SetLogicalScreenSize(width, height);
    // --window and --fullscreen hold for this run only: the user's own choice is what
    // goes back into the settings file.
    const std::string screenSetting = ConfigInfo(location.path.c_str()).ReadProfileKey(treepath::kSettingScreen);
    if (options.screenMode >= 0) app->SetFullScreen(options.screenMode == 1);
    const ScreenSettings forced = app->GetScreenSettings();

    UseDesktopRecentSaves(app, hooks);

    if (receiver->IsOpen())
        app->SetCommandReader([receiver, app](std::string* text) {
            if (!receiver->Next(text)) return false;
            const std::string given = std::move(*text);
            *text = game::GameCommandLine(given);
            if (game::SystemLoadRefusal(given) != game::LoadRefusal::None) app->NoteUnusableLoadName(*text);
            return true;
        });
    if (!hooks.saveFolder.empty()) app->SetSaveRootOverride(platform::Utf8ToCp932(hooks.saveFolder));
    app->SetDevMode(ParseScDevSwitches(CommandLineOptions()));
    // The window is up: what the start has to say comes first. A quit while a box is up
    // stays requested, and the run ends at its first frame.
    app->SetStartedHook([notices, onStarted = hooks.onStarted](AppClass* started) {
        try {
            notices->Show();
        } catch (QLibAppQuitException&) {
            notices->Drop();
        }
        if (onStarted) onStarted(started);
    });

    RegisterScenarioFactory();
    // Without its main archive the game has nothing to show: one message naming the
    // file, before any window opens.
    if (!app->CheckMainArchive(app->MainArchivePath())) {
        notices->Show();
        return false;
    }
    if (location.found)
        app->SetEndSettingsWriter(
            [app, path = location.path, screenMode = options.screenMode, forced, screenSetting, unwritableTold] {
                WriteSettingsAtTheEnd(*app, path, screenMode >= 0 ? &forced : nullptr, screenSetting, unwritableTold);
            });
    app->Run();
    notices->Show();  // a run that never got so far
    // Made already when a termination request ended the run.
    app->WriteEndSettings();
    return !app->StartFailed();
}

}  // namespace

int RunPlayer(int argc, const char* const* argv, const PlayerHooks& hooks) {
    // Closing the terminal ends the game as a termination request does: it closes and
    // writes what it keeps at its end.
    const platform::HangUpAsTermination hangUp;
    PlayerOptions options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: player [--game <folder>] [--window | --fullscreen] [arguments...]\n");
        return kExitUsage;
    }
    if (!hooks.gameFolder.empty()) options.gameFolder = hooks.gameFolder;
    const int restCount = int(options.rest.size());
    QLibSetCommandLineArguments(restCount, options.rest.data());
    const std::string commandLine = game::CommandLineText(restCount, options.rest.data());

    // One running game per user: a later start hands its command line over and ends.
    const std::string instanceFolder = hooks.instanceFolder.empty() ? game::InstanceFolder() : hooks.instanceFolder;
    platform::InstanceLock lock;
    bool sent = false, unanswered = false;
    const game::StartRole role =
        game::ClaimInstance(instanceFolder, commandLine, &lock, &sent, game::MayBeAllowed, &unanswered);
    if (role == game::StartRole::kRefused) {
        // The running game would drop it unseen: this start says so itself, in a box (a
        // start from the desktop has nobody reading its standard error), or on standard
        // error where there is no display.
        const auto watch = WatchTheStart();
        QLibErrorChannel().Printf("%s\n%s", kHandOverRefused, platform::Utf8ToCp932(commandLine).c_str());
        return kExitFailed;
    }
    if (role == game::StartRole::kHandedOver) {
        if (sent) return 0;
        // The running game never got the command: the player hears of it.
        const auto watch = WatchTheStart();
        const std::string shown = platform::Utf8ToCp932(commandLine);
        if (unanswered)
            // Another copy holds the saves: this one never runs beside it.
            QLibErrorChannel().Printf("%s%s%s", kHandOverUnanswered, shown.empty() ? "" : "\n", shown.c_str());
        else if (commandLine.size() + 1 > game::kCommandMessageCap)
            QLibErrorChannel().Printf(
                "コマンドラインが長すぎるため、起動中のゲームに渡せませんでした。（最大1023バイト）\n%s",
                shown.c_str());
        else
            QLibErrorChannel().Printf("起動中のゲームにコマンドラインを渡せませんでした。\n%s", shown.c_str());
        return kExitFailed;
    }
    // Without a display nobody could see the game or answer it: the start ends before it
    // opens anything (the sound device among them), with one line saying why.
    if (!platform::VideoAvailable()) {
        QLibErrorChannel().Printf("ウィンドウを作成できません。プログラムを終了します。（%s）",
                                  platform::Utf8ToCp932(platform::VideoError()).c_str());
        return kExitFailed;
    }
    const auto startWatch = WatchTheStart();
    // Running without the lock is never silent: a second start would run a second
    // game on the same saves.
    StartNotices notices;
    if (role == game::StartRole::kUnlocked)
        notices.Add(
            QLibFormatString("ゲームの二重起動を防ぐためのロックを作成できませんでした。\n"
                             "同じゲームを同時に起動しないでください。セーブデータが壊れるおそれがあります。\n%s",
                             platform::Utf8ToCp932(instanceFolder).c_str()));
    game::CommandReceiver receiver;
    if (role == game::StartRole::kFirstInstance) receiver.Open(instanceFolder);

    // The game's files are named relative to its folder.
    std::error_code ec;
    const std::filesystem::path previousFolder = std::filesystem::current_path(ec);
    if (!options.gameFolder.empty()) {
        std::filesystem::current_path(options.gameFolder, ec);
        if (ec) {
            notices.Show();
            std::fprintf(stderr, "player: cannot open the game folder %s: %s\n", options.gameFolder.c_str(),
                         ec.message().c_str());
            return kExitUsage;
        }
    }

    QLibAddDirectorFactoryRows();
    QLibCreateInterfaceMng();
    bool ran = false;
    {
        AppInfo info;
        info.maker = kAppMaker;
        info.product = kAppProduct;
        info.title = kAppProduct;
        info.windowClass = kAppWindowClass;
        info.width = kDefaultWidth;
        info.height = kDefaultHeight;
        info.confirmExit = 1;
        ref_ptr<AppClass> app(new AppClass);
        app->SetAppInfo(&info, nullptr);
        app->SetCommandLine(game::GameCommandLine(commandLine).c_str());
        if (game::SystemLoadRefusal(commandLine) != game::LoadRefusal::None)
            app->NoteUnusableLoadName(game::GameCommandLine(commandLine));
        ran = RunApplication(app.Get(), options, hooks, &receiver, &notices);
    }
    receiver.Close();
    QLibReleaseInterfaceMng();
    if (!options.gameFolder.empty() && !previousFolder.empty()) std::filesystem::current_path(previousFolder, ec);
    return ran ? 0 : kExitFailed;
}
