// The process-wide cache of the backlog's page thumbnails: text key -> picture. It is
// made on first use, emptied when the application ends and whenever a director
// closes, and lives until the process ends. Main thread only.
#pragma once
#include <string>
#include <unordered_map>

#include "core/ref_ptr.h"
#include "image/bg.h"

class HistoryThumbnailCache {
public:
    static constexpr size_t kInitialBuckets = 8;

    HistoryThumbnailCache() : m_map(kInitialBuckets) {}

    // The picture under key, or null.
    IQBg* Find(const std::string& key) const;
    void Set(const std::string& key, IQBg* picture);
    // Releases every picture; the map goes back to its first size.
    void Clear();
    size_t Size() const { return m_map.size(); }
    size_t BucketCount() const { return m_map.bucket_count(); }

private:
    std::unordered_map<std::string, ref_ptr<IQBg>> m_map;
};

// The one cache, made on the first call.
HistoryThumbnailCache& GetHistoryThumbnailCache();
