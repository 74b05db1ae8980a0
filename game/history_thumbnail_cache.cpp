#include "game/history_thumbnail_cache.h"

#include <functional>

size_t HistoryThumbnailCache::BucketOf(const std::string& key) const {
    return std::hash<std::string>()(key) % m_buckets.size();
}

HistoryThumbnailCache::Entry* HistoryThumbnailCache::FindEntry(const std::string& key) {
    for (Entry& e : m_buckets[BucketOf(key)])
        if (e.key == key) return &e;
    return nullptr;
}

const HistoryThumbnailCache::Entry* HistoryThumbnailCache::FindEntry(const std::string& key) const {
    for (const Entry& e : m_buckets[BucketOf(key)])
        if (e.key == key) return &e;
    return nullptr;
}

bool HistoryThumbnailCache::Lookup(const std::string& key, ref_ptr<IQBg>* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = FindEntry(key);
    if (!e || !e->picture) return false;
    e->used = true;
    if (out) *out = e->picture;
    return true;
}

void HistoryThumbnailCache::Insert(IQBg* picture, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!picture) {
        Remove(key);
        return;
    }
    const uint64_t stamp = m_nextStamp++;
    if (Entry* e = FindEntry(key)) {
        e->stamp = stamp;
        e->used = true;
        e->picture = ref_ptr<IQBg>(picture);
        return;
    }
    m_buckets[BucketOf(key)].push_back(Entry{key, stamp, true, ref_ptr<IQBg>(picture)});
    ++m_size;
    while (m_size > kMaxEntries) RemoveOldest();
    if (m_size > m_buckets.size()) Grow();
}

void HistoryThumbnailCache::Remove(const std::string& key) {
    std::vector<Entry>& bucket = m_buckets[BucketOf(key)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (it->key != key) continue;
        bucket.erase(it);
        --m_size;
        return;
    }
}

void HistoryThumbnailCache::RemoveOldest() {
    std::vector<Entry>* oldestBucket = nullptr;
    size_t oldestIndex = 0;
    for (std::vector<Entry>& bucket : m_buckets)
        for (size_t i = 0; i < bucket.size(); ++i)
            if (!oldestBucket || bucket[i].stamp < (*oldestBucket)[oldestIndex].stamp) {
                oldestBucket = &bucket;
                oldestIndex = i;
            }
    if (!oldestBucket) return;
    oldestBucket->erase(oldestBucket->begin() + static_cast<std::ptrdiff_t>(oldestIndex));
    --m_size;
}

void HistoryThumbnailCache::Sweep() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::vector<Entry>& bucket : m_buckets) {
        for (auto it = bucket.begin(); it != bucket.end();) {
            if (it->used) {
                it->used = false;
                ++it;
            } else {
                it = bucket.erase(it);
                --m_size;
            }
        }
    }
}

void HistoryThumbnailCache::Grow() {
    std::vector<std::vector<Entry>> old(m_buckets.size() * 2);
    old.swap(m_buckets);
    for (std::vector<Entry>& bucket : old)
        for (Entry& e : bucket) m_buckets[BucketOf(e.key)].push_back(std::move(e));
}

void HistoryThumbnailCache::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::vector<Entry>>(kInitialBuckets).swap(m_buckets);
    m_size = 0;
}

ref_ptr<IQBg> HistoryThumbnailCache::Find(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Entry* e = FindEntry(key);
    return e ? e->picture : ref_ptr<IQBg>();
}

bool HistoryThumbnailCache::IsUsed(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Entry* e = FindEntry(key);
    return e && e->used;
}

size_t HistoryThumbnailCache::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}

size_t HistoryThumbnailCache::BucketCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buckets.size();
}

HistoryThumbnailCache& GetHistoryThumbnailCache() {
    static HistoryThumbnailCache cache;
    return cache;
}
