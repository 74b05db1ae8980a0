#include "game/program_entry.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "platform/hang_up.h"

namespace {

using game::StartRole;
using platform::ChannelResult;
using qlibtest::TempFolder;

class ProgramEntryTest : public ::testing::Test {
protected:
    TempFolder temp{"qlib-entry"};
    std::string folder = temp.Path("run") + "/";

    // Takes the lock and listens, as the first start does.
    void BeTheRunningInstance(platform::InstanceLock* lock, game::CommandReceiver* receiver) {
        ASSERT_EQ(game::ClaimInstance(folder, "", lock), StartRole::kFirstInstance);
        ASSERT_EQ(receiver->Open(folder), ChannelResult::kOk);
    }

    // Starts a second process that goes through the start decision with args as its
    // command line, while the running instance's receiver (when given) takes what comes,
    // a turn every few milliseconds as its frames do, into taken; answers the second
    // start's exit code: 0 handed over and taken, 1 handed over and not sent, 3 sent and
    // not taken in time, 2 it would have run the game itself.
    int SecondStart(std::vector<const char*> args, game::CommandReceiver* receiver = nullptr,
                    std::vector<std::string>* taken = nullptr) {
        args.insert(args.begin(), "player");
        pid_t child = fork();
        if (child == 0) {
            platform::InstanceLock lock;
            bool sent = false, unanswered = false;
            StartRole role =
                game::ClaimInstance(folder, game::CommandLineText(static_cast<int>(args.size()), args.data()), &lock,
                                    &sent, nullptr, &unanswered);
            _exit(role != StartRole::kHandedOver ? 2 : sent ? 0 : unanswered ? 3 : 1);
        }
        int status = -1;
        while (waitpid(child, &status, WNOHANG) == 0) {
            std::string command;
            if (receiver && receiver->Next(&command) && taken) taken->push_back(command);
            poll(nullptr, 0, 2);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A later start of commandLine in a process of its own, which takes a hang-up as the
// player does and writes a byte to tell just before it hands over; it ends with 0 when
// its command line went, 1 when not. Its process id (-1 when fork failed).
pid_t LaterStart(const std::string& folder, const std::string& commandLine, int tell) {
    const pid_t child = fork();
    if (child != 0) return child;
    // As a start from a terminal has them: a test program run as a shell's background job
    // inherits SIGINT ignored, and the player keeps a signal ignored that it was given so.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    const platform::HangUpAsTermination hangUp;
    platform::InstanceLock second;
    bool sent = false;
    (void)!write(tell, "r", 1);
    const StartRole role = game::ClaimInstance(folder, commandLine, &second, &sent);
    _exit(role == StartRole::kHandedOver && sent ? 0 : 1);
}

TEST_F(ProgramEntryTest, ASecondStartHandsItsCommandLineToTheRunningInstanceAndEnds) {
    platform::InstanceLock lock;
    ASSERT_EQ(game::ClaimInstance(folder, "", &lock), StartRole::kFirstInstance);
    // Before the running instance listens, a second start still ends, sending nothing.
    EXPECT_EQ(SecondStart({"start_newgame"}), 1);

    game::CommandReceiver receiver;
    ASSERT_EQ(receiver.Open(folder), ChannelResult::kOk);
    std::vector<std::string> taken;
    EXPECT_EQ(SecondStart({"load:n00/home/u/save/save 01.dat"}, &receiver, &taken), 0);
    EXPECT_EQ(SecondStart({}, &receiver, &taken), 0);
    EXPECT_EQ(SecondStart({"load_abortdata"}, &receiver, &taken), 0);
    EXPECT_EQ(taken, (std::vector<std::string>{"load:n00/home/u/save/save 01.dat", "showactive", "load_abortdata"}));
    std::string command;
    EXPECT_FALSE(receiver.Next(&command));

    // A running instance that listens and takes nothing (held up before its frames run)
    // has not got the command line: the second start does not end as if it had.
    EXPECT_EQ(SecondStart({"start_newgame"}), 3);
    EXPECT_EQ(SecondStart({}), 3);

    // Once the first instance is gone, the next start runs the game itself.
    receiver.Close();
    lock.Release();
    EXPECT_EQ(SecondStart({"start_newgame"}), 2);
}

TEST_F(ProgramEntryTest, MessagesAreTextPlusOneNulAndTheReaderNeverTrustsTheNul) {
    platform::MessageChannel raw;
    ASSERT_EQ(raw.Listen(folder, game::kCommandChannelName), ChannelResult::kOk);
    ASSERT_TRUE(game::SendToRunningInstance(folder, "0123456789"));
    std::string bytes;
    ASSERT_EQ(raw.Receive(&bytes), ChannelResult::kOk);
    EXPECT_EQ(bytes, std::string("0123456789\0", 11));
    raw.Close();

    EXPECT_EQ(game::CommandFromMessage(std::string("abc\0rest", 8)), "abc");
    EXPECT_EQ(game::CommandFromMessage("no terminator"), "no terminator");

    game::CommandReceiver receiver;
    ASSERT_EQ(receiver.Open(folder), ChannelResult::kOk);
    // The text takes at most 1023 bytes: one more does not go out at all.
    EXPECT_TRUE(game::SendToRunningInstance(folder, std::string(1023, 'a')));
    EXPECT_FALSE(game::SendToRunningInstance(folder, std::string(1024, 'b')));
    // A sender that ignores the cap, an empty message and one without its NUL.
    EXPECT_EQ(platform::MessageChannel::Send(folder, game::kCommandChannelName, std::string(4000, 'c')),
              ChannelResult::kOk);
    EXPECT_EQ(platform::MessageChannel::Send(folder, game::kCommandChannelName, std::string(1, '\0')),
              ChannelResult::kOk);
    EXPECT_EQ(platform::MessageChannel::Send(folder, game::kCommandChannelName, "start_newgame"), ChannelResult::kOk);
    std::string command;
    ASSERT_TRUE(receiver.Next(&command));
    EXPECT_EQ(command, std::string(1023, 'a'));
    ASSERT_TRUE(receiver.Next(&command));
    EXPECT_EQ(command, "start_newgame");
    EXPECT_FALSE(receiver.Next(&command));
}

TEST_F(ProgramEntryTest, EveryStartOfABurstIsTakenByTheRunningInstance) {
    platform::InstanceLock lock;
    game::CommandReceiver receiver;
    ASSERT_NO_FATAL_FAILURE(BeTheRunningInstance(&lock, &receiver));
    // Far more later starts at once than the system queues for a listener that is not
    // reading. Each says on the pipe that it is about to hand over; the running instance
    // begins to read only once all of them have said so (each waits until its command
    // line is taken before it ends).
    constexpr int kStarts = 50;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::set<pid_t> children;
    for (int i = 0; i < kStarts; ++i) {
        const pid_t child = LaterStart(folder, "burst " + std::to_string(i), ready[1]);
        if (child > 0) children.insert(child);
    }
    close(ready[1]);
    ASSERT_EQ(children.size(), size_t(kStarts)) << "fork failed";
    char mark;
    for (int told = 0; told < kStarts && read(ready[0], &mark, 1) == 1;) ++told;
    close(ready[0]);

    int unsent = 0;
    auto reap = [&](int flags) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, flags);
        if (ended <= 0 || !children.erase(ended)) return;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++unsent;
    };
    // The running instance takes one command a turn, as its frame step does; the turns
    // end once every start has ended and nothing waits any more.
    std::vector<std::string> taken;
    for (;;) {
        std::string command;
        if (receiver.Next(&command)) {
            taken.push_back(command);
            continue;
        }
        if (children.empty()) break;
        reap(WNOHANG);
        poll(nullptr, 0, 1);
    }
    EXPECT_EQ(unsent, 0) << "starts that could not hand over";
    std::vector<std::string> expected;
    for (int i = 0; i < kStarts; ++i) expected.push_back("burst " + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, expected);
}

// A later start that waits for room still ends at once on a termination request or an
// interrupt, and on a hang-up, which the player takes as a termination request.
TEST_F(ProgramEntryTest, AStartWaitingForRoomEndsOnASignal) {
    platform::InstanceLock lock;
    game::CommandReceiver receiver;
    ASSERT_NO_FATAL_FAILURE(BeTheRunningInstance(&lock, &receiver));
    constexpr int kMostQueued = 100000;
    int queued = 0;
    while (queued < kMostQueued &&
           platform::MessageChannel::Send(folder, game::kCommandChannelName, "fill") == ChannelResult::kOk)
        ++queued;
    ASSERT_LT(queued, kMostQueued);
    const struct { int sent, ending; } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = LaterStart(folder, "start_newgame", ready[1]);
        ASSERT_GT(child, 0);
        close(ready[1]);
        char mark;
        EXPECT_EQ(read(ready[0], &mark, 1), 1);
        close(ready[0]);
        kill(child, c.sent);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended by itself with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.ending);
    }
}

