// The temporary files of writers killed mid-write: recognised by their name, removed
// only when they are of a file the program writes in that folder and their process is
// gone; the user's own files stay, whatever their names.
#include "platform/stale_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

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

TEST(StaleWriterFiles, OnlyTheProgramsOwnFilesOfEndedWritersGo) {
    qlibtest::TempFolder temp;
    const std::string dead = std::to_string(DeadProcess());
    const std::string self = std::to_string(getpid());
    // The files the program writes in the folder.
    const std::set<std::string> written = {"gsave.dat", "save01.sav", "config.cfg", "a"};
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        // Under the program's mark.
        {".gsave.dat." + dead + ".0.qlib-tmp", true},
        {".save01.sav." + dead + ".17.qlib-tmp", true},
        {".config.cfg." + self + ".2.qlib-tmp", false},  // this process may be writing it
        {".config.cfg.1.0.qlib-tmp", false},             // a process that runs
        {".budget." + dead + ".5.qlib-tmp", false},      // not a file the program writes here
        {"gsave.dat." + dead + ".0.qlib-tmp", false},    // no leading dot
        {"." + dead + ".1.qlib-tmp", false},
        // In the form earlier builds gave: only of a file the program writes here.
        {"gsave.dat." + dead + ".0.tmp", true},
        {"save01.sav." + dead + ".17.tmp", true},
        {"config.cfg." + self + ".2.tmp", false},
        {"config.cfg.1.0.tmp", false},
        {"budget." + dead + ".5.tmp", false},  // the user's files, named like temporary ones
        {"notes." + dead + ".4.tmp", false},
        {"budget.2019.5.tmp", false},
        {"notes.tmp", false},
        {"x." + dead + ".tmp", false},
        {"." + dead + ".1.tmp", false},
        {"a." + dead + ".1x.tmp", false},
        {"a." + dead + ".1.tmp.bak", false},
        {"save01.sav", false},
    };
    for (const Case& c : cases) std::ofstream(temp.Path(c.name)) << "x";
    fs::create_directories(temp.Path(".a." + dead + ".3.qlib-tmp"));  // not a plain file
    fs::create_directories(temp.Path("sub"));
    std::ofstream(temp.Path("sub/.a." + dead + ".1.qlib-tmp")) << "x";  // not below the folder

    auto writtenHere = [&](const std::string& name) { return written.count(name) > 0; };
    size_t expected = 0;
    for (const Case& c : cases) expected += c.removed;
    EXPECT_EQ(platform::RemoveStaleWriterFiles(temp.Root(), writtenHere), expected);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temp.Path(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(temp.Path(".a." + dead + ".3.qlib-tmp")));
    EXPECT_TRUE(fs::exists(temp.Path("sub/.a." + dead + ".1.qlib-tmp")));
    EXPECT_EQ(platform::RemoveStaleWriterFiles(temp.Path("missing"), writtenHere), 0u);
}

// The names the writers give are the ones the look at a folder takes for theirs: of the
// target's file name, in its folder, hidden, with the process's number, never twice.
TEST(StaleWriterFiles, AWritersNameTellsItsTargetAndProcess) {
    std::set<std::string> made;
    for (const std::string target : {"/a/b/qsave01.sav", "/a/b/gsave.dat", "config.cfg", "/a/b/x.1.2.tmp"}) {
        for (int i = 0; i < 3; ++i) {
            const std::string path = platform::NewWriterTemporaryPath(target);
            EXPECT_TRUE(made.insert(path).second) << path;
            const size_t slash = target.rfind('/');
            const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
            ASSERT_EQ(path.compare(0, folder.size() + 1, folder + "."), 0) << path;
            platform::WriterTemporary found;
            ASSERT_TRUE(platform::ParseWriterTemporaryName(path.substr(folder.size()), &found)) << path;
            EXPECT_EQ(found.target, target.substr(folder.size()));
            EXPECT_EQ(found.pid, static_cast<unsigned long>(getpid()));
            EXPECT_FALSE(found.earlierBuild);
            EXPECT_FALSE(found.reservation);
        }
    }
    // A reservation's mark tells the name it reserved, as a writer's temporary file does.
    const std::string mark = platform::NewNameReservationPath("/a/b/save201102100900003.sav");
    platform::WriterTemporary found;
    ASSERT_TRUE(platform::ParseWriterTemporaryName(mark.substr(5), &found)) << mark;
    EXPECT_EQ(found.target, "save201102100900003.sav");
    EXPECT_EQ(found.pid, static_cast<unsigned long>(getpid()));
    EXPECT_TRUE(found.reservation);
    EXPECT_FALSE(made.count(mark));
}

