// Object caches: keep reference-counted objects that are costly to make (loaded
// pictures, rendered glyphs, opened archives) under a key, ordered by last use, and
// drop the least recently used ones once the entries that nobody else holds exceed
// a limit. An entry whose object is still held outside the cache is never dropped
// and does not count against the limit.
//
// Three classes differ only in their key: QLibIfCash (names), QLibIfCash2 (32-bit
// values) and QLibIfCash3 (GUIDs). Every operation takes the cache's re-entrant
// mutex, so one cache may be shared between threads.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"

// A name key with its precomputed hash. The hash runs over the bytes up to the NUL,
// each taken as a signed 8-bit value: h = 81504169, then h = h * 97 - 32 + c
// (wrapping). Two names are the same key only when their bytes are equal: a hash
// collision never makes one name stand for another.
class hash_string {
public:
    hash_string() = default;
    explicit hash_string(const char* text) : m_text(text ? text : ""), m_hash(Compute(m_text.c_str())) {}

    // The same hash as the configuration tree's node names.
    static uint32_t Compute(const char* text);

    uint32_t Hash() const { return m_hash; }
    const std::string& Text() const { return m_text; }

    friend bool operator==(const hash_string& a, const hash_string& b) {
        return a.m_hash == b.m_hash && a.m_text == b.m_text;
    }
    struct Hasher {
        size_t operator()(const hash_string& s) const { return s.m_hash; }
    };

private:
    std::string m_text;
    uint32_t m_hash = 81504169u;
};

// Decides which cached objects are in use and hears of uses and removals. The cache
// calls it with its mutex held.
class IQIfCashMonitor : public IUnknown {
public:
    // True when the cache may drop the object.
    virtual bool CanRelease(IUnknown* object) = 0;
    // Told before an entry leaves the cache through Remove or Trim; result ignored.
    virtual HRESULT OnRemove(IUnknown* object) = 0;
    // Told when an entry is registered and when it is looked up; result ignored.
    virtual HRESULT OnUse(IUnknown* object) = 0;
    // Not called by any cache.
    virtual HRESULT Reserved(IUnknown* object) = 0;
};

// The monitor every cache starts with: an object may be dropped exactly when the
// cache holds its only reference.
class QLibIfCashDefMonitor : public QLibUnknown<IQIfCashMonitor> {
public:
    bool CanRelease(IUnknown* object) override;
    HRESULT OnRemove(IUnknown*) override { return QLIB_S_OK; }
    HRESULT OnUse(IUnknown*) override { return QLIB_S_OK; }
    HRESULT Reserved(IUnknown*) override { return QLIB_S_OK; }
};

// The operations of a cache; Key is the type a caller passes.
template <class Key>
class IQIfCashT : public IUnknown {
public:
    // Empties the cache (Flush), then sets the limit; returns 0.
    virtual HRESULT SetLimitAndTrim(uint32_t limit) = 0;
    // Clear; returns 0.
    virtual HRESULT Flush() = 0;
    // Sets the limit without trimming; returns 0.
    virtual HRESULT SetLimit(uint32_t limit) = 0;
    // Drops every entry, in use or not, without telling the monitor; zeroes the
    // statistics and the limit; returns 0.
    virtual HRESULT Clear() = 0;
    // Replaces whatever the key held by a new newest entry for the object, then
    // trims. size is the entry's cost in the limit's unit; value is kept unread.
    // Returns 0, or 0x80004005 for a missing key or object.
    virtual HRESULT Register(Key key, IUnknown* object, uint32_t size, int32_t value) = 0;
    // 0 and the object (one reference added) in *out when present, the entry becoming
    // the newest; 0x80004005 and *out untouched when absent. Does not trim.
    virtual HRESULT Lookup(Key key, IUnknown** out) = 0;
    // Drops the key's entry if any; returns 0.
    virtual HRESULT Remove(Key key) = 0;
    // Drops least recently used entries that are not in use until the rest fits.
    virtual HRESULT Trim() = 0;
    // Copies the statistics of the last Trim: counted entries, kept entries, counted
    // size, kept size. Returns 0.
    virtual HRESULT GetStats(uint32_t out[4]) = 0;
    virtual bool Contains(Key key) = 0;
    virtual uint32_t GetLimit() = 0;
    // Replaces the monitor (null puts a default monitor back); returns 0.
    virtual HRESULT SetMonitor(IQIfCashMonitor* monitor) = 0;
};

