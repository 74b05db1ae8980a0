// Replacing files the user owns: the settings writer never replaces a file it could
// not read, keeps the file's mode, and every replacement syncs the folder.
#include "platform/file_replace.h"
#include "common/read_file.h"
#include "common/write_fault.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "platform/stale_files.h"

namespace fs = std::filesystem;

namespace {

using qlibtest::ReadFile;

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::mutex g_syncLock;
std::vector<std::string> g_synced;
void RecordSync(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_syncLock);
    g_synced.push_back(folder);
}

class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qlib-replace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        g_synced.clear();
        platform::SetFolderSyncObserver(RecordSync);
    }
    void TearDown() override {
        platform::SetFolderSyncObserver(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    size_t Entries() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
    std::string dir;
};

const char kSixKeys[] =
    "[setting]\r\nscreen=window\r\npos=10,20\r\nvolume=80\r\n[config]\r\nenable_d3d=FALSE\r\nfont=gothic\r\nspeed="
    "3\r\n";

// A settings file that exists but cannot be read must not be replaced by the one key
// being written. The reader runs without the rights to read it (as root, the check
// runs in a child that gives them up).
TEST_F(FileReplace, UnreadableSettingsFileIsLeftAlone) {
    const std::string path = dir + "/config.cfg";
    WriteAll(path, kSixKeys);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::getuid() == 0) {
            // The file belongs to the unprivileged user, who may only write it.
            if (::chown(path.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        }
        if (::chmod(path.c_str(), 0200) != 0) _exit(4);
        const bool written = platform::WriteProfileString(path, "setting", "screen", "full");
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write went through";
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    EXPECT_EQ(ReadFile(path), kSixKeys);
    EXPECT_EQ(Entries(), 1u);  // no temporary file left behind
}

// A readable file keeps its mode through a write; a missing one starts empty. Each
// replacement syncs the folder it happened in.
TEST_F(FileReplace, SettingsWriteKeepsModeAndSyncsTheFolder) {
    const std::string path = dir + "/config.cfg";
    WriteAll(path, kSixKeys);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(platform::WriteProfileString(path, "setting", "screen", "full"));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(platform::ReadProfileString(path, "config", "speed", ""), "3");
    EXPECT_EQ(platform::ReadProfileString(path, "setting", "screen", ""), "full");
    EXPECT_EQ(g_synced, std::vector<std::string>{dir});
    const std::string fresh = dir + "/new.cfg";
    ASSERT_TRUE(platform::WriteProfileString(fresh, "a", "b", "c"));
    EXPECT_EQ(ReadFile(fresh), "[a]\r\nb=c\r\n");
    EXPECT_EQ(g_synced.size(), 2u);
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(FileReplace, ReadWholeFileTellsMissingFromFailed) {
    std::string text = "x";
    EXPECT_EQ(platform::ReadWholeFile(dir + "/none", &text), platform::FileRead::kMissing);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(platform::ReadWholeFile(dir, &text), platform::FileRead::kFailed);  // a folder
    WriteAll(dir + "/f", "abc");
    EXPECT_EQ(platform::ReadWholeFile(dir + "/f/x", &text), platform::FileRead::kFailed);
    EXPECT_EQ(platform::ReadWholeFile(dir + "/f", &text), platform::FileRead::kRead);
    EXPECT_EQ(text, "abc");
}

TEST_F(FileReplace, WriteFileReplacing) {
    const std::string path = dir + "/save.dat";
    ASSERT_TRUE(platform::WriteFileReplacing(path, "one"));
    ASSERT_TRUE(platform::WriteFileReplacing(path, "two"));
    EXPECT_EQ(ReadFile(path), "two");
    EXPECT_EQ(g_synced, (std::vector<std::string>{dir, dir}));
    // A folder that does not exist: nothing is written, nothing synced.
    EXPECT_FALSE(platform::WriteFileReplacing(dir + "/no/x", "z"));
    EXPECT_EQ(g_synced.size(), 2u);
    // A folder in the target's place cannot be replaced; the temporary file goes.
    fs::create_directory(dir + "/sub");
    EXPECT_FALSE(platform::WriteFileReplacing(dir + "/sub", "z"));
    EXPECT_EQ(Entries(), 2u);
}

}  // namespace

namespace {

TEST_F(FileReplace, ANewFileNeverReplacesOneThatExistsAndLeavesNoTemporaryFile) {
    const std::string fresh = dir + "/fresh.sav", taken = dir + "/taken.sav", link = dir + "/link.sav";
    WriteAll(taken, "theirs");
    fs::create_symlink(dir + "/nowhere", link);  // a dangling link is a name in use too
    WriteAll(dir + "/source", "ours");
    struct Case {
        std::string target;
        platform::NewFile result;
        std::string after;
    };
    const Case cases[] = {
        {fresh, platform::NewFile::kWritten, "ours"},
        {taken, platform::NewFile::kExists, "theirs"},
        {fresh, platform::NewFile::kExists, "ours"},  // the second write finds the first
        {dir + "/missing/x.sav", platform::NewFile::kFailed, ""},
    };
    // Written from memory or copied under a temporary name, on a file system with every
    // way of taking a new name or with fewer.
    const auto toCopy = [](platform::FileCopy copy) {
        switch (copy) {
            case platform::FileCopy::kCopied: return platform::NewFile::kWritten;
            case platform::FileCopy::kExists: return platform::NewFile::kExists;
            default: return platform::NewFile::kFailed;
        }
    };
    platform::SetUnnamedCopies(false);
    for (const qlibtest::NameWays& ways : qlibtest::kNameWays) {
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(std::string(ways.what) + (copied ? ", copied" : ", from memory"));
            const qlibtest::LackingNameWays lacking(ways.noReplaceRename, ways.hardLink);
            fs::remove(fresh);
            for (const Case& c : cases) {
                g_synced.clear();
                const platform::NewFile result = copied ? toCopy(platform::CopyNewFile(dir + "/source", c.target))
                                                        : platform::WriteNewFile(c.target, "ours");
                EXPECT_EQ(result, c.result) << c.target;
                EXPECT_EQ(ReadFile(c.target), c.after) << c.target;
                EXPECT_EQ(g_synced.size(), c.result == platform::NewFile::kWritten ? 1u : 0u) << c.target;
            }
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(Entries(), 4u);  // source, fresh, taken, link: no temporary file anywhere
        }
    }
    platform::SetUnnamedCopies(true);
}

}  // namespace

namespace {

// A copy, made unnamed (where the file system has such files) or under a temporary name
// (where it has none): whole, it has the source's bytes and times under the target's
// name; a name another file takes meanwhile keeps that file; a run killed in the middle
// leaves nothing where the copy is unnamed, and elsewhere a temporary file under the
// program's mark that the look for killed writers' files removes.
TEST_F(FileReplace, ACopyKilledInTheMiddleLeavesNothingOrAFileTheNextLookRemoves) {
    const std::string source = dir + "/source.sav", target = dir + "/copy.sav";
    std::string bytes(3 * platform::kCopyBlockBytes + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + (i >> 20));
    WriteAll(source, bytes);
    const fs::file_time_type made = fs::file_time_type::clock::now() - std::chrono::hours(20);
    fs::last_write_time(source, made);
    enum class End { kWhole, kNameTaken, kKilled };
    for (const bool unnamed : {true, false}) {
        for (const End end : {End::kWhole, End::kNameTaken, End::kKilled}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + ", end " + std::to_string(int(end)));
            fs::remove(target);
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                platform::SetUnnamedCopies(unnamed);
                int asked = 0;
                // Asked before each block: the second time, one block is written.
                const platform::FileCopy result = platform::CopyNewFile(source, target, [&] {
                    if (++asked == 2 && end == End::kKilled) ::raise(SIGKILL);
                    if (asked == 2 && end == End::kNameTaken) WriteAll(target, "theirs");
                    return false;
                });
                _exit(int(result));
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (end == End::kKilled) {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            } else {
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status),
                          int(end == End::kWhole ? platform::FileCopy::kCopied : platform::FileCopy::kExists));
            }
            if (end == End::kWhole) {
                EXPECT_TRUE(ReadFile(target) == bytes);
                EXPECT_EQ(fs::last_write_time(target), made);
            }
            if (end == End::kNameTaken) {
                EXPECT_EQ(ReadFile(target), "theirs");
            }
            // What else the folder holds: only a killed named copy's temporary file.
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string name = e.path().filename().string();
                if (name != "source.sav" && name != "copy.sav") left.push_back(name);
            }
            if (end != End::kKilled || unnamed) {
                EXPECT_TRUE(left.empty()) << left[0];
                continue;
            }
            ASSERT_EQ(left.size(), 1u);
            platform::WriterTemporary found;
            ASSERT_TRUE(platform::ParseWriterTemporaryName(left[0], &found)) << left[0];
            EXPECT_EQ(found.target, "copy.sav");
            EXPECT_FALSE(found.earlierBuild);
            EXPECT_EQ(platform::RemoveStaleWriterFiles(dir, [](const std::string& name) { return name == "copy.sav"; }),
                      1u);
            EXPECT_FALSE(fs::exists(dir + "/" + left[0]));
        }
    }
}

}  // namespace

