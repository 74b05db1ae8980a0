#include "game/history_thumbnail_cache.h"

#include <functional>

size_t HistoryThumbnailCache::BucketOf(const std::string& key) const {
    return std::hash<std::string>()(key) % m_buckets.size();
}

IQBg* HistoryThumbnailCache::Find(const std::string& key) const {
    for (const Entry& e : m_buckets[BucketOf(key)])
        if (e.first == key) return e.second.Get();
    return nullptr;
}

void HistoryThumbnailCache::Set(const std::string& key, IQBg* picture) {
    std::vector<Entry>& bucket = m_buckets[BucketOf(key)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (it->first != key) continue;
        if (picture) {
            it->second = ref_ptr<IQBg>(picture);
        } else {
            bucket.erase(it);
            --m_size;
        }
        return;
    }
    if (!picture) return;
    bucket.emplace_back(key, ref_ptr<IQBg>(picture));
    if (++m_size > m_buckets.size()) Grow();
}

void HistoryThumbnailCache::Grow() {
    std::vector<std::vector<Entry>> old(m_buckets.size() * 2);
    old.swap(m_buckets);
    for (std::vector<Entry>& bucket : old)
        for (Entry& e : bucket) m_buckets[BucketOf(e.first)].push_back(std::move(e));
}

void HistoryThumbnailCache::Clear() {
    std::vector<std::vector<Entry>>(kInitialBuckets).swap(m_buckets);
    m_size = 0;
}

HistoryThumbnailCache& GetHistoryThumbnailCache() {
    static HistoryThumbnailCache cache;
    return cache;
}