class IQIfCash1 : public IQIfCashT<const char*> {
public:
    // The shared picture cache is registered under this identifier.
    static constexpr GUID IID = MakeGUID("{cbf77ac3-bf0c-44ca-9f93-5812ba3c7552}");
};
class IQIfCash2 : public IQIfCashT<uint32_t> {};
class IQIfCash3 : public IQIfCashT<const GUID*> {};

namespace qlib_cache {

// Key handling per cache type: the stored key, how a caller's key becomes one, and
// whether a caller's key is usable at all.
struct NameKey {
    using Arg = const char*;
    using Stored = hash_string;
    using Hasher = hash_string::Hasher;
    static bool Valid(Arg k) { return k != nullptr; }
    static Stored Make(Arg k) { return hash_string(k); }
};
struct ValueKey {
    using Arg = uint32_t;
    using Stored = uint32_t;
    using Hasher = std::hash<uint32_t>;
    static bool Valid(Arg) { return true; }
    static Stored Make(Arg k) { return k; }
};
struct GuidKey {
    using Arg = const GUID*;
    using Stored = QLibGUID;
    using Hasher = QLibGUID::Hash;
    static bool Valid(Arg k) { return k != nullptr; }
    static Stored Make(Arg k) { return QLibGUID(*k); }
};

// One cache entry, owned by the cache's map and linked into its use list.
template <class Traits>
class CashEntry : public QLibObject {
public:
    CashEntry* older = nullptr;
    CashEntry* newer = nullptr;
    typename Traits::Stored key{};
    int32_t value = 0;
    uint32_t size = 0;
    ref_ptr<IUnknown> object;
};

// The cache over one key type.
template <class Interface, class Traits>
class QLibIfCashImpl : public QLibUnknown<Interface> {
public:
    using Arg = typename Traits::Arg;
    using Entry = CashEntry<Traits>;

    QLibIfCashImpl() { m_monitor = MakeRef<QLibIfCashDefMonitor>(); }
    ~QLibIfCashImpl() override { Clear(); }
    QLibIfCashImpl(const QLibIfCashImpl&) = delete;
    QLibIfCashImpl& operator=(const QLibIfCashImpl&) = delete;