TEST_F(ProgramEntryTest, AnotherUsersEndpointIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(platform::CheckChannelFolder(folder, true), ChannelResult::kOk);
    std::string path = folder + game::kCommandChannelName;
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(game::SendToRunningInstance(folder, "load:n00/tmp/x.dat"));
    game::CommandReceiver receiver;
    EXPECT_EQ(receiver.Open(folder), ChannelResult::kUnsafe);
    close(fd);
}

TEST(ProgramEntryCommands, CommandLineAndLoadRequestsOnlyForSaveFolders) {
    const char* argv[] = {"/usr/bin/player", "load:n00/home/u/My", "Saves/s.dat"};
    EXPECT_EQ(game::CommandLineText(3, argv), "load:n00/home/u/My Saves/s.dat");
    EXPECT_EQ(game::CommandLineText(1, argv), "");
    EXPECT_EQ(game::LoadCommandPath("load:q03/s/a.dat"), "/s/a.dat");
    EXPECT_EQ(game::LoadCommandPath("load:n00"), "");
    EXPECT_EQ(game::LoadCommandPath("start_newgame"), "");

    const std::vector<std::string> folders = {"/home/u/save/", "/home/u/quick"};
    struct Case {
        const char* command;
        bool allowed;
    };
    const Case cases[] = {
        {"start_newgame", true},
        {"showactive", true},
        {"load:n00/home/u/save/save01.dat", true},
        {"load:q02/home/u/quick/q02.dat", true},
        {"load:a00/home/u/save/sub/a.dat", true},
        {"load:n00/home/u/save/../.ssh/id", false},
        {"load:n00/home/u/save/./x.dat", false},
        {"load:n00/home/u/save//x.dat", false},
        {"load:n00/home/u/saves/x.dat", false},
        {"load:n00/home/u/save", false},
        {"load:n00/home/u/save/", false},
        {"load:n00relative/save/x.dat", false},
        {"load:n00", false},
        {"load:", false},
        {"load:n00/etc/passwd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(game::IsCommandAllowed(c.command, folders), c.allowed) << c.command;
    EXPECT_FALSE(game::IsCommandAllowed("load:n00/home/u/save/x.dat", {}));
    EXPECT_FALSE(game::IsCommandAllowed("load:n00/home/u/save/x.dat", {"relative/save"}));
}

// The file a load names is judged by its real path: a symbolic link inside a save
// folder that leads out of it is refused; a save folder reached through a link is fine.
TEST(ProgramEntryCommands, LoadRequestsFollowLinksBeforeTheCheck) {
    qlibtest::TempFolder temp;
    namespace fs = std::filesystem;
    fs::create_directories(temp.Path("real/save"));
    fs::create_directories(temp.Path("elsewhere"));
    std::ofstream(temp.Path("real/save/s.dat")) << "save";
    std::ofstream(temp.Path("elsewhere/secret.dat")) << "secret";
    fs::create_symlink(temp.Path("elsewhere/secret.dat"), temp.Path("real/save/link.dat"));
    fs::create_directory_symlink(temp.Path("elsewhere"), temp.Path("real/save/out"));
    fs::create_directory_symlink(temp.Path("real"), temp.Path("linked"));
    const std::vector<std::string> folders = {temp.Path("real/save")};
    const struct {
        std::string command;
        std::vector<std::string> folders;
        bool allowed;
    } cases[] = {
        {"load:n00" + temp.Path("real/save/s.dat"), folders, true},
        {"load:n00" + temp.Path("real/save/link.dat"), folders, false},
        {"load:n00" + temp.Path("real/save/out/secret.dat"), folders, false},
        {"load:n00" + temp.Path("real/save/none.dat"), folders, false},
        {"load:n00" + temp.Path("linked/save/s.dat"), {temp.Path("linked/save")}, true},
        {"start_newgame", folders, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(game::IsCommandAllowedOnDisk(c.command, c.folders), c.allowed) << c.command;
        // The text alone lets every one of these loads through.
        if (c.command.starts_with("load:")) {
            EXPECT_TRUE(game::IsCommandAllowed(c.command, c.folders)) << c.command;
        }
    }
}

// A later start tells, by itself, the loads the running game refuses whatever its
// save folders are; every load that could lie in a save folder goes over.
TEST(ProgramEntryCommands, ALaterStartKnowsTheLoadsThatAreRefusedAnyway) {
    qlibtest::TempFolder temp;
    namespace fs = std::filesystem;
    fs::create_directories(temp.Path("user/SAVEDATA01/sub"));
    fs::create_directories(temp.Path("user/QUICKSAVE"));
    std::ofstream(temp.Path("user/SAVEDATA01/s 1.dat")) << "save";
    std::ofstream(temp.Path("user/SAVEDATA01/sub/s.dat")) << "save";
    std::ofstream(temp.Path("user/QUICKSAVE/q.dat")) << "save";
    std::ofstream(temp.Path("user/SAVEDATA02")) << "a file with a folder's name";
    std::ofstream(temp.Path("elsewhere.dat")) << "not a save";
    // Names that are not UTF-8: the running game says what is wrong with one in a save folder.
    std::ofstream(temp.Path("user/SAVEDATA01/save\xFF\xFE.sav")) << "save";
    std::ofstream(temp.Path("save\xFF\xFE.sav")) << "not a save";
    fs::create_directory_symlink(temp.Path("user/SAVEDATA01"), temp.Path("user/mine"));
    const struct {
        std::string command;
        bool mayBe;
    } cases[] = {
        {"start_newgame", true},
        {"load_abortdata", true},
        {"load:n00" + temp.Path("user/SAVEDATA01/s 1.dat"), true},
        {"load:n00" + temp.Path("user/SAVEDATA01/sub/s.dat"), true},
        {"load:q 1" + temp.Path("user/QUICKSAVE/q.dat"), true},
        {"load:n00" + temp.Path("user\\QUICKSAVE\\q.dat"), true},  // the engine's separator
        {"load:n00" + temp.Path("user/mine/s 1.dat"), true},       // a save folder reached through a link
        {"load:n00" + temp.Path("user/SAVEDATA01/save\xFF\xFE.sav"), true},
        {"load:n00" + temp.Path("elsewhere.dat"), false},
        {"load:n00" + temp.Path("save\xFF\xFE.sav"), false},
        {"load:n00/etc/passwd", false},
        {"load:n00" + temp.Path("user/SAVEDATA01/none.dat"), false},
        {"load:n00" + temp.Path("user/SAVEDATA02"), false},
        {"load:n00" + temp.Path("user/SAVEDATA01/../../elsewhere.dat"), false},
        {"load:n00relative/SAVEDATA01/s.dat", false},
        {"load:n00", false},
    };
    for (const auto& c : cases) EXPECT_EQ(game::MayBeAllowed(c.command), c.mayBe) << c.command;
}

}  // namespace
