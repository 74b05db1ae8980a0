#include "game/history_thumbnail_cache.h"

IQBg* HistoryThumbnailCache::Find(const std::string& key) const {
    const auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second.Get();
}

void HistoryThumbnailCache::Set(const std::string& key, IQBg* picture) { m_map[key] = ref_ptr<IQBg>(picture); }

void HistoryThumbnailCache::Clear() {
    // A new map: clear() would keep the buckets the map has grown to.
    std::unordered_map<std::string, ref_ptr<IQBg>>(kInitialBuckets).swap(m_map);
}

HistoryThumbnailCache& GetHistoryThumbnailCache() {
    static HistoryThumbnailCache cache;
    return cache;
}
