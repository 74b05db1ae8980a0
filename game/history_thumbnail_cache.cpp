/*
 * Two structures hold the same entries and must change together: a list that owns them in
 * insertion order, and a hash index of iterators into it. List iterators stay valid when other
 * nodes are added, moved or erased, so the index needs no repair.
 */
#include "game/history_thumbnail_cache.h"

#include <iterator>

bool HistoryThumbnailCache::Lookup(const std::string& key, ref_ptr<IQBg>* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_index.find(key);
    if (found == m_index.end()) return false;
    Entry& e = *found->second;
    e.used = true;
    // The reference is taken under the lock, so the picture outlives a sweep or clear on another
    // thread.
    if (out) *out = e.picture;
    return true;
}

void HistoryThumbnailCache::Insert(IQBg* picture, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_index.find(key);
    if (!picture) {
        if (found == m_index.end()) return;
        // The node goes first, because its iterator is read from the index entry erased next.
        m_order.erase(found->second);
        m_index.erase(found);
        return;
    }
    if (found != m_index.end()) {
        // The newest insertion now: to the end of the order, the same node.
        m_order.splice(m_order.end(), m_order, found->second);
        found->second->used = true;
        found->second->picture = ref_ptr<IQBg>(picture);
        return;
    }
    m_order.push_back(Entry{key, true, ref_ptr<IQBg>(picture)});
    m_index.emplace(key, std::prev(m_order.end()));
    // With 1000 entries held, a new key makes 1001 and the front one goes. The new entry sits at
    // the back, so it is not the one dropped.
    while (m_order.size() > kMaxEntries) {
        m_index.erase(m_order.front().key);
        m_order.pop_front();
    }
}

void HistoryThumbnailCache::Sweep() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_order.begin(); it != m_order.end();) {
        if (it->used) {
            it->used = false;
            ++it;
        } else {
            // The key lives inside the node, so the index is cleaned before the node is erased.
            m_index.erase(it->key);
            it = m_order.erase(it);
        }
    }
}

void HistoryThumbnailCache::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_index.clear();
    m_order.clear();
}

ref_ptr<IQBg> HistoryThumbnailCache::Find(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_index.find(key);
    return found == m_index.end() ? ref_ptr<IQBg>() : found->second->picture;
}

bool HistoryThumbnailCache::IsUsed(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_index.find(key);
    return found != m_index.end() && found->second->used;
}

size_t HistoryThumbnailCache::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_order.size();
}

HistoryThumbnailCache& GetHistoryThumbnailCache() {
    static HistoryThumbnailCache cache;
    return cache;
}
