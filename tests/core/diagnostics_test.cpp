#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "common/read_file.h"
#include "core/channel_capture.h"
#include "core/diagnostics.h"
#include "core/if_debug.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

using qlibtest::ReadFile;

const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A temporary folder that is also the log folder while it lives.
class LogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qlib_diag_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_oldFolder = QLibLogFile::GetFolder();
        QLibLogFile::SetFolder(m_dir);
    }
    void TearDown() override {
        QLibLogFile::SetFolder(m_oldFolder);
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    std::string m_dir;
    std::string m_oldFolder;
};

}  // namespace

TEST_F(LogFolder, LinesEndInCrLfAndTheFirstLineTruncates) {
    { std::ofstream(Path("device.log"), std::ios::binary) << "left over from the last run"; }
    QLibLogFile log("device.log", false);
    EXPECT_EQ(log.GetPath(), Path("device.log"));
    log.Printf("first %d", 1);
    EXPECT_EQ(ReadFile(Path("device.log")), "first 1\r\n");  // flushed per line
    log.Printf("%s", "second");
    EXPECT_EQ(ReadFile(Path("device.log")), "first 1\r\nsecond\r\n");
}

TEST_F(LogFolder, UnwrittenLogLeavesTheOldFileAlone) {
    { std::ofstream(Path("system.log"), std::ios::binary) << "old"; }
    { QLibLogFile log("system.log", false); }
    EXPECT_EQ(ReadFile(Path("system.log")), "old");
}

TEST_F(LogFolder, DisabledLogWritesNothing) {
    QLibLogFile log("device.log", false);
    log.SetEnabled(false);
    log.Printf("x");
    EXPECT_FALSE(std::filesystem::exists(Path("device.log")));
    log.SetEnabled(true);
    log.Printf("y");
    EXPECT_EQ(ReadFile(Path("device.log")), "y\r\n");
}

TEST_F(LogFolder, FailedOpenLosesTheLineAndRetries) {
    std::string sub = m_dir + "/later";
    QLibLogFile::SetFolder(sub);
    QLibLogFile log("device.log", true);
    testing::internal::CaptureStderr();
    log.Printf("lost");  // the folder does not exist yet; the echo still goes out
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("lost"), std::string::npos);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    log.SetEcho(false);
    log.Printf("kept");
    EXPECT_EQ(ReadFile(sub + "/device.log"), "kept\r\n");
}

// A log its user may not write (a read-only file; a read-only folder without the file)
// loses nothing: the lines, and the boxes the log keeps, go to standard error, each once,
// after one note that names the file and says why; the file stays as it was. Root
// writes everywhere: each case runs in a child that becomes another user.
TEST_F(LogFolder, ALogThatCannotBeWrittenSendsItsLinesToStandardError) {
    const struct {
        const char* what;
        bool file;  // a read-only system.log in a writable folder; else a read-only folder
    } cases[] = {{"a read-only file", true}, {"a read-only folder", false}};
    const std::string log = Path("system.log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
        std::filesystem::remove(log);
        ASSERT_EQ(chown(m_dir.c_str(), 65534, 65534), 0);
        if (c.file) {
            { std::ofstream(log, std::ios::binary) << "old"; }
            ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chmod(log.c_str(), 0444), 0);
        } else {
            ASSERT_EQ(chmod(m_dir.c_str(), 0555), 0);
        }
        char errTemplate[] = "/tmp/qlib_diag_err_XXXXXX";
        const int errFd = mkstemp(errTemplate);
        ASSERT_GE(errFd, 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dup2(errFd, 2) < 0) _exit(9);
            if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                _exit(10);
            QLibErrorChannel();  // the boxes' echo into the system log
            QLibSystemLog().Close();
            int error = 0;
            if (QLibSystemLog().CanWrite(&error) || error != EACCES) _exit(11);
            QLibSystemLog().Printf("%s", "first line");
            QLibSystemLog().Printf("%s", "second line");
            platform::DefaultMessageBoxSink("caption", "a box without a window", nullptr);
            platform::EchoMessageBox("caption", "a box in the window");  // as the window layer hands it on
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        close(errFd);
        const std::string err = ReadFile(errTemplate);
        std::filesystem::remove(errTemplate);
        ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "9 no standard error, 10 no other user, 11 CanWrite";
        for (const std::string& text :
             {std::string("first line"), std::string("second line"), std::string("a box without a window"),
              std::string("a box in the window"), log, std::string(Utf8(u8"標準エラー出力"))}) {
            const size_t at = err.find(text);
            EXPECT_NE(at, std::string::npos) << text << " not in:\n" << err;
            if (at != std::string::npos) {
                EXPECT_EQ(err.find(text, at + 1), std::string::npos) << text << " twice in:\n" << err;
            }
        }
        EXPECT_NE(err.find(Utf8(u8"書き込みが許可されていません")), std::string::npos) << err;
        if (c.file)
            EXPECT_EQ(ReadFile(log), "old");
        else
            EXPECT_FALSE(std::filesystem::exists(log));
    }
}

