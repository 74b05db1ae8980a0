/*
 * Checks that a lock file has one holder at a time, between processes and within one, and that
 * unsuitable files, folders and names are refused with a matching result. Each test starts with a
 * successful Acquire in a "run" folder it does not create itself, and the later steps build on
 * what that call left there.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/temp_folder.h"

namespace {

using platform::InstanceLock;
using platform::InstanceLockResult;
using qlibtest::TempFolder;

class InstanceLockTest : public ::testing::Test {
protected:
    TempFolder temp{"qlib-lock"};
    // Must stay declared after temp, because members are initialised in declaration order and this
    // one calls temp.Path.
    std::string folder = temp.Path("run") + "/";
};

TEST_F(InstanceLockTest, OneHolderAtATimeAcrossProcessesAndTheLockEndsWithItsHolder) {
    // The child reports on ready once it has tried the lock, then blocks on done, so it still
    // holds the lock while the parent tries.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        char result = lock.Acquire(folder, "app.lock") == InstanceLockResult::kAcquired ? 'y' : 'n';
        (void)!write(ready[1], &result, 1);
        char wait;
        (void)!read(done[0], &wait, 1);
        // _exit runs no destructors, so the lock object does not release anything either, and the
        // child never returns into the test runner.
        _exit(0);  // the lock goes with the process, without any release call
    }
    char result = 0;
    ASSERT_EQ(read(ready[0], &result, 1), 1);
    EXPECT_EQ(result, 'y');

    InstanceLock second;
    EXPECT_EQ(second.Acquire(folder, "app.lock"), InstanceLockResult::kHeldElsewhere);
    EXPECT_FALSE(second.IsHeld());

    char go = 'x';
    ASSERT_EQ(write(done[1], &go, 1), 1);
    int status = 0;
    // Waiting for the child's end comes first, as the lock is sure to be free only then.
    waitpid(child, &status, 0);
    EXPECT_EQ(second.Acquire(folder, "app.lock"), InstanceLockResult::kAcquired);
    EXPECT_TRUE(second.IsHeld());
    // A second lock object in the same process is another holder too.
    InstanceLock third;
    EXPECT_EQ(third.Acquire(folder, "app.lock"), InstanceLockResult::kHeldElsewhere);
    second.Release();
    EXPECT_EQ(third.Acquire(folder, "app.lock"), InstanceLockResult::kAcquired);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(InstanceLockTest, LinksOtherFilesOpenFoldersAndBadNamesAreRefused) {
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire(folder, "app.lock"), InstanceLockResult::kAcquired);
    lock.Release();
    std::ofstream(temp.Path("target")) << "x";
    // The target is an ordinary file, so the refusal comes from the link itself.
    ASSERT_EQ(symlink(temp.Path("target").c_str(), (folder + "link.lock").c_str()), 0);
    EXPECT_EQ(lock.Acquire(folder, "link.lock"), InstanceLockResult::kUnsafe);
    ASSERT_EQ(mkfifo((folder + "fifo.lock").c_str(), 0600), 0);
    EXPECT_EQ(lock.Acquire(folder, "fifo.lock"), InstanceLockResult::kUnsafe);
    EXPECT_EQ(lock.Acquire(folder, "../app.lock"), InstanceLockResult::kFailed);
    EXPECT_EQ(lock.Acquire(folder, ""), InstanceLockResult::kFailed);
    // Only the folder's mode has changed since "app.lock" was acquired above, so the refusal is
    // due to others being able to read and enter the folder.
    ASSERT_EQ(chmod(temp.Path("run").c_str(), 0755), 0);
    EXPECT_EQ(lock.Acquire(folder, "app.lock"), InstanceLockResult::kUnsafe);
    EXPECT_FALSE(lock.IsHeld());
}

TEST_F(InstanceLockTest, AnotherUsersLockFileIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    InstanceLock lock;
    // Creates the lock file, so that only its owner differs at the second attempt.
    ASSERT_EQ(lock.Acquire(folder, "app.lock"), InstanceLockResult::kAcquired);
    lock.Release();
    ASSERT_EQ(chown((folder + "app.lock").c_str(), 65534, 65534), 0);
    EXPECT_EQ(lock.Acquire(folder, "app.lock"), InstanceLockResult::kUnsafe);
}

}  // namespace
