// The process-wide cache of the backlog's page thumbnails: page key ("label.line") ->
// picture, so that a reopened backlog shows its pictures without decoding them again.
// It is made on first use, emptied when the application ends and whenever a director
// closes, and lives until the process ends.
//
// Entries are kept in the order of their last insertion, each with a "used" mark. Insert
// keeps at most kMaxEntries entries (the oldest insertion goes first; a lookup does not
// make an entry younger); Lookup marks what it finds; Sweep, run after each backlog has
// closed, drops every entry that was neither looked up nor inserted since the sweep
// before, so the cache keeps what the last backlog showed. Every operation but Sweep
// takes constant time.
//
// The pictures are shared with the pages that show them and are never changed after
// they are inserted. The backlog's worker threads look up and insert while the main
// thread looks up, sweeps and clears: every operation takes the cache's own lock.
#pragma once
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/ref_ptr.h"
#include "image/bg.h"

class HistoryThumbnailCache {
public:
    static constexpr size_t kMaxEntries = 1000;

    HistoryThumbnailCache() = default;
    HistoryThumbnailCache(const HistoryThumbnailCache&) = delete;
    HistoryThumbnailCache& operator=(const HistoryThumbnailCache&) = delete;

    // The picture under key (marking the entry used), or false with out untouched.
    bool Lookup(const std::string& key, ref_ptr<IQBg>* out);
    // Keeps picture under key as the newest insertion with the used mark (replacing what
    // was there), then drops the oldest insertions while more than kMaxEntries are held.
    // A null picture removes the key's entry.
    void Insert(IQBg* picture, const std::string& key);
    // Entries marked used lose the mark; the others are removed.
    void Sweep();
    // Releases every picture.
    void Clear();

    // The picture under key without marking it, or null (inspection).
    ref_ptr<IQBg> Find(const std::string& key) const;
    // Insert with the arguments the other way round.
    void Set(const std::string& key, IQBg* picture) { Insert(picture, key); }
    size_t Size() const;
    // Whether key has an entry marked used.
    bool IsUsed(const std::string& key) const;

private:
    struct Entry {
        std::string key;
        bool used = false;
        ref_ptr<IQBg> picture;
    };
    using Order = std::list<Entry>;  // oldest insertion first

    mutable std::mutex m_mutex;
    Order m_order;
    std::unordered_map<std::string, Order::iterator> m_index;
};

// The one cache, made on the first call.
HistoryThumbnailCache& GetHistoryThumbnailCache();
