/*
 * Checks a size-limited cache of reference-counted objects in its variants keyed by name, integer
 * and GUID. The tests register Probe objects, whose destructor can bump a counter, and read the
 * outcome through Contains, Lookup, GetStats and reference counts. A trim walks from newest to
 * oldest, adding up the sizes of entries nobody else holds; from the first one that passes the
 * limit on, such entries go. RecordingMonitor shows which of these events reach a monitor. A plain
 * new Probe belongs to the cache alone, while one kept in a ref_ptr stays in use.
 */
#include "storage/object_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// An object whose destruction is observable.
class Probe : public QLibUnknown<IUnknown> {
public:
    // With the default null pointer a death goes uncounted. A counter that is passed in must
    // outlive the Probe, because the destructor writes to it.
    explicit Probe(int* deaths = nullptr) : m_deaths(deaths) {}
    ~Probe() override {
        if (m_deaths) ++*m_deaths;
    }

private:
    int* m_deaths;
};

// Records what the cache tells its monitor; otherwise behaves as the default one.
class RecordingMonitor : public QLibUnknown<IQIfCashMonitor> {
public:
    bool CanRelease(IUnknown* o) override { return m_default.CanRelease(o); }
    HRESULT OnRemove(IUnknown* o) override {
        removed.push_back(o);
        return 0;
    }
    HRESULT OnUse(IUnknown* o) override {
        used.push_back(o);
        return 0;
    }
    HRESULT Reserved(IUnknown*) override { return 0; }
    // Raw pointers without a reference: a removed object may already be destroyed, so compare
    // these and never dereference them.
    std::vector<IUnknown*> removed, used;

private:
    QLibIfCashDefMonitor m_default;
};

// The expected values fit the 32-bit step h * 97 + c - 32, with c a signed byte and h starting at
// 81504169. For "abc" the start contributes 2115834313 after wrapping and the letters 65 * 9409 +
// 66 * 97 + 67 = 618054, together 2116452367.
TEST(ObjectCacheTest, NameHash) {
    EXPECT_EQ(hash_string::Compute(""), 81504169u);
    EXPECT_EQ(hash_string::Compute("abc"), 2116452367u);
    EXPECT_EQ(hash_string::Compute("\x82\xA0"), 2368531979u);
    EXPECT_EQ(hash_string("abc").Hash(), 2116452367u);
}

TEST(ObjectCacheTest, NamesWithEqualHashesStayApart) {
    // "A " and "B\xBF": the first byte one higher, the second 97 lower.
    const char* a = "A ";
    // As a signed char 0xBF is -65, so both names add the same amount: 65 * 97 + 32 = 6337 and 66
    // * 97 - 65 = 6337.
    const char* b = "B\xBF";
    ASSERT_EQ(hash_string::Compute(a), hash_string::Compute(b));
    ref_ptr<QLibIfCash> cache = MakeRef<QLibIfCash>();
    cache->SetLimit(100);
    ref_ptr<Probe> pa = MakeRef<Probe>(), pb = MakeRef<Probe>();
    ASSERT_EQ(cache->Register(a, pa.Get(), 1, 5), 0);
    // If entries were matched by hash alone, this would replace the first entry and the count
    // below would be 1.
    ASSERT_EQ(cache->Register(b, pb.Get(), 1, 5), 0);
    IUnknown* out = nullptr;
    ASSERT_EQ(cache->Lookup(a, &out), 0);
    EXPECT_EQ(out, pa.Get());
    // A successful Lookup hands the caller a reference of its own, which has to be given back.
    out->Release();
    ASSERT_EQ(cache->Lookup(b, &out), 0);
    EXPECT_EQ(out, pb.Get());
    out->Release();
    EXPECT_EQ(cache->GetCount(), 2u);
}

// From the newest: 60 fits in 100, 60 + 50 = 110 does not, so "fifty" goes and everything older
// that is not in use goes with it, whatever its size.
TEST(ObjectCacheTest, TrimEvictsFromFirstEntryOverLimit) {
    ref_ptr<QLibIfCash> cache = MakeRef<QLibIfCash>();
    cache->SetLimit(100);
    int deaths = 0;
    // Registered oldest first: 10, 50, 60. Nobody but the cache holds them.
    cache->Register("ten", new Probe(&deaths), 10, 5);
    // The raw pointer brings no reference along, so the cache holds the only one and eviction
    // destroys the Probe.
    cache->Register("fifty", new Probe(&deaths), 50, 5);
    cache->Register("sixty", new Probe(&deaths), 60, 5);
    EXPECT_TRUE(cache->Contains("sixty"));
    EXPECT_FALSE(cache->Contains("fifty"));
    EXPECT_FALSE(cache->Contains("ten"));  // would fit in what is left, evicted all the same
    EXPECT_EQ(deaths, 2);
    uint32_t stats[4];
    EXPECT_EQ(cache->GetStats(stats), 0);
    // Slots 0 and 2 hold the count and total size before trimming, 3 and 10 + 50 + 60 = 120. Slots
    // 1 and 3 hold the count and size of what was kept within the limit.
    EXPECT_EQ(stats[0], 3u);
    EXPECT_EQ(stats[1], 1u);
    EXPECT_EQ(stats[2], 120u);
    EXPECT_EQ(stats[3], 60u);
}

