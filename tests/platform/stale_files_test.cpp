// The temporary files of writers killed mid-write: recognised by their name, removed
// only when their process is gone.
#include "platform/stale_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The number of a process that has ended.
pid_t DeadProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST(StaleWriterFiles, OnlyFilesOfEndedWritersGo) {
    qlibtest::TempFolder temp;
    const std::string dead = std::to_string(DeadProcess());
    const std::string self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"gsave.dat." + dead + ".0.tmp", true},
        {"save01.sav." + dead + ".17.tmp", true},
        {"config.cfg." + self + ".2.tmp", false},  // this process may be writing it
        {"config.cfg.1.0.tmp", false},             // a process that runs
        {"notes.tmp", false},
        {"x." + dead + ".tmp", false},
        {"." + dead + ".1.tmp", false},
        {"a." + dead + ".1x.tmp", false},
        {"a." + dead + ".1.tmp.bak", false},
        {"save01.sav", false},
    };
    for (const Case& c : cases) std::ofstream(temp.Path(c.name)) << "x";
    fs::create_directories(temp.Path("folder." + dead + ".3.tmp"));  // not a plain file
    fs::create_directories(temp.Path("sub"));
    std::ofstream(temp.Path("sub/deep." + dead + ".1.tmp")) << "x";  // not below the folder

    size_t expected = 0;
    for (const Case& c : cases) expected += c.removed;
    EXPECT_EQ(platform::RemoveStaleWriterFiles(temp.Root()), expected);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temp.Path(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(temp.Path("folder." + dead + ".3.tmp")));
    EXPECT_TRUE(fs::exists(temp.Path("sub/deep." + dead + ".1.tmp")));
    EXPECT_EQ(platform::RemoveStaleWriterFiles(temp.Path("missing")), 0u);
}

}  // namespace
