// The interface manager: the one registry of the process. It creates objects by
// class GUID through registered factories, keeps the process-wide services by
// interface GUID, holds the registry of singleton holders and the leak tracker, and
// loads modules that offer further factories through the exported entry
// QLibInterfaceInitProc.
//
// Thread safety: every operation may be called from any thread. The tables are
// guarded by a mutex that is never held while a factory, a module entry or an
// object's destructor runs, so those may call the manager again.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/factory.h"
#include "core/guid.h"
#include "core/if_debug.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "platform/module.h"

class IQInterfaceMng : public IUnknown {
public:
    // Registers a factory under a class GUID; the first registration of a class stays.
    virtual HRESULT RegisterFactory(const GUID& clsid, IQFactory* factory) = 0;
    // Creates an object of the class with one reference into *out (written only on success).
    virtual HRESULT CreateInstance(const GUID& clsid, IUnknown** out) = 0;
    // The factory of the class (no reference added), or null.
    virtual IQFactory* GetFactory(const GUID& clsid) = 0;
    // Loads a module (CP932 path) and lets it register its factories.
    virtual HRESULT LoadModule(const char* path) = 0;
    // Registers a service under an interface GUID (replacing the old one); null removes it.
    virtual HRESULT RegisterInstance(const GUID& iid, IUnknown* object) = 0;
    // The service of an interface GUID with one more reference into *out (written only on success).
    virtual HRESULT GetInstance(const GUID& iid, IUnknown** out) = 0;
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* p) = 0;
    // The leak tracker (no reference added), or null.
    virtual IQIfDebug* GetIfDebug() = 0;
};

class QLibInterfaceMngClass : public QLibUnknown<IQInterfaceMng> {
public:
    // A loaded module; its destructor gives back its loads.
    class QLibModule : public QLibObject {
    public:
        explicit QLibModule(const char* path);
        ~QLibModule() override;
        virtual platform::ModuleHandle GetHandle() const { return m_handle; }
        const std::string& GetPath() const { return m_path; }

    private:
        std::string m_path;
        int32_t m_loadCount = 0;
        platform::ModuleHandle m_handle = nullptr;
    };

    explicit QLibInterfaceMngClass(std::string name = {});
    ~QLibInterfaceMngClass() override;

    // Start-up of the process-wide manager: the manager becomes its own parent, then
    // the tracker's, the instance manager's and the engine's factories are registered,
    // the instance manager and the leak tracker are made and registered, and the
    // tracker's singleton holder is built (the oldest holder).
    HRESULT Init();

    HRESULT RegisterFactory(const GUID& clsid, IQFactory* factory) override;
    HRESULT CreateInstance(const GUID& clsid, IUnknown** out) override;
    IQFactory* GetFactory(const GUID& clsid) override;
    HRESULT LoadModule(const char* path) override;
    HRESULT RegisterInstance(const GUID& iid, IUnknown* object) override;
    HRESULT GetInstance(const GUID& iid, IUnknown** out) override;
    void* Alloc(size_t size) override;
    void Free(void* p) override;
    IQIfDebug* GetIfDebug() override;

    // A manager whose parent is another manager forwards registration, creation,
    // module loading and instance calls to it; GetFactory and GetIfDebug stay local.
    void SetParent(IQInterfaceMng* parent);
    IQInterfaceMng* GetParent() const { return m_parent; }
    const std::string& GetName() const { return m_name; }

    // Counts of the own tables (diagnostics and tests).
    size_t GetFactoryCount() const;
    size_t GetInstanceCount() const;
    size_t GetModuleCount() const;

private:
    struct FactoryEntry {
        std::string owner;  // name of the registering manager
        ref_ptr<IQFactory> factory;
    };
    using Key = QLibGUID;
    IQInterfaceMng* Forward() const { return m_parent && m_parent != this ? m_parent : nullptr; }

    std::string m_name;
    mutable std::mutex m_lock;        // guards the factory and instance maps and the module list
    std::recursive_mutex m_loadLock;  // one module load at a time (an entry may load another)
    std::unordered_map<Key, FactoryEntry, Key::Hash> m_factories;
    std::vector<ref_ptr<QLibModule>> m_modules;  // oldest first
    std::unordered_map<Key, ref_ptr<IUnknown>, Key::Hash> m_instances;
    ref_ptr<QLibIfDebug> m_ifDebug;
    IQInterfaceMng* m_parent = nullptr;
};

// The process-wide manager.
// Creates, adds one reference, stores and starts the manager. 0x80004005 when one is
// set already; Init's failure code when that fails.
HRESULT QLibCreateInterfaceMng();
// Stores a manager made elsewhere (no reference added). 0x80004005 when one is set.
HRESULT QLibSetInterfaceMng(IQInterfaceMng* mng);
// Releases the manager (destroying it) and clears the global. Returns 0.
HRESULT QLibReleaseInterfaceMng();
// The manager, no reference added (null when none).
IQInterfaceMng* QLibGetInterfaceMng();
// A count that changes whenever what GetInstance could answer may change: a service
// registered or removed with any manager, a manager's parent set, the process-wide
// manager set, released or emptied by its destructor. A service found at one count is
// the registered one (and alive) for as long as the count stays.
uint64_t QLibInstanceSerial();
// Loads every module that matches a wildcard pattern. 0 when at least one loaded.
HRESULT QLibLoadModules(const char* pattern);

// Scope object of the program entry: the manager it creates lives as long as it does.
// A scope whose creation failed (a manager existed already) leaves that manager alone.
class QLibInterfaceMng : public QLibObject {
public:
    QLibInterfaceMng() {
        bool existed = QLibGetInterfaceMng() != nullptr;
        m_result = QLibCreateInterfaceMng();
        m_owner = !existed && QLibGetInterfaceMng() != nullptr;
    }
    ~QLibInterfaceMng() override {
        if (m_owner) QLibReleaseInterfaceMng();
    }
    QLibInterfaceMng(const QLibInterfaceMng&) = delete;
    QLibInterfaceMng& operator=(const QLibInterfaceMng&) = delete;
    HRESULT GetResult() const { return m_result; }

private:
    HRESULT m_result;
    bool m_owner;
};

// The entry a module (and the program itself) exports so that a host manager can take
// its factories. With a process-wide manager of its own, the module registers the
// engine factories there and returns 0x80004005; otherwise it takes the host as its
// manager, registers them with it and returns 0.
extern "C" HRESULT QLibInterfaceInitProc(IQInterfaceMng* host);