TEST(ObjectCacheTest, EntriesInUseStayAndDoNotCount) {
    ref_ptr<QLibIfCash> cache = MakeRef<QLibIfCash>();
    cache->SetLimit(100);
    ref_ptr<Probe> held = MakeRef<Probe>();
    cache->Register("held", held.Get(), 1000, 5);
    cache->Register("a", new Probe, 60, 5);
    cache->Register("b", new Probe, 40, 5);  // 40 + 60 = 100: equal to the limit stays
    EXPECT_TRUE(cache->Contains("held"));
    EXPECT_TRUE(cache->Contains("a"));
    EXPECT_TRUE(cache->Contains("b"));
    uint32_t stats[4];
    cache->GetStats(stats);
    EXPECT_EQ(stats[0], 3u);
    EXPECT_EQ(stats[1], 2u);
    // The held entry is part of the total before trimming, 1000 + 60 + 40, but not of the 100
    // kept, nor of the 2 in slot 1.
    EXPECT_EQ(stats[2], 1100u);
    EXPECT_EQ(stats[3], 100u);
    // Once the caller lets go, the held entry counts and goes.
    held.Reset();
    // Now "b" and "a" fill the limit with 40 + 60, and the oldest entry takes the sum to 1100.
    cache->Trim();
    EXPECT_FALSE(cache->Contains("held"));
}

// With limit 0, entries 6 and 5 add nothing and stay. Entry 4 brings the sum to 3, which is over,
// so 4, 2 and 1 go, even though 1 has size 0. Entry 3 is passed over because it is held.
TEST(ObjectCacheTest, LimitZeroAndSizeZeroEntries) {
    ref_ptr<QLibIfCash2> cache = MakeRef<QLibIfCash2>();
    ref_ptr<Probe> held = MakeRef<Probe>();
    cache->SetLimit(1000);
    // Oldest to newest: 1 (size 0), 2 (size 5), 3 (held, size 7), 4 (size 3), 5 (size 0), 6 (size 0).
    cache->Register(1, new Probe, 0, 5);
    cache->Register(2, new Probe, 5, 5);
    cache->Register(3, held.Get(), 7, 5);
    cache->Register(4, new Probe, 3, 5);
    cache->Register(5, new Probe, 0, 5);
    cache->Register(6, new Probe, 0, 5);
    cache->SetLimit(0);
    cache->Trim();
    EXPECT_TRUE(cache->Contains(6));
    EXPECT_TRUE(cache->Contains(5));
    EXPECT_FALSE(cache->Contains(4));
    EXPECT_TRUE(cache->Contains(3));
    EXPECT_FALSE(cache->Contains(2));
    EXPECT_FALSE(cache->Contains(1));
}

TEST(ObjectCacheTest, LookupMovesToNewestAndAbsentKeyFails) {
    ref_ptr<QLibIfCash> cache = MakeRef<QLibIfCash>();
    cache->SetLimit(2);
    cache->Register("a", new Probe, 1, 5);
    cache->Register("b", new Probe, 1, 5);
    // A marker that is only compared, never dereferenced: it shows that a failed Lookup leaves the
    // output untouched.
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1234);
    EXPECT_EQ(cache->Lookup("zz", &out), QLIB_E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IUnknown*>(0x1234));
    EXPECT_EQ(cache->Lookup("a", &out), 0);
    // Needed for the eviction below: with this reference still out, "a" would not count, and "b"
    // would fit as 1 + 1 = 2.
    out->Release();
    // The order is now c, a, b, so the running sum reaches 3 at "b", although "b" was registered
    // after "a".
    cache->Register("c", new Probe, 1, 5);
    EXPECT_TRUE(cache->Contains("a"));
    EXPECT_FALSE(cache->Contains("b"));
    EXPECT_TRUE(cache->Contains("c"));
    EXPECT_EQ(cache->Lookup(nullptr, &out), QLIB_E_FAIL);
    EXPECT_EQ(cache->Lookup("a", nullptr), QLIB_E_FAIL);
}

TEST(ObjectCacheTest, RegisterReplacesAndTellsTheMonitor) {
    ref_ptr<QLibIfCash> cache = MakeRef<QLibIfCash>();
    ref_ptr<RecordingMonitor> mon = MakeRef<RecordingMonitor>();
    cache->SetMonitor(mon.Get());
    cache->SetLimit(10);
    int deaths = 0;
    Probe* first = new Probe(&deaths);
    Probe* second = new Probe(&deaths);
    cache->Register("k", first, 1, 5);
    cache->Register("k", second, 1, 5);
    ASSERT_EQ(mon->removed.size(), 1u);
    EXPECT_EQ(mon->removed[0], first);
    EXPECT_EQ(deaths, 1);
    // Both registrations report a use; the Lookup further down makes it three.
    EXPECT_EQ(mon->used.size(), 2u);
    IUnknown* out = nullptr;
    cache->Lookup("k", &out);
    EXPECT_EQ(out, second);
    out->Release();
    EXPECT_EQ(mon->used.size(), 3u);
    EXPECT_EQ(cache->Remove("k"), 0);
    // Removing an absent key still succeeds, but the monitor hears nothing: its two removals are
    // the replacement and the first Remove.
    EXPECT_EQ(cache->Remove("k"), 0);
    EXPECT_EQ(mon->removed.size(), 2u);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(cache->Register("n", nullptr, 1, 5), QLIB_E_FAIL);
}

