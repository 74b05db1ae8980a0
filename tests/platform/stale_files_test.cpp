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

// This machine's name as its writers put it in their names.
std::string ThisMachine() {
    const std::string path = platform::NewWriterTemporaryPath("x");
    platform::WriterTemporary found;
    return platform::ParseWriterTemporaryName(path, &found) ? found.machine : std::string();
}

// Sets a file's last write to seconds ago (a negative count: ahead of now).
void WrittenAgo(const std::string& path, int64_t seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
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
            // The machine it runs on, as the name of the writers there.
            EXPECT_FALSE(found.machine.empty()) << path;
            EXPECT_EQ(found.machine, ThisMachine());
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

// A folder shared by two machines: the names tell each machine's writers apart. Another
// machine's processes cannot be seen from here (a number that is dead here may run
// there), so its temporary files and reservations are kept, whatever their number, until
// they have gone unwritten longer than any write takes; then they go as a dead writer's
// do. This machine's go once their process ended, and so do the names earlier builds gave,
// which carry no machine.
TEST(StaleWriterFiles, AnotherMachinesFilesStayUntilTheyAreOlderThanAnyWrite) {
    qlibtest::TempFolder temp;
    const std::string dead = std::to_string(DeadProcess());
    const std::string self = std::to_string(getpid());
    const std::string here = ThisMachine();
    ASSERT_FALSE(here.empty()) << "this machine's writers put no machine in their names";
    const std::string there = here == "other-machine" ? "another-machine" : "other-machine";
    const int64_t old = platform::kOtherMachineWriterSeconds + 3600;
    const int64_t fresh = platform::kOtherMachineWriterSeconds - 3600;
    const auto named = [](const std::string& target, const std::string& writer, const char* suffix) {
        return "." + target + "." + writer + ".0" + suffix;
    };
    struct Case {
        const char* what;
        std::string target;
        std::string writer;  // "<pid>@<machine>" or "<pid>"
        const char* suffix;  // a temporary file, or a reservation's mark beside an empty target
        int64_t age;         // seconds since the last write of the mark (and of the target)
        bool removed;
    } cases[] = {
        {"another machine's fresh temporary file", "gsave.dat", dead + "@" + there, ".qlib-tmp", 60, false},
        {"another machine's temporary file a little short of the age", "save201102100900000.sav", dead + "@" + there,
         ".qlib-tmp", fresh, false},
        {"another machine's temporary file written ahead of this clock", "config.cfg", dead + "@" + there, ".qlib-tmp",
         -3600, false},
        {"another machine's old temporary file", "save201102100900001.sav", dead + "@" + there, ".qlib-tmp", old, true},
        {"another machine's old temporary file of the user's own name", "budget", dead + "@" + there, ".qlib-tmp", old,
         false},
        {"another machine's fresh reservation", "save201102100900002.sav", dead + "@" + there, ".qlib-name", 60, false},
        {"another machine's old reservation", "save201102100900003.sav", dead + "@" + there, ".qlib-name", old, true},
        {"this machine's ended writer's temporary file", "save201102100900004.sav", dead + "@" + here, ".qlib-tmp", 60,
         true},
        {"this machine's running writer's temporary file", "save201102100900005.sav", self + "@" + here, ".qlib-tmp",
         old, false},
        {"this machine's ended writer's reservation", "save201102100900006.sav", dead + "@" + here, ".qlib-name", 60,
         true},
        {"an earlier build's temporary file, of an ended writer", "save201102100900007.sav", dead, ".qlib-tmp", 60,
         true},
        {"an earlier build's reservation, of an ended writer", "save201102100900008.sav", dead, ".qlib-name", 60, true},
    };
    const std::set<std::string> written = {"gsave.dat", "config.cfg"};
    const auto writtenHere = [&](const std::string& name) { return written.count(name) || name.size() == 23; };
    for (const Case& c : cases) {
        const std::string mark = temp.Path(named(c.target, c.writer, c.suffix));
        std::ofstream(mark) << (c.suffix[3] == 't' ? "part of a file" : "");
        ASSERT_NO_FATAL_FAILURE(WrittenAgo(mark, c.age));
        if (c.suffix[3] == 'n') {
            std::ofstream(temp.Path(c.target)).flush();
            ASSERT_NO_FATAL_FAILURE(WrittenAgo(temp.Path(c.target), c.age));
            EXPECT_TRUE(platform::IsNameReservation(temp.Path(c.target))) << c.what;
        }
    }
    size_t expected = 0;
    for (const Case& c : cases) expected += c.removed ? (c.suffix[3] == 'n' ? 2 : 1) : 0;
    EXPECT_EQ(platform::RemoveStaleWriterFiles(temp.Root(), writtenHere), expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fs::exists(temp.Path(named(c.target, c.writer, c.suffix))), !c.removed);
        if (c.suffix[3] == 'n') {
            EXPECT_EQ(fs::exists(temp.Path(c.target)), !c.removed);
        }
    }
}

// Names that only look like a writer's with a machine are no writer's: kept.
TEST(StaleWriterFiles, ANameWithAMachineIsOnlyTheProgramsMark) {
    for (const char* name : {".gsave.dat.12@.0.qlib-tmp", ".gsave.dat.@host.0.qlib-tmp", ".gsave.dat.12@a b.0.qlib-tmp",
                             ".gsave.dat.12@host.x.qlib-tmp", "gsave.dat.12@host.0.tmp"})
        EXPECT_FALSE(platform::ParseWriterTemporaryName(name, nullptr)) << name;
    platform::WriterTemporary found;
    ASSERT_TRUE(platform::ParseWriterTemporaryName(".gsave.dat.12@host-1_b.3.qlib-tmp", &found));
    EXPECT_EQ(found.target, "gsave.dat");
    EXPECT_EQ(found.pid, 12u);
    EXPECT_EQ(found.machine, "host-1_b");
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