namespace {

// Where a name is reserved by an empty file (no no-replace rename, no hard links) and the
// rename over the reservation fails, the reservation goes only while it is still the
// empty file made for it: a file another writer put at the name meanwhile (a save of its
// own, or an empty file it just reserved) stays, and so does the file to be renamed.
std::string g_reservedName;
const char* g_putThere = nullptr;  // what is put at the reserved name before the rename fails (null: nothing)
int FailTheRenameOverAReservationAfterAnotherFileTakesIt(platform::WriteStep step) {
    if (step == platform::WriteStep::kNoReplaceRename) return EINVAL;
    if (step == platform::WriteStep::kHardLink) return EPERM;
    if (step != platform::WriteStep::kReservedRename) return 0;
    if (g_putThere) {
        const std::string other = g_reservedName + ".other";
        WriteAll(other, g_putThere);
        std::rename(other.c_str(), g_reservedName.c_str());
    }
    return EIO;
}

TEST_F(FileReplace, AFailedRenameOverAReservationLeavesAnotherWritersFileAtTheName) {
    const std::string from = dir + "/.save.sav.tmp", to = dir + "/save201102100900000.sav";
    const struct {
        const char* what;
        const char* putThere;
    } cases[] = {
        {"another writer's save", "theirs"},
        {"another writer's empty file", ""},
        {"nothing: the reservation goes", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(from, "ours");
        fs::remove(to);
        g_reservedName = to;
        g_putThere = c.putThere;
        platform::SetWriteFaultForTests(&FailTheRenameOverAReservationAfterAnotherFileTakesIt);
        const bool renamed = platform::RenameNoReplace(from, to);
        const int error = errno;
        platform::SetWriteFaultForTests(nullptr);
        EXPECT_FALSE(renamed);
        EXPECT_EQ(error, EIO);
        EXPECT_EQ(ReadFile(from), "ours");
        if (c.putThere) {
            ASSERT_TRUE(fs::exists(to)) << "the other writer's file at the name was removed";
            EXPECT_EQ(ReadFile(to), c.putThere);
        } else {
            EXPECT_FALSE(fs::exists(to));
        }
        EXPECT_EQ(Entries(), c.putThere ? 2u : 1u);  // the reservation's mark went
    }
}

}  // namespace
