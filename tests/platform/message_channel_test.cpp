#include "platform/message_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <string>

#include "common/temp_folder.h"

namespace {

using platform::ChannelResult;
using platform::kDefaultMessageCap;
using platform::MessageChannel;
using qlibtest::TempFolder;

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    return address;
}

class MessageChannelTest : public ::testing::Test {
protected:
    TempFolder temp{"qlib-chan"};
    std::string folder = temp.Path("chan") + "/";

    // Sends text to "debug" and expects the channel to receive it as it was.
    void ExpectDelivered(MessageChannel& channel, const std::string& text) {
        EXPECT_EQ(MessageChannel::Send(folder, "debug", text), ChannelResult::kOk);
        std::string got;
        EXPECT_EQ(channel.Receive(&got), ChannelResult::kOk);
        EXPECT_EQ(got, text);
    }
};

TEST_F(MessageChannelTest, MessagesArriveWholeInOrderAndAreBytesNotText) {
    MessageChannel channel;
    ASSERT_EQ(channel.Listen(folder, "debug"), ChannelResult::kOk);
    struct stat st;
    ASSERT_EQ(stat(temp.Path("chan").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string embedded("a\0b\0", 4);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", "first"), ChannelResult::kOk);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", embedded), ChannelResult::kOk);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", ""), ChannelResult::kOk);

    std::string got;
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kOk);
    EXPECT_EQ(got, "first");
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kOk);
    EXPECT_EQ(got, embedded);
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kOk);
    EXPECT_EQ(got, "");
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kEmpty);

    // A message of the full default size goes through in one piece.
    std::string full(platform::kDefaultMessageCap, 'f');
    EXPECT_EQ(MessageChannel::Send(folder, "debug", full), ChannelResult::kOk);
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kOk);
    EXPECT_EQ(got.size(), full.size());

    channel.Close();
    EXPECT_FALSE(std::ifstream(folder + "debug").good());
    EXPECT_EQ(MessageChannel::Send(folder, "debug", "late"), ChannelResult::kNoEndpoint);
}

TEST_F(MessageChannelTest, OversizedMessagesAreDroppedWholeAndTheNextOneStillArrives) {
    MessageChannel channel;
    ASSERT_EQ(channel.Listen(folder, "debug", 100), ChannelResult::kOk);
    // The sender's own cap stops it first.
    EXPECT_EQ(MessageChannel::Send(folder, "debug", std::string(101, 'x'), 100), ChannelResult::kTooLarge);
    // A sender with a larger cap gets through to the receiver, which drops it.
    EXPECT_EQ(MessageChannel::Send(folder, "debug", std::string(101, 'x'), 1000), ChannelResult::kOk);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", std::string(5000, 'y'), 10000), ChannelResult::kOk);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", std::string(100, 'z'), 100), ChannelResult::kOk);
    std::string got = "stale";
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kRefused);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kRefused);
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kOk);
    EXPECT_EQ(got, std::string(100, 'z'));
}

TEST_F(MessageChannelTest, ASenderWaitsForRoomInAFullQueue) {
    MessageChannel channel;
    ASSERT_EQ(channel.Listen(folder, "debug"), ChannelResult::kOk);
    // Filled up by senders that do not wait, as far as the system queues for a listener
    // that does not read.
    constexpr int kMostQueued = 100000;
    int queued = 0;
    ChannelResult result = ChannelResult::kOk;
    while (queued < kMostQueued &&
           (result = MessageChannel::Send(folder, "debug", std::to_string(queued))) == ChannelResult::kOk)
        ++queued;
    ASSERT_EQ(result, ChannelResult::kBusy);
    ASSERT_GT(queued, 0);
    // A short wait with nobody reading ends unsent.
    EXPECT_EQ(MessageChannel::Send(folder, "debug", "never", kDefaultMessageCap, 20), ChannelResult::kBusy);

    // A sender that may wait long goes through once the listener takes one message, and
    // nothing is lost or reordered.
    std::future<ChannelResult> waiting = std::async(std::launch::async, [this] {
        return MessageChannel::Send(folder, "debug", "late", kDefaultMessageCap, 600000);
    });
    std::string got;
    ASSERT_EQ(channel.Receive(&got), ChannelResult::kOk);
    EXPECT_EQ(got, "0");
    EXPECT_EQ(waiting.get(), ChannelResult::kOk);
    for (int i = 1; i < queued; ++i) {
        ASSERT_EQ(channel.Receive(&got), ChannelResult::kOk);
        EXPECT_EQ(got, std::to_string(i));
    }
    ASSERT_EQ(channel.Receive(&got), ChannelResult::kOk);
    EXPECT_EQ(got, "late");
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kEmpty);

    // A listener that goes while a sender waits ends the wait.
    for (int i = 0; i < queued; ++i) ASSERT_EQ(MessageChannel::Send(folder, "debug", "fill"), ChannelResult::kOk);
    waiting = std::async(std::launch::async, [this] {
        return MessageChannel::Send(folder, "debug", "orphan", kDefaultMessageCap, 600000);
    });
    channel.Close();
    EXPECT_EQ(waiting.get(), ChannelResult::kNoEndpoint);
}

