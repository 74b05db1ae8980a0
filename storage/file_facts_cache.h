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
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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
        std::lock_guard<std::mutex> lock(m_mutex);
        auto known = m_known.find(path);
        if (known == m_known.end() || !Same(known->second, info, key)) return std::nullopt;
        known->second.seen = m_pass;
        return known->second.value;
    }

    // Keeps what was read from the file at path, which info describes, for key.
    void Keep(const std::string& path, const platform::FileInfo& info, const std::string& key, T value) {
        constexpr uint64_t kSettledTicks = 2 * 10000000ull;  // two seconds
        const uint64_t touched = std::max(platform::ToFileTime(info.writeTime), platform::ToFileTime(info.changeTime));
        if (platform::FileTimeNow() <= touched + kSettledTicks) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_known.size() >= m_limit) m_known.clear();
        m_known[path] =
            Entry{info.size,        info.writeTime, info.permissions, info.device, info.inode, info.changeTime, key,
                  std::move(value), m_pass};
    }

    // A pass over whole folders begins: afterwards DropUnseen forgets the files of a
    // folder that the pass did not find (they have gone).
    void NewPass() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pass;
    }
    void DropUnseen(const std::string& folder) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_known, [&](const auto& known) {
            return known.second.seen != m_pass && known.first.compare(0, folder.size(), folder) == 0;
        });
    }

private:
    struct Entry {
        uint64_t size = 0;
        platform::FileStamp writeTime;
        uint32_t permissions = 0;
        uint64_t device = 0;
        uint64_t inode = 0;
        platform::FileStamp changeTime;
        std::string key;
        T value;
        uint64_t seen = 0;
    };
    static bool SameStamp(const platform::FileStamp& a, const platform::FileStamp& b) {
        return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
    }
    static bool Same(const Entry& e, const platform::FileInfo& info, const std::string& key) {
        return e.size == info.size && SameStamp(e.writeTime, info.writeTime) && e.permissions == info.permissions &&
               e.device == info.device && e.inode == info.inode && SameStamp(e.changeTime, info.changeTime) &&
               e.key == key;
    }

    const size_t m_limit;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_known;
    uint64_t m_pass = 0;
};
