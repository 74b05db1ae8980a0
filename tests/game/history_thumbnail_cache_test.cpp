// The backlog's thumbnail cache: the 1,000-entry limit by insertion order, the used
// marks that Sweep keeps, Clear, and lookups and insertions from several threads.
#include "game/history_thumbnail_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/if_singleton.h"
#include "widget_harness.h"

namespace {

using gametest::GameWidgetTest;

class HistoryThumbnailCacheTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        picture = CreateBg(2, 2, false, false);
    }
    static std::string Key(int i) { return "page." + std::to_string(i); }
    bool Has(const std::string& key) { return cache.Find(key).Get() != nullptr; }

    HistoryThumbnailCache cache;
    ref_ptr<IQBg> picture;
};

TEST_F(HistoryThumbnailCacheTest, LookupMarksAndAnswersWhatIsThere) {
    ref_ptr<IQBg> out;
    EXPECT_FALSE(cache.Lookup("a.1", &out));
    EXPECT_EQ(out.Get(), nullptr);
    cache.Insert(picture.Get(), "a.1");
    ASSERT_TRUE(cache.Lookup("a.1", &out));
    EXPECT_EQ(out.Get(), picture.Get());  // the very picture, not a copy
    cache.Insert(nullptr, "a.1");
    EXPECT_FALSE(cache.Lookup("a.1", &out));
    EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(HistoryThumbnailCacheTest, OldestInsertionGoesPastTheLimit) {
    for (int i = 0; i < 1000; ++i) cache.Insert(picture.Get(), Key(i));
    ASSERT_EQ(cache.Size(), 1000u);
    // Looked up or not, the oldest insertion is the one that goes.
    ref_ptr<IQBg> out;
    EXPECT_TRUE(cache.Lookup(Key(0), &out));
    // Overwriting a key removes nothing and makes it the newest.
    cache.Insert(picture.Get(), Key(1));
    EXPECT_EQ(cache.Size(), 1000u);
    cache.Insert(picture.Get(), "new.1");
    EXPECT_EQ(cache.Size(), 1000u);
    EXPECT_FALSE(Has(Key(0)));
    EXPECT_TRUE(Has(Key(1)));
    cache.Insert(picture.Get(), "new.2");
    EXPECT_FALSE(Has(Key(2)));  // key 1 is newer now
    EXPECT_TRUE(Has(Key(1)));
    EXPECT_TRUE(Has(Key(3)));
}

TEST_F(HistoryThumbnailCacheTest, SweepKeepsWhatWasUsedSinceTheLastSweep) {
    for (int i = 0; i < 4; ++i) cache.Insert(picture.Get(), Key(i));
    cache.Sweep();  // every one was just inserted: all stay, unmarked
    EXPECT_EQ(cache.Size(), 4u);
    EXPECT_FALSE(cache.IsUsed(Key(0)));

    // A backlog that showed pages 1 and 3 only, and made page 4.
    ref_ptr<IQBg> out;
    cache.Lookup(Key(1), &out);
    cache.Lookup(Key(3), &out);
    cache.Insert(picture.Get(), Key(4));
    cache.Sweep();
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_FALSE(Has(Key(0)));
    EXPECT_FALSE(Has(Key(2)));
    EXPECT_TRUE(Has(Key(1)));
    // A backlog that showed nothing leaves nothing.
    cache.Sweep();
    EXPECT_EQ(cache.Size(), 0u);
}

// How many references the picture has besides the test's own.
uint32_t OtherReferences(IQBg* picture) {
    picture->AddRef();
    return picture->Release() - 1;
}

TEST_F(HistoryThumbnailCacheTest, ClearReleasesEveryPictureAndOrderStillDecides) {
    for (int i = 0; i < 40; ++i) cache.Insert(picture.Get(), Key(i));
    EXPECT_EQ(OtherReferences(picture.Get()), 40u);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(OtherReferences(picture.Get()), 0u);
    EXPECT_FALSE(Has(Key(3)));
    // Insertion order still decides after a clear.
    for (int i = 0; i < 1001; ++i) cache.Insert(picture.Get(), Key(i));
    EXPECT_FALSE(Has(Key(0)));
    EXPECT_TRUE(Has(Key(1)));
}

TEST_F(HistoryThumbnailCacheTest, ReplacingAndRemovingKeepTheOrderAndThePictures) {
    ref_ptr<IQBg> other = CreateBg(2, 2, false, false);
    cache.Insert(picture.Get(), "a.1");
    cache.Insert(picture.Get(), "a.2");
    cache.Insert(other.Get(), "a.1");  // replaced: the old picture is let go
    EXPECT_EQ(cache.Find("a.1").Get(), other.Get());
    EXPECT_EQ(OtherReferences(picture.Get()), 1u);
    cache.Insert(nullptr, "a.2");     // removed
    cache.Insert(nullptr, "none.1");  // removing what is not there changes nothing
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(OtherReferences(picture.Get()), 0u);
    // The removed key takes no place in the order: 999 more fill the cache, one more
    // pushes a.1, the oldest, out.
    for (int i = 0; i < 999; ++i) cache.Insert(picture.Get(), Key(i));
    EXPECT_TRUE(Has("a.1"));
    cache.Insert(picture.Get(), Key(999));
    EXPECT_FALSE(Has("a.1"));
    EXPECT_EQ(cache.Size(), HistoryThumbnailCache::kMaxEntries);
}

TEST_F(HistoryThumbnailCacheTest, WorkersAndTheMainThreadShareIt) {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 600; ++i) {
                ref_ptr<IQBg> out;
                cache.Insert(picture.Get(), Key(t * 1000 + i));
                cache.Lookup(Key(t * 1000 + i / 2), &out);
            }
        });
    for (int i = 0; i < 200; ++i) {
        cache.Sweep();
        ref_ptr<IQBg> out;
        cache.Lookup(Key(i), &out);
    }
    for (std::thread& w : workers) w.join();
    EXPECT_LE(cache.Size(), HistoryThumbnailCache::kMaxEntries);
}

}  // namespace
