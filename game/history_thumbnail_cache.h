// The process-wide cache of the backlog's page thumbnails: page key ("label.line") ->
// picture, so that a reopened backlog shows its pictures without decoding them again.
// It is made on first use, emptied when the application ends and whenever a director
// closes, and lives until the process ends.
//
// Every entry carries the stamp of its last insertion and a "used" mark. Insert keeps at
// most kMaxEntries entries (the oldest insertion goes first); Lookup marks what it finds;
// Sweep, run after each backlog has closed, drops every entry that was neither looked up
// nor inserted since the sweep before, so the cache keeps what the last backlog showed.
//
// The pictures are shared with the pages that show them and are never changed after
// they are inserted. The backlog's worker threads look up and insert while the main
// thread looks up, sweeps and clears: every operation takes the cache's own lock.
//
// A hash map of its own: 8 buckets at the start and after Clear, doubled whenever it
// holds more entries than buckets.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "image/bg.h"

class HistoryThumbnailCache {
public:
    static constexpr size_t kInitialBuckets = 8;
    static constexpr size_t kMaxEntries = 1000;

    HistoryThumbnailCache() : m_buckets(kInitialBuckets) {}
    HistoryThumbnailCache(const HistoryThumbnailCache&) = delete;
    HistoryThumbnailCache& operator=(const HistoryThumbnailCache&) = delete;

    // The picture under key (marking the entry used), or false with out untouched.
    bool Lookup(const std::string& key, ref_ptr<IQBg>* out);
    // Keeps picture under key with a new stamp and the used mark (replacing what was
    // there), then drops the oldest insertions while more than kMaxEntries are held. A
    // null picture removes the key's entry.
    void Insert(IQBg* picture, const std::string& key);
    // Entries marked used lose the mark; the others are removed.
    void Sweep();
    // Releases every picture; the map goes back to its first size. Stamps go on counting.
    void Clear();

    // The picture under key without marking it, or null (inspection).
    ref_ptr<IQBg> Find(const std::string& key) const;
    // Insert with the arguments the other way round.
    void Set(const std::string& key, IQBg* picture) { Insert(picture, key); }
    size_t Size() const;
    size_t BucketCount() const;
    // Whether key has an entry marked used.
    bool IsUsed(const std::string& key) const;

private:
    struct Entry {
        std::string key;
        uint64_t stamp = 0;
        bool used = false;
        ref_ptr<IQBg> picture;
    };
    size_t BucketOf(const std::string& key) const;
    Entry* FindEntry(const std::string& key);
    const Entry* FindEntry(const std::string& key) const;
    void Remove(const std::string& key);
    void RemoveOldest();
    void Grow();

    mutable std::mutex m_mutex;
    std::vector<std::vector<Entry>> m_buckets;
    size_t m_size = 0;
    // 64 bits so that the order of insertions never wraps around.
    uint64_t m_nextStamp = 0;
};

// The one cache, made on the first call.
HistoryThumbnailCache& GetHistoryThumbnailCache();