TEST(ObjectCacheTest, ClearFlushAndLimits) {
    ref_ptr<QLibIfCash> cache = MakeRef<QLibIfCash>();
    ref_ptr<RecordingMonitor> mon = MakeRef<RecordingMonitor>();
    cache->SetMonitor(mon.Get());
    cache->SetLimit(50);
    ref_ptr<Probe> held = MakeRef<Probe>();
    cache->Register("held", held.Get(), 1, 5);
    cache->Register("free", new Probe, 1, 5);
    EXPECT_EQ(cache->GetLimit(), 50u);
    // Clear drops held entries too, sets the limit to 0 and does not call OnRemove.
    EXPECT_EQ(cache->Clear(), 0);
    EXPECT_EQ(cache->GetLimit(), 0u);
    EXPECT_FALSE(cache->Contains("held"));  // in use or not
    EXPECT_TRUE(mon->removed.empty());
    EXPECT_EQ(held->GetRefCount(), 1u);
    // Nonzero filler, so the zeros must have been written by GetStats.
    uint32_t stats[4] = {9, 9, 9, 9};
    cache->GetStats(stats);
    EXPECT_EQ(stats[0] + stats[1] + stats[2] + stats[3], 0u);
    cache->Register("x", new Probe, 1, 5);
    // Clear left the limit at 0, which a size of 1 already exceeds; raising it to 20 does not
    // bring "x" back.
    EXPECT_EQ(cache->SetLimitAndTrim(20), 0);
    EXPECT_EQ(cache->GetLimit(), 20u);
    EXPECT_FALSE(cache->Contains("x"));
}

TEST(ObjectCacheTest, DestroyingTheCacheReleasesItsObjects) {
    // Declared before held, so the counter still exists when that last Probe is destroyed.
    int deaths = 0;
    ref_ptr<Probe> held = MakeRef<Probe>(&deaths);
    {
        ref_ptr<QLibIfCash2> cache = MakeRef<QLibIfCash2>();
        cache->SetLimit(100);
        cache->Register(1, new Probe(&deaths), 1, 5);
        cache->Register(2, held.Get(), 1, 5);
        EXPECT_EQ(held->GetRefCount(), 2u);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(held->GetRefCount(), 1u);
}

// Two different GUIDs share one 32-bit key here, so finding the right object takes a comparison of
// the full GUIDs.
TEST(ObjectCacheTest, GuidKeysCompareWholeGuids) {
    ref_ptr<QLibIfCash3> cache = MakeRef<QLibIfCash3>();
    cache->SetLimit(10);
    GUID a = MakeGUID("{00000001-0000-0000-0000-000000000000}");
    GUID b = MakeGUID("{00000000-0000-0001-0000-000000000000}");  // same 32-bit key
    ASSERT_EQ(GUIDKey(a), GUIDKey(b));
    ref_ptr<Probe> pa = MakeRef<Probe>(), pb = MakeRef<Probe>();
    cache->Register(&a, pa.Get(), 1, 5);
    cache->Register(&b, pb.Get(), 1, 5);
    IUnknown* out = nullptr;
    ASSERT_EQ(cache->Lookup(&a, &out), 0);
    EXPECT_EQ(out, pa.Get());
    out->Release();
    EXPECT_TRUE(cache->Contains(&b));
    EXPECT_FALSE(cache->Contains(nullptr));
}

// 8000 registrations fall on 16 keys. At size 1 each the total stays far below 1000, so trimming
// cannot explain a wrong count.
TEST(ObjectCacheTest, ConcurrentRegistrationsKeepOneEntryPerKey) {
    ref_ptr<QLibIfCash> cache = MakeRef<QLibIfCash>();
    cache->SetLimit(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache] {
            for (int i = 0; i < 2000; ++i) {
                std::string key = "k" + std::to_string(i % 16);
                cache->Register(key.c_str(), new Probe, 1, 5);
                IUnknown* out = nullptr;
                // The object may come from another thread and be replaced at once; the reference
                // from Lookup keeps it alive until this Release.
                if (cache->Lookup(key.c_str(), &out) == 0 && out) out->Release();
            }
        });
    }
    // The threads use cache by reference, so they must end before it is counted or destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(cache->GetCount(), 16u);
    cache->Clear();
    EXPECT_EQ(cache->GetCount(), 0u);
}

}  // namespace