    HRESULT SetLimitAndTrim(uint32_t limit) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Flush();
        m_limit = limit;
        return QLIB_S_OK;
    }
    HRESULT Flush() override { return Clear(); }
    HRESULT SetLimit(uint32_t limit) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_limit = limit;
        return QLIB_S_OK;
    }
    HRESULT Clear() override {
        Map dropped;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            dropped.swap(m_map);
            m_oldest = m_newest = nullptr;
            for (auto& kv : dropped) kv.second->older = kv.second->newer = nullptr;
            for (auto& s : m_stats) s = 0;
            m_limit = 0;
        }
        // The objects are released here, outside the lock and after the cache is
        // consistent again, so a destructor that comes back to the cache finds it so.
        return QLIB_S_OK;
    }
    HRESULT Register(Arg key, IUnknown* object, uint32_t size, int32_t value) override {
        if (!Traits::Valid(key) || !object) return QLIB_E_FAIL;
        // Held across removal, insertion and trim, so that two threads registering
        // one key can never leave two entries for it.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Remove(key);
        auto stored = Traits::Make(key);
        auto entry = MakeRef<Entry>();
        Entry* e = entry.Get();
        e->key = stored;
        e->object.Reset(object);
        e->value = value;
        e->size = size;
        m_map.emplace(std::move(stored), std::move(entry));
        LinkNewest(e);
        m_monitor->OnUse(object);
        Trim();
        return QLIB_S_OK;
    }
    HRESULT Lookup(Arg key, IUnknown** out) override {
        if (!Traits::Valid(key) || !out) return QLIB_E_FAIL;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = m_map.find(Traits::Make(key));
        if (it == m_map.end()) return QLIB_E_FAIL;
        Entry* e = it->second.Get();
        Unlink(e);
        LinkNewest(e);
        IUnknown* obj = e->object.Get();
        m_monitor->OnUse(obj);
        if (obj) {
            obj->AddRef();
            *out = obj;
        }
        return QLIB_S_OK;
    }
    HRESULT Remove(Arg key) override {
        if (!Traits::Valid(key)) return QLIB_S_OK;
        ref_ptr<Entry> dropped;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            auto it = m_map.find(Traits::Make(key));
            if (it == m_map.end()) return QLIB_S_OK;
            dropped = it->second;
            m_monitor->OnRemove(dropped->object.Get());
            Unlink(dropped.Get());
            m_map.erase(it);
        }
        return QLIB_S_OK;
    }
    HRESULT Trim() override {
        // Evicted entries are released after the walk and outside the lock: an
        // object's release may run any code, including code that uses this cache.
        std::vector<ref_ptr<Entry>> evicted;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& s : m_stats) s = 0;
        uint32_t total = 0;
        Entry* e = m_newest;
        while (e) {
            Entry* older = e->older;
            m_stats[0] += 1;
            m_stats[2] += e->size;
            if (m_monitor->CanRelease(e->object.Get())) {
                total += e->size;
                if (total > m_limit) {
                    m_monitor->OnRemove(e->object.Get());
                    Unlink(e);
                    auto it = m_map.find(e->key);
                    evicted.push_back(std::move(it->second));
                    m_map.erase(it);
                } else {
                    m_stats[1] += 1;
                    m_stats[3] += e->size;
                }
            }
            e = older;
        }
        return QLIB_S_OK;
    }
    HRESULT GetStats(uint32_t out[4]) override {
        if (!out) return QLIB_E_FAIL;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (int i = 0; i < 4; ++i) out[i] = m_stats[i];
        return QLIB_S_OK;
    }
    bool Contains(Arg key) override {
        if (!Traits::Valid(key)) return false;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_map.find(Traits::Make(key)) != m_map.end();
    }
    uint32_t GetLimit() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_limit;
    }
    HRESULT SetMonitor(IQIfCashMonitor* monitor) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (monitor)
            m_monitor.Reset(monitor);
        else
            m_monitor = MakeRef<QLibIfCashDefMonitor>();
        return QLIB_S_OK;
    }

    // Number of entries (for tests and diagnostics).
    size_t GetCount() {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_map.size();
    }

private:
    using Map = std::unordered_map<typename Traits::Stored, ref_ptr<Entry>, typename Traits::Hasher>;

    void LinkNewest(Entry* e) {
        e->newer = nullptr;
        e->older = m_newest;
        if (m_newest) m_newest->newer = e;
        m_newest = e;
        if (!m_oldest) m_oldest = e;
    }
    void Unlink(Entry* e) {
        if (m_oldest == e) m_oldest = e->newer;
        if (m_newest == e) m_newest = e->older;
        if (e->older) e->older->newer = e->newer;
        if (e->newer) e->newer->older = e->older;
        e->older = e->newer = nullptr;
    }

    std::recursive_mutex m_mutex;
    uint32_t m_stats[4] = {0, 0, 0, 0};
    Entry* m_oldest = nullptr;
    Entry* m_newest = nullptr;
    uint32_t m_limit = 0;
    Map m_map;
    ref_ptr<IQIfCashMonitor> m_monitor;
};

}  // namespace qlib_cache

// Name-keyed cache (pictures by path, archives by file path).
class QLibIfCash : public qlib_cache::QLibIfCashImpl<IQIfCash1, qlib_cache::NameKey> {
public:
    static constexpr GUID CLSID = MakeGUID("{c4dc0e44-fd25-42c3-bd6c-acc5311f02f5}");
};

// Cache keyed by a 32-bit value (the font maker's glyphs).
class QLibIfCash2 : public qlib_cache::QLibIfCashImpl<IQIfCash2, qlib_cache::ValueKey> {
public:
    static constexpr GUID CLSID = MakeGUID("{a43e20f6-acb4-4541-81a8-73c505a164a0}");
};

// Cache keyed by a GUID.
class QLibIfCash3 : public qlib_cache::QLibIfCashImpl<IQIfCash3, qlib_cache::GuidKey> {
public:
    static constexpr GUID CLSID = MakeGUID("{0d6be235-65d8-4506-a1eb-21f83fd27fcf}");
};
