// What was read from files, by path, kept for as long as each file keeps its size, its
// last-write time, its permissions, its inode and its inode's change time (and the key it
// was read for, such as the game's name): the lists that look at a folder of thousands of
// saves again and again (the menu bar, the desktop's recent saves, after every save) read
// only the files that are new or have changed since. A file renamed over the one read, or
// written again in place, never passes for it, even when it is given the old times back
// (a renamed save is): its inode or its change time differs.
//
// A file written or changed within the last seconds is not kept: one written again in the
// same tick of the file system's clock would keep its times. The later of its write time
// and its change time decides, since a file renamed or given old times back keeps an old
// write time while its change time is fresh. The cache is bounded: past its limit it
// starts again. Safe on any thread.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/file_times.h"

template <class T>
class FileFactsCache {
public:
    explicit FileFactsCache(size_t limit) : m_limit(limit) {}

    // What was kept for the file at path (host path) read for key, while info still
    // describes the file it was read from; the entry counts as seen in this pass.
    std::optional<T> Find(const std::string& path, const platform::FileInfo& info, const std::string& key) {
        const size_t split = NameOffset(path);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto folder = m_folders.find(std::string_view(path).substr(0, split));
        if (folder == m_folders.end()) return std::nullopt;
        auto known = folder->second.find(std::string_view(path).substr(split));
        if (known == folder->second.end() || !Same(known->second, info) || m_keys[known->second.key] != key)
            return std::nullopt;
        known->second.seen = m_pass;
        return known->second.value;
    }

    // Keeps what was read from the file at path, which info describes, for key.
    void Keep(const std::string& path, const platform::FileInfo& info, const std::string& key, T value) {
        constexpr uint64_t kSettledTicks = 2 * 10000000ull;  // two seconds
        const uint64_t touched = std::max(platform::ToFileTime(info.writeTime), platform::ToFileTime(info.changeTime));
        if (platform::FileTimeNow() <= touched + kSettledTicks) return;
        const size_t split = NameOffset(path);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count >= m_limit) Clear();
        // The keys are few (a game's name): an entry keeps the number of its key.
        auto at = std::find(m_keys.begin(), m_keys.end(), key);
        if (at == m_keys.end()) {
            if (m_keys.size() >= kMostKeys) {
                Clear();
                m_keys.clear();
            }
            at = m_keys.insert(m_keys.end(), key);
        }
        const std::string_view folderPart = std::string_view(path).substr(0, split);
        auto folder = m_folders.find(folderPart);
        if (folder == m_folders.end()) folder = m_folders.emplace(std::string(folderPart), Names()).first;
        const std::string_view name = std::string_view(path).substr(split);
        auto known = folder->second.find(name);
        if (known == folder->second.end()) {
            known = folder->second.emplace(std::string(name), Entry()).first;
            ++m_count;
        }
        known->second = Entry{info.size,
                              info.writeTime,
                              info.changeTime,
                              info.device,
                              info.inode,
                              info.permissions,
                              uint32_t(at - m_keys.begin()),
                              std::move(value),
                              m_pass};
    }

    // A pass over whole folders begins: afterwards DropUnseen forgets the files of a
    // folder that the pass did not find (they have gone).
    void NewPass() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pass;
    }
    // The files of folder (host path, with or without its separator) and of the folders
    // in it.
    void DropUnseen(std::string folder) {
        if (folder.empty() || folder.back() != '/') folder += '/';
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto known = m_folders.begin(); known != m_folders.end();) {
            if (known->first.compare(0, folder.size(), folder) == 0)
                m_count -= std::erase_if(known->second, [&](const auto& file) { return file.second.seen != m_pass; });
            known = known->second.empty() ? m_folders.erase(known) : std::next(known);
        }
    }

private:
    // Keys kept at most before the cache starts again.
    static constexpr size_t kMostKeys = 16;
    // Kept small: a folder of many saves has an entry each.
    struct Entry {
        uint64_t size = 0;
        platform::FileStamp writeTime;
        platform::FileStamp changeTime;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint32_t permissions = 0;
        uint32_t key = 0;  // its index in m_keys
        T value{};
        uint64_t seen = 0;
    };
    // Looked up by a view of a path's part, without a string made for it.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    // The files of a folder by name: a folder's path is kept once.
    using Names = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;

    // The offset of the name in a path: after its last '/'.
    static size_t NameOffset(const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? 0 : slash + 1;
    }
    void Clear() {
        m_folders.clear();
        m_count = 0;
    }
    static bool SameStamp(const platform::FileStamp& a, const platform::FileStamp& b) {
        return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
    }
    static bool Same(const Entry& e, const platform::FileInfo& info) {
        return e.size == info.size && SameStamp(e.writeTime, info.writeTime) && e.permissions == info.permissions &&
               e.device == info.device && e.inode == info.inode && SameStamp(e.changeTime, info.changeTime);
    }

    const size_t m_limit;
    std::mutex m_mutex;
    std::unordered_map<std::string, Names, Hash, std::equal_to<>> m_folders;
    size_t m_count = 0;  // the files of every folder
    std::vector<std::string> m_keys;
    uint64_t m_pass = 0;
};
