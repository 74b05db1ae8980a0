// Folder listing, file information and times, and the steps of a file replaced in one
// rename, on a real temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/read_file.h"
#include "common/temp_folder.h"
#include "common/write_fault.h"
#include "platform/file_info.h"
#include "platform/file_open.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "platform/file_times.h"
#include "platform/folder_list.h"

namespace {

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

using qlibtest::ReadFile;

}  // namespace

TEST(FileSystem, FolderListNamesEveryEntryButDots) {
    qlibtest::TempFolder dir;
    Write(dir.Path("a.sav"), "a");
    Write(dir.Path("B.SAV"), "b");
    ASSERT_TRUE(platform::GetFileInfo(dir.Root(), nullptr));
    platform::FolderList list;
    ASSERT_TRUE(list.Open(dir.Root()));
    std::vector<std::string> names;
    std::string name;
    while (list.Next(&name)) names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.SAV", "a.sav"}));
    EXPECT_FALSE(list.Next(&name));  // stays at the end
    list.Close();
    EXPECT_FALSE(list.IsOpen());
    EXPECT_FALSE(list.Open(dir.Path("missing")));
}

TEST(FileSystem, InfoAndTimes) {
    qlibtest::TempFolder dir;
    const std::string file = dir.Path("f.bin");
    Write(file, "12345");
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(file, &info));
    EXPECT_TRUE(info.isRegular);
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.size, 5u);
    ASSERT_TRUE(platform::GetFileInfo(dir.Root(), &info));
    EXPECT_TRUE(info.isFolder);
    EXPECT_FALSE(platform::GetFileInfo(dir.Path("missing"), &info));
    EXPECT_EQ(errno, ENOENT);

    const platform::FileStamp access{1000000000, 5}, write{1200000000, 123456700};
    ASSERT_TRUE(platform::SetFileTimes(file, access, write));
    ASSERT_TRUE(platform::GetFileInfo(file, &info));
    EXPECT_EQ(info.accessTime.seconds, access.seconds);
    EXPECT_EQ(info.writeTime.seconds, write.seconds);
    EXPECT_EQ(info.writeTime.nanoseconds, write.nanoseconds);
    // 1970-01-01 is 11644473600 s after 1601-01-01; earlier moments clamp to 0.
    EXPECT_EQ(platform::ToFileTime({0, 0}), 116444736000000000ull);
    EXPECT_EQ(platform::ToFileTime({1, 999}), 116444736010000009ull);
    EXPECT_EQ(platform::ToFileTime({-11644473601, 0}), 0u);
    EXPECT_FALSE(platform::SetFileTimes(dir.Path("missing"), access, write));

    // A link: followed by GetFileInfo, described as itself by GetLinkInfo.
    ASSERT_EQ(::symlink(file.c_str(), dir.Path("link").c_str()), 0);
    ASSERT_TRUE(platform::GetFileInfo(dir.Path("link"), &info));
    EXPECT_TRUE(info.isRegular);
    ASSERT_TRUE(platform::GetLinkInfo(dir.Path("link"), &info));
    EXPECT_FALSE(info.isRegular);
    EXPECT_FALSE(info.isFolder);
    ASSERT_EQ(::symlink(dir.Path("missing").c_str(), dir.Path("dangling").c_str()), 0);
    EXPECT_FALSE(platform::GetFileInfo(dir.Path("dangling"), &info));
    EXPECT_TRUE(platform::GetLinkInfo(dir.Path("dangling"), &info));
    ASSERT_TRUE(platform::GetLinkInfo(file, &info));
    EXPECT_TRUE(info.isRegular);
    EXPECT_EQ(info.size, 5u);
}

