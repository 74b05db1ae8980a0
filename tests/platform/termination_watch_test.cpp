// The termination watch's two limits, in a child process of their own (the watch ends
// the process): an end that never begins ends at the grace, and an end that began but is
// held up (a window manager or a disk slow to answer) ends at the end limit, with the
// last words said in both; a watch that stops before the limit leaves the end alone.
#include "platform/termination_watch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <new>

namespace {

// Steps of 10 ms the child counts while it waits for the watch: the watch's limits are a
// few dozen of them, the child gives up after far more.
constexpr int kStepMs = 10;
constexpr int kSteps = 1000;

struct Shared {
    std::atomic<int> steps{0};
    std::atomic<bool> lastWords{false};
    std::atomic<bool> requested{false};
};

// Runs body in a child and returns its wait status (-1: no child).
int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

int WaitInSteps(Shared* shared) {
    for (int i = 0; i < kSteps; ++i) {
        shared->steps.store(i + 1);
        ::usleep(kStepMs * 1000);
    }
    return 20;  // the watch never ended the process
}

TEST(TerminationWatch, AnEndHeldUpAfterItBeganEndsAtTheEndLimitWithTheLastWords) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;
    constexpr int kGraceMs = 100, kEndMs = 300;
    const struct {
        const char* what;
        bool begun;
        int limitMs;
    } cases[] = {
        {"the end never begins", false, kGraceMs},
        {"the end began and is held up", true, kEndMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shared->steps.store(0);
        shared->lastWords.store(false);
        shared->requested.store(false);
        const int status = InChild([&] {
            platform::TerminationWatch watch([shared] { shared->lastWords.store(true); }, kGraceMs, kEndMs);
            ::raise(SIGTERM);
            shared->requested.store(platform::TerminationWatch::Requested());
            if (c.begun) platform::TerminationWatch::EndBegun();
            return WaitInSteps(shared);
        });
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "20: the watch let the end run on";
        EXPECT_TRUE(shared->lastWords.load());
        EXPECT_TRUE(shared->requested.load());
        // Not before the limit; long before the child gives up (a busy machine only makes
        // the steps slower).
        EXPECT_GE(shared->steps.load(), c.limitMs / kStepMs / 2);
        EXPECT_LT(shared->steps.load(), kSteps / 2);
    }
    ::munmap(memory, sizeof(Shared));
}

TEST(TerminationWatch, AWatchThatStopsBeforeItsLimitLeavesTheEndAlone) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;
    const int status = InChild([&] {
        {
            platform::TerminationWatch watch([shared] { shared->lastWords.store(true); }, 200, 400);
            ::raise(SIGTERM);
            platform::TerminationWatch::EndBegun();
        }
        ::usleep(600 * 1000);
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(shared->lastWords.load());
    ::munmap(memory, sizeof(Shared));
}

// Last words that take long (a write held up by a busy disk) get until the last limit:
// the process is gone then, whether they are done or not; last words that are done
// sooner end it at once. Either way the process leaves by the watch's exit.
TEST(TerminationWatch, LastWordsEndByTheLastLimitAndEndTheProcessOnceSaid) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;
    // The last limit lies far from the end limit: a process that the sanitizers check as
    // it exits (a second or so) still ends well before it when its last words are done.
    constexpr int kGraceMs = 50, kEndMs = 100, kGoneMs = 3000;
    const struct {
        const char* what;
        int wordsMs;    // how long the last words take
        int atLeastMs;  // the least the child counts before its end
        int atMostMs;   // the most (busy machines only make the steps slower)
    } cases[] = {
        {"last words that never end", 100000, kGoneMs, 8000},
        {"last words said at once", 0, kEndMs, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shared->steps.store(0);
        shared->lastWords.store(false);
        const int status = InChild([&] {
            platform::TerminationWatch watch(
                [shared, &c] {
                    shared->lastWords.store(true);
                    ::usleep(useconds_t(c.wordsMs) * 1000);
                },
                kGraceMs, kEndMs, kGoneMs);
            ::raise(SIGTERM);
            platform::TerminationWatch::EndBegun();
            return WaitInSteps(shared);
        });
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "20: the watch let the end run on";
        EXPECT_TRUE(shared->lastWords.load());
        EXPECT_GE(shared->steps.load(), c.atLeastMs / kStepMs / 2);
        EXPECT_LT(shared->steps.load(), c.atMostMs / kStepMs);
    }
    ::munmap(memory, sizeof(Shared));
}

// A write under way when the request comes (a save the player confirmed) counts as an
// end begun: the grace does not cut it. One done before the end limit ends the process
// without its cut words; one still under way at the end limit has them said, after the
// last words, as the process ends.
struct Said : Shared {
    std::atomic<int> order{0};    // the words in the order said: 1 the last words, 2 the cut words
    std::atomic<int> written{0};  // steps of the write
    std::atomic<int> cutSaidAt{0};
};

TEST(TerminationWatch, AWriteCutAtTheEndLimitSaysSoAfterTheLastWords) {
    void* memory = ::mmap(nullptr, sizeof(Said), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Said;
    constexpr int kGraceMs = 50, kEndMs = 300, kGoneMs = 1000;
    const struct {
        const char* what;
        int writeMs;  // how long the write takes
        bool cut;
    } cases[] = {
        {"a write done before the end limit", 150, false},
        {"a write that outlasts the end limit", 100000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shared->steps.store(0);
        shared->lastWords.store(false);
        shared->order.store(0);
        shared->cutSaidAt.store(0);
        shared->written.store(0);
        const int status = InChild([&] {
            platform::TerminationWatch watch(
                [shared] {
                    shared->lastWords.store(true);
                    shared->order.store(shared->order.load() * 10 + 1);
                },
                kGraceMs, kEndMs, kGoneMs);
            {
                const platform::TerminationWatch::Writing writing([shared] {
                    shared->cutSaidAt.store(shared->written.load());
                    shared->order.store(shared->order.load() * 10 + 2);
                });
                ::raise(SIGTERM);
                for (int i = 0; i * kStepMs < c.writeMs && i < kSteps; ++i) {
                    shared->written.store(i + 1);
                    ::usleep(kStepMs * 1000);
                }
            }
            return WaitInSteps(shared);  // the end never begins after the write
        });
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
        EXPECT_TRUE(shared->lastWords.load());
        EXPECT_EQ(shared->order.load(), c.cut ? 12 : 1);
        if (c.cut) {
            EXPECT_GE(shared->cutSaidAt.load(), kEndMs / kStepMs / 2);
        }
        // Not cut by the grace: the write ran on past it.
        EXPECT_GE(shared->written.load(), (c.cut ? kEndMs : c.writeMs) / kStepMs / 2);
    }
    ::munmap(memory, sizeof(Said));
}

// With KeepToTheEnd (the program's own entry), a watch that its owner lets go after a
// request still watches the end that follows: an end held up past the limit is ended
// with the last words. A watch let go before any request leaves the process alone.
TEST(TerminationWatch, KeptToTheEndAWatchLetGoAfterARequestStillEndsTheProcess) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;
    constexpr int kKeptSteps = 600;  // 6 s, far past the limits and a sanitizer's exit
    for (const bool request : {true, false}) {
        SCOPED_TRACE(request ? "a request, then the watch let go" : "the watch let go without a request");
        shared->steps.store(0);
        shared->lastWords.store(false);
        const int status = InChild([&] {
            platform::TerminationWatch::KeepToTheEnd();
            {
                platform::TerminationWatch watch([shared] { shared->lastWords.store(true); }, 100, 200, 400);
                if (request) {
                    ::raise(SIGTERM);
                    platform::TerminationWatch::EndBegun();
                }
            }
            // The end goes on after the watch's owner: held up far past the limits.
            for (int i = 0; i < kKeptSteps; ++i) {
                shared->steps.store(i + 1);
                ::usleep(kStepMs * 1000);
            }
            return 0;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (request) {
            EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "the end after the watch's owner went unwatched";
            EXPECT_TRUE(shared->lastWords.load());
            EXPECT_LT(shared->steps.load(), kKeptSteps);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_FALSE(shared->lastWords.load());
            EXPECT_EQ(shared->steps.load(), kKeptSteps);
        }
    }
    ::munmap(memory, sizeof(Shared));
}

}  // namespace

// The start's watch, made from its first moment, and the game's inside it once the game
// knows what to write: the game's last words are said at a request while it lives (also
// for a request that came before it was made: the request stays noted), the start's
// terms hold again once it has gone, and the handlers stay as long as either lives.
struct Words : Shared {
    std::atomic<int> said{0};  // 1 the start's words, 2 the game's
};

TEST(TerminationWatch, AWatchMadeInsideAnotherGivesARequestItsWordsWhileItLives) {
    void* memory = ::mmap(nullptr, sizeof(Words), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Words;
    constexpr int kGraceMs = 100, kEndMs = 200;
    enum class When { kInnerLives, kBeforeInner, kAfterInner };
    const struct {
        const char* what;
        When when;
        int said;
    } cases[] = {
        {"a request while the game's watch lives", When::kInnerLives, 2},
        {"a request before the game's watch is made", When::kBeforeInner, 2},
        {"a request after the game's watch has gone", When::kAfterInner, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shared->steps.store(0);
        shared->said.store(0);
        shared->requested.store(false);
        const int status = InChild([&] {
            platform::TerminationWatch start([shared] { shared->said.store(1); }, kGraceMs, kEndMs);
            if (c.when == When::kBeforeInner) ::raise(SIGTERM);
            {
                platform::TerminationWatch game([shared] { shared->said.store(2); }, kGraceMs, kEndMs);
                if (c.when == When::kInnerLives) ::raise(SIGTERM);
                shared->requested.store(platform::TerminationWatch::Requested());
                if (c.when != When::kAfterInner) return WaitInSteps(shared);
            }
            ::raise(SIGTERM);
            shared->requested.store(platform::TerminationWatch::Requested());
            return WaitInSteps(shared);
        });
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "20: the watch let the end run on";
        EXPECT_TRUE(shared->requested.load());
        EXPECT_EQ(shared->said.load(), c.said);
        EXPECT_LT(shared->steps.load(), kSteps / 2);
    }
    ::munmap(memory, sizeof(Words));
}