// A box of the error channel is kept in the system log, whether the window layer or the
// headless default shows it; one whose event the caller has logged already in words of
// its own is not, so that the event makes one line.
TEST_F(LogFolder, ABoxWhoseEventIsLoggedAlreadyIsNotLoggedAgain) {
    const struct {
        const char* what;
        bool windowLayer;
    } cases[] = {{"in the window", true}, {"without a window", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLibSystemLog().Close();
        std::filesystem::remove(Path("system.log"));
        platform::MessageBoxSink kept = platform::SetMessageBoxSink(
            c.windowLayer ? platform::MessageBoxSink([](const char* caption, const char* text, void*) {
                platform::EchoMessageBox(caption, text);  // as the window layer hands it on
            })
                          : platform::MessageBoxSink());
        QLibSystemLog().Printf("%s", "the event in its own words");
        QLibErrorChannel().ShowLogged("the event told");
        QLibErrorChannel().Printf("%s", "another event told");
        platform::SetMessageBoxSink(std::move(kept));
        QLibSystemLog().Close();
        EXPECT_EQ(ReadFile(Path("system.log")),
                  std::string("the event in its own words\r\n[") + Utf8(u8"エラー") + "] another event told\r\n");
    }
}

// A logged box stands for itself only. Any other box of the error channel shown while it
// is up, from the frames the box runs (here: from inside the sink that shows it), before
// or after the box has been handed to the log, is an event of its own and is kept; a
// logged box raised meanwhile is not.
TEST_F(LogFolder, ABoxShownWhileALoggedBoxIsUpIsLogged) {
    const char* const told = "the event told";
    const std::string caption = std::string("[") + Utf8(u8"エラー") + "] ";
    struct Case {
        const char* what;
        bool handOnFirst;  // the logged box reaches the log before its frames raise the other
        std::function<void()> raise;
        std::string log;  // after "the event in its own words"
    };
    const Case cases[] = {
        {"from its frames", true, [] { QLibErrorChannel().Printf("%s", "raised meanwhile"); },
         caption + "raised meanwhile\r\n"},
        {"before it is handed to the log", false, [] { QLibErrorChannel().Printf("%s", "raised meanwhile"); },
         caption + "raised meanwhile\r\n"},
        {"a logged box and then another from its frames", true,
         [] {
             QLibSystemLog().Printf("%s", "a second event in its own words");
             QLibErrorChannel().ShowLogged("a second event told");
             QLibErrorChannel().Printf("%s", "raised meanwhile");
         },
         "a second event in its own words\r\n" + caption + "raised meanwhile\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLibSystemLog().Close();
        std::filesystem::remove(Path("system.log"));
        std::vector<std::string> shown;
        // As the window layer shows a box: it hands the box on to the log and runs frames
        // until it is answered.
        platform::MessageBoxSink kept = platform::SetMessageBoxSink([&](const char* caption, const char* text, void*) {
            shown.push_back(text);
            const bool logged = std::string(text) == told;
            if (!logged || c.handOnFirst) platform::EchoMessageBox(caption, text);
            if (logged) c.raise();
            if (logged && !c.handOnFirst) platform::EchoMessageBox(caption, text);
        });
        QLibSystemLog().Printf("%s", "the event in its own words");
        QLibErrorChannel().ShowLogged(told);
        QLibErrorChannel().Printf("%s", "after it");
        platform::SetMessageBoxSink(std::move(kept));
        QLibSystemLog().Close();
        EXPECT_EQ(ReadFile(Path("system.log")), "the event in its own words\r\n" + c.log + caption + "after it\r\n");
        EXPECT_EQ(shown.front(), told);
        EXPECT_EQ(shown.back(), "after it");
    }
}

// One event, one line: a box of several lines (its message, a reason, the path indented
// under it, as boxes show them) and a line its caller wrote with line ends of its own
// make one line each in the system log, with every part and the whole path on it. The
// box itself keeps its lines. The log is read as a player's editor does: UTF-8 text whose
// lines end at any CR or LF.
TEST_F(LogFolder, AnEventOfSeveralLinesIsOneLineOfTheLog) {
    const std::string path = Utf8(u8"/home/user/My Saves/セーブ データ/QUICKSAVE/qsave01.sav");
    const std::string folder = Utf8(u8"/home/user/My Saves/セーブ データ");
    const std::string box = std::string("[") + Utf8(u8"エラー") + "] ";
    const std::string join = Utf8(u8" ― ");
    struct Case {
        const char* what;
        bool isBox;        // shown in a box of the error channel; else a line of the log
        std::string text;  // UTF-8: converted to the engine's bytes
        std::string line;  // the line the log keeps
    };
    const Case cases[] = {
        {"a message and the path indented under it", true, Utf8(u8"ロードに失敗しました。\n\t") + path,
         box + Utf8(u8"ロードに失敗しました。") + join + path},
        {"a message, a reason and the path", true,
         Utf8(u8"セーブデータを読み込めません。\nファイルが壊れています。\n") + path,
         box + Utf8(u8"セーブデータを読み込めません。") + join + Utf8(u8"ファイルが壊れています。") + join + path},
        {"a folder and its files, each indented", true,
         Utf8(u8"コピーできませんでした。\n\t") + folder + "\n\tQUICKSAVE/qsave01.sav\n\tAUTOSAVE/auto 01.sav",
         box + Utf8(u8"コピーできませんでした。") + join + folder + join + "QUICKSAVE/qsave01.sav" + join +
             "AUTOSAVE/auto 01.sav"},
        {"a message that ends in a colon, CR LF and an empty line", true,
         Utf8(u8"使用できません：\r\n\r\n") + path + "\r\n", box + Utf8(u8"使用できません：") + join + path},
        {"a line indented with wide spaces", true, Utf8(u8"上書きしますか？\n　保存日時：2026/12/01 12:30"),
         box + Utf8(u8"上書きしますか？") + join + Utf8(u8"保存日時：2026/12/01 12:30")},
        {"a log line with a line end of its own", false,
         Utf8(u8"フォントの記述にある画像の名前「表示」を使えません。\n"),
         Utf8(u8"フォントの記述にある画像の名前「表示」を使えません。")},
        {"a log line of a message and a path", false, Utf8(u8"設定ファイルを保存できませんでした。\n") + path,
         Utf8(u8"設定ファイルを保存できませんでした。") + join + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLibSystemLog().Close();
        std::filesystem::remove(Path("system.log"));
        const std::string engineText = platform::Utf8ToCp932(c.text);
        std::vector<std::string> shown;
        platform::MessageBoxSink kept = platform::SetMessageBoxSink([&](const char* caption, const char* text, void*) {
            shown.push_back(text);
            platform::EchoMessageBox(caption, text);  // as the window layer hands it on
        });
        if (c.isBox)
            QLibErrorChannel().Printf("%s", engineText.c_str());
        else
            QLibSystemLog().Printf("%s", engineText.c_str());
        platform::SetMessageBoxSink(std::move(kept));
        QLibSystemLog().Close();
        if (c.isBox) {
            EXPECT_EQ(shown, std::vector<std::string>{engineText});  // the box as it was
        }
        const std::string log = ReadFile(Path("system.log"));
        std::vector<std::string> lines;
        for (size_t at = 0; at < log.size();) {
            const size_t end = std::min(log.find_first_of("\r\n", at), log.size());
            lines.push_back(log.substr(at, end - at));
            at = log.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        }
        EXPECT_EQ(lines.size(), 1u) << log;
        if (lines.empty()) continue;
        EXPECT_EQ(lines[0], c.line);
        if (c.text.find(path) != std::string::npos) {
            EXPECT_NE(lines[0].find(path), std::string::npos) << "the whole path on the line";
        }
        EXPECT_EQ(log, c.line + "\r\n");
    }
}

// Whether the log can be written is found without changing anything: a file there keeps
// its bytes, and no file is left where there was none.
TEST_F(LogFolder, CheckingTheLogChangesNothing) {
    QLibLogFile log("system.log", false);
    EXPECT_TRUE(log.CanWrite());
    EXPECT_FALSE(std::filesystem::exists(Path("system.log")));
    { std::ofstream(Path("system.log"), std::ios::binary) << "old"; }
    EXPECT_TRUE(log.CanWrite());
    EXPECT_EQ(ReadFile(Path("system.log")), "old");
    log.Printf("new");
    EXPECT_TRUE(log.CanWrite());
    EXPECT_EQ(ReadFile(Path("system.log")), "new\r\n");
}

// The log's name may hold something else than a file of its own: a link into another
// folder, a named pipe that somebody reads, a folder. The log writes none of them and
// goes on; what the link points at stays as it was.
TEST_F(LogFolder, OnlyARegularFileOfItsOwnIsWritten) {
    const std::string outside = m_dir + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    const std::string kept = outside + "/kept.txt";
    { std::ofstream(kept, std::ios::binary) << "not the log's"; }
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a link to a file", [&](const std::string& p) { ASSERT_EQ(symlink(kept.c_str(), p.c_str()), 0); }},
        {"a link to nothing yet",
         [&](const std::string& p) { ASSERT_EQ(symlink((outside + "/new.txt").c_str(), p.c_str()), 0); }},
        {"a named pipe", [&](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [&](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("system.log");
        std::filesystem::remove_all(path);
        c.make(path);
        // A reader on the pipe, so that a log that opened it would not wait but write.
        const int reader = std::filesystem::is_fifo(path) ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        QLibLogFile log("system.log", false);
        testing::internal::CaptureStderr();
        log.Printf("line");
        log.Printf("line");
        const std::string err = testing::internal::GetCapturedStderr();
        log.Close();
        if (reader >= 0) {
            char buf[16];
            EXPECT_LE(read(reader, buf, sizeof buf), 0) << "the log wrote into the pipe";
            close(reader);
        }
        EXPECT_EQ(ReadFile(kept), "not the log's");
        EXPECT_FALSE(std::filesystem::exists(outside + "/new.txt"));
        // Said once, naming the place.
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_EQ(err.find(path), err.rfind(path)) << err;
    }
    // The place holds a file again: the log is written there.
    std::filesystem::remove_all(Path("system.log"));
    QLibLogFile log("system.log", false);
    log.Printf("written");
    EXPECT_EQ(ReadFile(Path("system.log")), "written\r\n");
}

// A log whose name is a second name of another file (a hard link) does not empty and
// write that file: the log gets a file of its own, the other keeps its bytes, and
// nothing is said about it. The same for both logs.
TEST_F(LogFolder, AHardLinkedLogLeavesTheOtherFileAlone) {
    const std::string other = m_dir + "/other.txt";
    for (const char* name : {"system.log", "device.log"}) {
        SCOPED_TRACE(name);
        { std::ofstream(other, std::ios::binary | std::ios::trunc) << "the user's file"; }
        std::filesystem::remove_all(Path(name));
        ASSERT_EQ(link(other.c_str(), Path(name).c_str()), 0);
        QLibLogFile log(name, false);
        testing::internal::CaptureStderr();
        log.Printf("first");
        log.Printf("second");
        const std::string err = testing::internal::GetCapturedStderr();
        log.Close();
        EXPECT_EQ(ReadFile(other), "the user's file");
        EXPECT_EQ(ReadFile(Path(name)), "first\r\nsecond\r\n");
        EXPECT_EQ(std::filesystem::hard_link_count(other), 1u);
        EXPECT_EQ(err, "");
    }
}

// Before the folder of the user's settings is known, a log line or a headless box (as a
// later start that hands its command line over shows one) writes no file into the
// current folder, which may be the game's or the user's shell's: it goes to standard
// error, once. Once the folder is set, the file is written there.
TEST_F(LogFolder, WithoutAFolderNoFileIsWrittenAndLinesGoToStandardError) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    const std::string here = m_dir + "/here";
    ASSERT_EQ(mkdir(here.c_str(), 0700), 0);
    std::filesystem::current_path(here);
    QLibErrorChannel();  // installs the echo of headless boxes into the system log
    QLibLogFile::SetFolder("");
    QLibSystemLog().Close();  // a file an earlier test opened
    QLibDeviceLog().Close();
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a line", [] { QLibSystemLog().Printf("%s", "a line"); }},
        {"a box without a window", [] { platform::DefaultMessageBoxSink("caption", "a line", nullptr); }},
        {"a device line", [] { QLibDeviceLog().Printf("%s", "a line"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        c.write();
        const std::string err = testing::internal::GetCapturedStderr();
        // Once: the box is not echoed into a log that has nowhere to go but standard error.
        const size_t first = err.find("a line");
        EXPECT_NE(first, std::string::npos) << err;
        EXPECT_EQ(err.find("a line", first + 1), std::string::npos) << err;
        EXPECT_TRUE(std::filesystem::is_empty(here)) << std::filesystem::directory_iterator(here)->path();
    }
    std::filesystem::current_path(cwd);
    QLibLogFile::SetFolder(m_dir);
    QLibSystemLog().Printf("%s", "kept");
    QLibSystemLog().Close();
    EXPECT_EQ(ReadFile(Path("system.log")), "kept\r\n");
}

// What the engine says in CP932 reaches people in UTF-8: the log files and standard
// error (which is a file here, not a terminal).

TEST_F(LogFolder, LongTextsArriveWholeAndCp932TextAsUtf8) {
    QLibLogFile log("device.log", false);
    const std::string big(6000, 'x');
    log.Printf("%s%s%%", big.c_str(), "表示");  // 0x95 0x5C: the trail byte is a backslash
    EXPECT_EQ(ReadFile(Path("device.log")), big + Utf8(u8"表示") + "%\r\n");
}

TEST_F(LogFolder, EveryChannelWritesUtf8ToFilesAndStandardError) {
    const char* const message = "ウインドウのオーダーを一時的に引き上げる";
    const std::string expected = Utf8(u8"ウインドウのオーダーを一時的に引き上げる");
    ASSERT_NE(std::string(message), expected);  // the engine's bytes are CP932
    // Enabled, as the program-wide one is when asked for.
    QLibDebugOutput debug;
    QLibLogFile echoed("system.log", true);
    testing::internal::CaptureStderr();
    debug.Printf("%s", message);
    echoed.Printf("%s", message);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, expected + "\n" + expected);
    EXPECT_EQ(ReadFile(Path("system.log")), expected + "\r\n");
}

TEST_F(LogFolder, LinesFromManyThreadsStayWhole) {
    QLibLogFile log("system.log", false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 100; ++i) log.Printf("thread %d line %03d", t, i);
        });
    for (auto& th : threads) th.join();
    std::istringstream in(ReadFile(Path("system.log")));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_EQ(line.size(), std::string("thread 0 line 000\r").size()) << line;
        EXPECT_EQ(line.back(), '\r');
    }
    EXPECT_EQ(lines, 400);
}

TEST(ErrorChannel, ShowsFormattedTextUnderItsCaption) {
    platform::MessageBoxCapture capture;
    QLibErrorChannel().Printf("%d", 5);
    std::string big(5000, 'a');
    QLibErrorChannel().Printf("%s", big.c_str());
    auto boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].caption, "\x83\x47\x83\x89\x81\x5B");  // CP932 bytes
    EXPECT_EQ(boxes[0].text, "5");
    EXPECT_EQ(boxes[0].owner, nullptr);  // no main window registered
    EXPECT_EQ(boxes[1].text, big);
}