TEST_F(MessageChannelTest, FoldersThatOthersCanOpenAreRefused) {
    ASSERT_EQ(mkdir(temp.Path("chan").c_str(), 0700), 0);
    MessageChannel channel;
    ASSERT_EQ(channel.Listen(folder, "debug"), ChannelResult::kOk);
    channel.Close();
    for (mode_t loose : {0755, 0710, 0701, 0770}) {
        SCOPED_TRACE(loose);
        ASSERT_EQ(chmod(temp.Path("chan").c_str(), loose), 0);
        EXPECT_EQ(channel.Listen(folder, "debug"), ChannelResult::kUnsafe);
        EXPECT_EQ(MessageChannel::Send(folder, "debug", "x"), ChannelResult::kUnsafe);
    }
    // A link to a private folder is not the folder itself.
    ASSERT_EQ(mkdir(temp.Path("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink(temp.Path("real").c_str(), temp.Path("link").c_str()), 0);
    EXPECT_EQ(channel.Listen(temp.Path("link") + "/", "debug"), ChannelResult::kUnsafe);
    // A file where the folder should be.
    std::ofstream(temp.Path("file")) << "x";
    EXPECT_EQ(platform::CheckChannelFolder(temp.Path("file"), true), ChannelResult::kUnsafe);
}

TEST_F(MessageChannelTest, OnlyOwnSocketsAreUsedAndALiveListenerKeepsItsName) {
    // Something other than a socket under the name is never removed or written to.
    ASSERT_EQ(platform::CheckChannelFolder(folder, true), ChannelResult::kOk);
    std::ofstream(folder + "plain") << "keep";
    MessageChannel channel;
    EXPECT_EQ(channel.Listen(folder, "plain"), ChannelResult::kUnsafe);
    EXPECT_EQ(MessageChannel::Send(folder, "plain", "x"), ChannelResult::kUnsafe);
    std::string kept;
    std::getline(std::ifstream(folder + "plain"), kept);
    EXPECT_EQ(kept, "keep");

    ASSERT_EQ(channel.Listen(folder, "debug"), ChannelResult::kOk);
    MessageChannel second;
    EXPECT_EQ(second.Listen(folder, "debug"), ChannelResult::kFailed);
    ExpectDelivered(channel, "still mine");

    // Names that would leave the folder are refused.
    EXPECT_EQ(second.Listen(folder, "../debug"), ChannelResult::kFailed);
    EXPECT_EQ(MessageChannel::Send(folder, "..", "x"), ChannelResult::kFailed);
}

TEST_F(MessageChannelTest, AStaleSocketOfADeadListenerIsReplaced) {
    ASSERT_EQ(platform::CheckChannelFolder(folder, true), ChannelResult::kOk);
    // A socket file left behind without a process.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address = AddressOf(folder + "debug");
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", "x"), ChannelResult::kNoEndpoint);
    MessageChannel channel;
    ASSERT_EQ(channel.Listen(folder, "debug"), ChannelResult::kOk);
    ExpectDelivered(channel, "fresh");
}

// Other users exist only for a test that runs as root: it hands the folder and the
// socket to another user and forges another sender's credentials (which only root
// may do).
TEST_F(MessageChannelTest, OtherUsersFoldersSocketsAndMessagesAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const uid_t other = 65534;
    MessageChannel channel;
    ASSERT_EQ(channel.Listen(folder, "debug"), ChannelResult::kOk);

    // A message that says it comes from another user.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    std::string path = folder + "debug";
    sockaddr_un address = AddressOf(path);
    char body[] = "intruder";
    iovec io{body, sizeof(body) - 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof(address);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_CREDENTIALS;
    c->cmsg_len = CMSG_LEN(sizeof(ucred));
    ucred cred{getpid(), other, other};
    std::memcpy(CMSG_DATA(c), &cred, sizeof(cred));
    ASSERT_EQ(sendmsg(fd, &message, 0), ssize_t(sizeof(body) - 1)) << std::strerror(errno);
    close(fd);
    std::string got;
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kRefused);
    EXPECT_TRUE(got.empty());

    // A socket of another user in our folder.
    ASSERT_EQ(chown(path.c_str(), other, other), 0);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", "x"), ChannelResult::kUnsafe);
    channel.Close();

    // A folder of another user, even with the private mode.
    ASSERT_EQ(chown(temp.Path("chan").c_str(), other, other), 0);
    EXPECT_EQ(channel.Listen(folder, "debug"), ChannelResult::kUnsafe);
    EXPECT_EQ(MessageChannel::Send(folder, "debug", "x"), ChannelResult::kUnsafe);
}

// Without a runtime folder the channel lives in the user's own cache folder (made when
// missing), never in a shared folder another user could make first.
TEST(MessageChannelFolder, RuntimeFolderElseTheUsersCacheFolder) {
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    } saved[] = {{"XDG_RUNTIME_DIR", false, ""}, {"XDG_CACHE_HOME", false, ""}, {"HOME", false, ""}};
    for (Saved& s : saved)
        if (const char* v = getenv(s.name)) s.had = true, s.value = v;
    TempFolder temp;
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(platform::ChannelFolder("qlib"), "/run/user/1000/qlib/");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", temp.Path("cache/deep").c_str(), 1);
    EXPECT_EQ(platform::ChannelFolder("qlib"), temp.Path("cache/deep") + "/qlib/");
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", temp.Path("home").c_str(), 1);
    const std::string folder = platform::ChannelFolder("qlib");
    EXPECT_EQ(folder, temp.Path("home") + "/.cache/qlib/");
    // The cache folder is there (private), and the channel's own folder is made by its
    // first listener, for this user only.
    struct stat st {};
    ASSERT_EQ(stat(temp.Path("home/.cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(platform::CheckChannelFolder(folder, true), ChannelResult::kOk);
    for (const Saved& s : saved) {
        if (s.had)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

}  // namespace
