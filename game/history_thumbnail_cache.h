// The process-wide cache of the backlog's page thumbnails: text key -> picture. It is
// made on first use, emptied when the application ends and whenever a director
// closes, and lives until the process ends. A hash map of its own: 8 buckets at the
// start and after Clear, doubled whenever it holds more entries than buckets. Main
// thread only.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/ref_ptr.h"
#include "image/bg.h"

class HistoryThumbnailCache {
public:
    static constexpr size_t kInitialBuckets = 8;

    HistoryThumbnailCache() : m_buckets(kInitialBuckets) {}

    // The picture under key, or null.
    IQBg* Find(const std::string& key) const;
    // Keeps the picture under key (replacing what was there; null removes the entry).
    void Set(const std::string& key, IQBg* picture);
    // Releases every picture; the map goes back to its first size.
    void Clear();
    size_t Size() const { return m_size; }
    size_t BucketCount() const { return m_buckets.size(); }

private:
    using Entry = std::pair<std::string, ref_ptr<IQBg>>;
    size_t BucketOf(const std::string& key) const;
    void Grow();

    std::vector<std::vector<Entry>> m_buckets;
    size_t m_size = 0;
};

// The one cache, made on the first call.
HistoryThumbnailCache& GetHistoryThumbnailCache();