namespace {
int g_window;
void* MainWindow() { return &g_window; }
}  // namespace

TEST(ErrorChannel, OwnerIsTheMainWindowWhenThereIsOne) {
    platform::MessageBoxCapture capture;
    QLibMessageBoxChannel::SetOwnerLookup(&MainWindow);
    QLibErrorChannel().Printf("x");
    QLibMessageBoxChannel::SetOwnerLookup(nullptr);
    QLibErrorChannel().Printf("y");
    auto boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, &g_window);
    EXPECT_EQ(boxes[1].owner, nullptr);
}

TEST(ErrorChannel, DisabledChannelShowsNothing) {
    platform::MessageBoxCapture capture;
    QLibMessageBoxChannel channel("c");
    channel.SetEnabled(false);
    channel.Printf("%s", "x");
    EXPECT_TRUE(capture.Boxes().empty());
    channel.SetEnabled(true);
    channel.Printf("%s", "x");
    EXPECT_EQ(capture.Boxes().size(), 1u);
}

TEST(ErrorChannel, WorkerThreadsMayReport) {
    platform::MessageBoxCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) QLibErrorChannel().Printf("worker %d item %d", t, i);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(capture.Boxes().size(), 200u);
}

// A capture takes the texts of its channel on its own thread only: another thread's,
// another channel's and those after it ends are shown; the innermost capture takes them.
TEST(ErrorChannel, ACaptureTakesItsThreadsTextsAndNobodyElses) {
    platform::MessageBoxCapture capture;
    QLibMessageBoxChannel other("c");
    std::vector<std::string> outer, inner;
    {
        QLibChannelCapture kept(QLibErrorChannel());
        QLibErrorChannel().Printf("%s", "mine 1");
        std::thread([] { QLibErrorChannel().Printf("%s", "a worker's"); }).join();
        other.Printf("%s", "another channel's");
        {
            QLibChannelCapture nested(QLibErrorChannel());
            QLibErrorChannel().Printf("%s", "mine 2");
            inner = nested.Texts();
        }
        QLibErrorChannel().Printf("%s", "mine 3");
        outer = kept.Texts();
    }
    QLibErrorChannel().Printf("%s", "after");
    EXPECT_EQ(outer, (std::vector<std::string>{"mine 1", "mine 3"}));
    EXPECT_EQ(inner, std::vector<std::string>{"mine 2"});
    std::vector<std::string> shown;
    for (const auto& box : capture.Boxes()) shown.push_back(box.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"a worker's", "another channel's", "after"}));
}

