// The file-facts cache keeps what was read from a file only once the file has settled:
// neither written nor changed within the last seconds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/file_info.h"
#include "storage/file_facts_cache.h"
#include "test_util.h"

namespace {

// A moment long past (2011-01-01), and the moment now, as the file system keeps them.
constexpr platform::FileStamp kLongAgo{1293840000, 0};
platform::FileStamp Now() {
    const uint64_t ticks = platform::FileTimeNow();  // 100 ns since 1601
    const uint64_t since1970 = ticks - 11644473600ull * 10000000ull;
    return {int64_t(since1970 / 10000000ull), uint32_t(since1970 % 10000000ull) * 100u};
}

// Whether the cache takes what was read from a file that info describes.
bool Kept(const platform::FileInfo& info) {
    FileFactsCache<int> cache(16);
    cache.Keep("/saves/a.sav", info, "game", 7);
    return cache.Find("/saves/a.sav", info, "game").has_value();
}

// The later of the write time and the change time decides: a file given an old write
// time back (a renamed save keeps its own, utimes sets one) while its inode changed a
// moment ago has not settled.
TEST(FileFactsSettling, AFileIsKeptOnlyOnceBothItsWriteAndChangeTimesHaveSettled) {
    const struct {
        const char* what;
        platform::FileStamp write, change;
        bool kept;
    } cases[] = {
        {"both long past", kLongAgo, kLongAgo, true},
        {"written now", Now(), Now(), false},
        {"an old write time, changed now", kLongAgo, Now(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FileInfo info;
        info.isRegular = true;
        info.size = 100;
        info.writeTime = c.write;
        info.changeTime = c.change;
        EXPECT_EQ(Kept(info), c.kept);
    }
}

// The same with real files: a save written, given its old write time back and renamed
// into place has the old write time and a fresh change time.
TEST(FileFactsSettling, ASaveRenamedWithItsOldTimeIsNotTakenAsSettled) {
    TempFolder dir;
    ASSERT_FALSE(dir.Root().empty());
    const std::string written = dir.Path("a.sav.tmp");
    const std::string named = dir.Path("a.sav");
    WriteFileBytes(written, {1, 2, 3});
    ASSERT_TRUE(platform::SetFileTimes(written, kLongAgo, kLongAgo));
    ASSERT_EQ(std::rename(written.c_str(), named.c_str()), 0);
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(named, &info));
    ASSERT_EQ(info.writeTime.seconds, kLongAgo.seconds);
    ASSERT_GT(info.changeTime.seconds, kLongAgo.seconds) << "the file system keeps no change time";
    EXPECT_FALSE(Kept(info));
}

// Kept by folder and name: an entry is found again only by its own path and key, and a
// pass forgets the files of the folder it went over that it did not see, no others.
TEST(FileFactsCacheTest, AnEntryIsFoundByItsPathAndKeyAndAPassForgetsOnlyItsFolder) {
    platform::FileInfo info;
    info.isRegular = true;
    info.size = 100;
    info.writeTime = info.changeTime = kLongAgo;
    FileFactsCache<int> cache(16);
    cache.Keep("/saves/a.sav", info, "game", 1);
    cache.Keep("/saves/b.sav", info, "game", 2);
    cache.Keep("/saves/old/a.sav", info, "game", 3);
    cache.Keep("/other/a.sav", info, "game", 4);
    EXPECT_EQ(cache.Find("/saves/a.sav", info, "game"), 1);
    EXPECT_EQ(cache.Find("/saves/old/a.sav", info, "game"), 3);
    EXPECT_EQ(cache.Find("/other/a.sav", info, "game"), 4);
    EXPECT_FALSE(cache.Find("/saves/a.sav", info, "another game").has_value());
    EXPECT_FALSE(cache.Find("/saves/c.sav", info, "game").has_value());
    EXPECT_FALSE(cache.Find("/nowhere/a.sav", info, "game").has_value());
    platform::FileInfo changed = info;
    changed.size = 101;
    EXPECT_FALSE(cache.Find("/saves/a.sav", changed, "game").has_value());

    cache.NewPass();
    EXPECT_EQ(cache.Find("/saves/b.sav", info, "game"), 2);  // seen in this pass
    cache.DropUnseen("/saves/");
    EXPECT_FALSE(cache.Find("/saves/a.sav", info, "game").has_value());
    EXPECT_FALSE(cache.Find("/saves/old/a.sav", info, "game").has_value());
    EXPECT_EQ(cache.Find("/saves/b.sav", info, "game"), 2);
    EXPECT_EQ(cache.Find("/other/a.sav", info, "game"), 4);
    // A folder given without its separator.
    cache.NewPass();
    cache.DropUnseen("/other");
    EXPECT_FALSE(cache.Find("/other/a.sav", info, "game").has_value());
    EXPECT_EQ(cache.Find("/saves/b.sav", info, "game"), 2);
}

// Past its limit the cache starts again.
TEST(FileFactsCacheTest, PastItsLimitTheCacheStartsAgain) {
    platform::FileInfo info;
    info.isRegular = true;
    info.writeTime = info.changeTime = kLongAgo;
    FileFactsCache<int> cache(2);
    cache.Keep("/saves/a.sav", info, "game", 1);
    cache.Keep("/saves/a.sav", info, "game", 5);  // the same file again
    cache.Keep("/saves/b.sav", info, "game", 2);
    EXPECT_EQ(cache.Find("/saves/a.sav", info, "game"), 5);
    cache.Keep("/other/c.sav", info, "game", 3);
    EXPECT_FALSE(cache.Find("/saves/a.sav", info, "game").has_value());
    EXPECT_EQ(cache.Find("/other/c.sav", info, "game"), 3);
}

}  // namespace