TEST(FileSystem, NewFileReplacesTheOldOneInOneRename) {
    qlibtest::TempFolder dir;
    const std::string target = dir.Path("t.dat"), temp = dir.Path("t.dat.tmp");
    Write(target, "old");
    std::FILE* f = platform::CreateNewFile(temp, 0640);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(platform::CreateNewFile(temp), nullptr);  // exclusive
    EXPECT_EQ(errno, EEXIST);
    std::fputs("new", f);
    EXPECT_TRUE(platform::SyncFile(f));
    std::fclose(f);
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(temp, &info));
    EXPECT_EQ(info.permissions, 0640u);
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_TRUE(platform::ReplaceWithFile(temp, target));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_FALSE(platform::GetFileInfo(temp, nullptr));
    EXPECT_TRUE(platform::RemoveFile(target));
    EXPECT_FALSE(platform::RemoveFile(target));
    EXPECT_NE(platform::ProcessId(), 0u);
}

// Whatever ways of taking a name the file system has: a name in use, even by a dangling
// link, is never taken, a free one is, and nothing else is left in the folder.
TEST(FileSystem, RenameNoReplaceNeverTakesTheTargetsPlace) {
    for (const qlibtest::NameWays& ways : qlibtest::kNameWays) {
        SCOPED_TRACE(ways.what);
        qlibtest::TempFolder folder;
        ASSERT_FALSE(folder.Root().empty());
        const qlibtest::LackingNameWays lacking(ways.noReplaceRename, ways.hardLink);
        const std::string a = folder.Path("a"), b = folder.Path("b"), c = folder.Path("c"), link = folder.Path("link");
        Write(a, "first");
        Write(b, "second");
        ASSERT_EQ(::symlink(folder.Path("nowhere").c_str(), link.c_str()), 0);
        for (const std::string& taken : {b, link}) {
            errno = 0;
            EXPECT_FALSE(platform::RenameNoReplace(a, taken)) << taken;
            EXPECT_EQ(errno, EEXIST) << taken;
        }
        EXPECT_EQ(ReadFile(a), "first");
        EXPECT_EQ(ReadFile(b), "second");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_TRUE(platform::RenameNoReplace(a, c));
        EXPECT_EQ(ReadFile(c), "first");
        EXPECT_FALSE(platform::GetFileInfo(a, nullptr));
        EXPECT_FALSE(platform::RenameNoReplace(a, folder.Path("d")));  // nothing left to rename
        EXPECT_NE(errno, EEXIST);
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.Root())) names.insert(e.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"b", "c", "link"}));
    }
}

// A file rewritten in place ("wb") whose name is one of several (hard links) is not
// emptied: the name gets a new file and the other names keep their bytes. Reached
// through a symbolic link, the name cannot be taken over and the open fails (EMLINK).
// Opens that do not truncate work on the file itself.
TEST(FileSystem, ARewriteNeverEmptiesAFileOfOtherNames) {
    qlibtest::TempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    const std::string other = folder.Path("other"), name = folder.Path("name"), link = folder.Path("link");
    const struct {
        const char* what;
        const char* mode;
        platform::Links links;
        const char* opened;  // the path opened
        bool opens;
        const char* otherAfter;  // the other name's content after "new" was written
        const char* nameAfter;   // the name's content
    } cases[] = {
        {"rewrite", "wb", platform::Links::kRefuse, "name", true, "old", "new"},
        {"rewrite, links followed", "wb", platform::Links::kFollow, "name", true, "old", "new"},
        {"rewrite through a symbolic link", "wb", platform::Links::kFollow, "link", false, "old", "old"},
        {"append", "ab", platform::Links::kRefuse, "name", true, "oldnew", "oldnew"},
        {"update", "r+b", platform::Links::kRefuse, "name", true, "new", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& p : {other, name, link}) ::unlink(p.c_str());
        Write(other, "old");
        ASSERT_EQ(::link(other.c_str(), name.c_str()), 0);
        ASSERT_EQ(::symlink(name.c_str(), link.c_str()), 0);
        errno = 0;
        std::FILE* f = platform::OpenRegularFile(folder.Path(c.opened), c.mode, c.links);
        ASSERT_EQ(f != nullptr, c.opens);
        if (f) {
            ASSERT_EQ(std::fwrite("new", 1, 3, f), 3u);
            std::fclose(f);
        } else {
            EXPECT_EQ(errno, EMLINK);
        }
        EXPECT_EQ(ReadFile(other), c.otherAfter);
        EXPECT_EQ(ReadFile(name), c.nameAfter);
    }
}