TEST(DebugChannel, AddsALineEnd) {
    testing::internal::CaptureStderr();
    QLibDebugOutput on;
    on.Printf("value=%d", 42);
    QLibDebugOutput off;
    off.SetEnabled(false);
    off.Printf("hidden");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "value=42\n");
}

// The program-wide debug channel (the engine's per-page notes among others) speaks only
// when the user asks for it through QLIB_DEBUG_OUTPUT; each case runs in a fresh process,
// where the channel is first made.
TEST(DebugChannelDeathTest, SpeaksOnlyWhenAskedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;  // null: not set
        int asked;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"1", 1}, Case{"yes", 1}}) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        EXPECT_EXIT(
            {
                if (c.value)
                    setenv("QLIB_DEBUG_OUTPUT", c.value, 1);
                else
                    unsetenv("QLIB_DEBUG_OUTPUT");
                QLibDebugChannel().Printf("%s", "page note");
                std::fflush(stderr);
                std::_Exit(QLibDebugChannel().IsEnabled() ? 1 : 0);
            },
            ::testing::ExitedWithCode(c.asked), c.asked ? "page note" : "");
    }
}

namespace {
// Reports every box on standard error in ASCII so that the death test can read it.
void ReportBoxes() {
    platform::SetMessageBoxSink([](const char* caption, const char* text, void* owner) {
        bool system = std::string(caption) == "システムエラー";
        bool ending = std::string(text) == "システムを終了します";
        std::fprintf(stderr, "[%s|%s|%s]", system ? "sys" : caption, ending ? "end" : text, owner ? "owned" : "none");
    });
}
}  // namespace

TEST(FatalChannelDeathTest, ShowsTwoBoxesAndExitsWith255) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ReportBoxes();
            QLibMessageBoxChannel::SetOwnerLookup(&MainWindow);  // fatal boxes never have an owner
            QLibFatalError("broken %d", 7);
        },
        ::testing::ExitedWithCode(255), "\\[sys\\|broken 7\\|none\\]\\[sys\\|end\\|none\\]");
}

TEST(FatalChannelDeathTest, FromAWorkerThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ReportBoxes();
            std::thread worker([] { QLibFatalError("%s", "worker"); });
            worker.join();
        },
        ::testing::ExitedWithCode(255), "\\[sys\\|worker\\|none\\]\\[sys\\|end\\|none\\]");
}

TEST(ErrorChannel, TheLeakTrackerReportsThroughIt) {
    QLibInstallIfDebugChannels();  // another test may have put in its own output
    platform::MessageBoxCapture capture;
    {
        QLibIfDebug tracker;
        tracker.OnCreate(1);
        tracker.OnCreate(1);  // created twice: reported through the error channel
        tracker.OnRelease(1);
        tracker.OnRelease(1);
    }
    auto boxes = capture.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, "エラー");
}