// An empty file that reserves a new file's name, beside its writer's mark: a listing
// passes over it, and once its writer is gone the look at the folder removes it with its
// mark, while it is still empty and no running writer reserves that name again; the
// mark alone goes when the file took its name before the writer ended.
TEST(StaleWriterFiles, AKilledWritersReservationGoesWithItsMarkWhileItIsOnlyThat) {
    qlibtest::TempFolder temp;
    const std::string dead = std::to_string(DeadProcess());
    const std::string self = std::to_string(getpid());
    const auto mark = [](const std::string& target, const std::string& pid) {
        return "." + target + "." + pid + ".0.qlib-name";
    };
    struct Case {
        const char* what;
        std::string target;
        const char* bytes;  // nullptr: no file at the name
        std::vector<std::string> writers;
        bool targetRemoved;
        std::vector<bool> marksRemoved;
    } cases[] = {
        {"a killed writer's reservation", "save201102100900000.sav", "", {dead}, true, {true}},
        {"a save that took its name before its writer ended", "save201102100900001.sav", "x", {dead}, false, {true}},
        {"reserved again by a running writer", "save201102100900002.sav", "", {dead, self}, false, {true, false}},
        {"a running writer's reservation", "save201102100900003.sav", "", {self}, false, {false}},
        {"a file kept aside, of a name not written here",
         "gsave.dat.20110210-090000.damaged",
         "",
         {dead},
         true,
         {true}},
        {"a mark whose writer ended before the reservation", "save201102100900004.sav", nullptr, {dead}, false, {true}},
        {"an empty file of the user's with no mark", "save201102100900005.sav", "", {}, false, {}},
    };
    for (const Case& c : cases) {
        if (c.bytes) std::ofstream(temp.Path(c.target)) << c.bytes;
        for (const std::string& pid : c.writers) std::ofstream(temp.Path(mark(c.target, pid))).flush();
    }
    EXPECT_FALSE(platform::IsNameReservation(temp.Path(cases[1].target)));  // it has bytes
    EXPECT_FALSE(platform::IsNameReservation(temp.Path(cases[6].target)));  // no mark
    for (const Case* c : {&cases[0], &cases[2], &cases[3], &cases[4]})
        EXPECT_TRUE(platform::IsNameReservation(temp.Path(c->target))) << c->what;

    size_t expected = 0;
    for (const Case& c : cases) {
        expected += c.targetRemoved;
        for (const bool removed : c.marksRemoved) expected += removed;
    }
    const auto savesHere = [](const std::string& name) { return name.size() == 23; };
    EXPECT_EQ(platform::RemoveStaleWriterFiles(temp.Root(), savesHere), expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fs::exists(temp.Path(c.target)), c.bytes && !c.targetRemoved);
        for (size_t i = 0; i < c.writers.size(); ++i)
            EXPECT_EQ(fs::exists(temp.Path(mark(c.target, c.writers[i]))), !c.marksRemoved[i]) << c.writers[i];
    }
}

// What a folder reserves is read again once the folder changed: a reservation made after
// a look at a folder that had none is one, and a name whose mark went is free.
TEST(StaleWriterFiles, AReservationMadeOrEndedAfterALookIsSeen) {
    qlibtest::TempFolder temp;
    const std::string a = temp.Path("save201102100900000.sav"), b = temp.Path("save201102100900001.sav");
    const std::string mark =
        "." + std::string("save201102100900000.sav") + "." + std::to_string(getpid()) + ".0.qlib-name";
    std::ofstream(a).flush();
    std::ofstream(b).flush();
    // A folder last changed long ago, whose reserved names may be kept.
    const auto settle = [&] {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, temp.Root().c_str(), times, 0), 0);
    };
    settle();
    EXPECT_FALSE(platform::IsNameReservation(a));
    std::ofstream(temp.Path(mark)).flush();
    EXPECT_TRUE(platform::IsNameReservation(a));
    settle();
    EXPECT_TRUE(platform::IsNameReservation(a));
    EXPECT_FALSE(platform::IsNameReservation(b));
    fs::remove(temp.Path(mark));
    EXPECT_FALSE(platform::IsNameReservation(a));
}

}  // namespace
