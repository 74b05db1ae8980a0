/*
 * Finds factories by class GUID and services by interface GUID in two hash tables, and publishes
 * one manager through an atomic global pointer. Registration, creation, lookup and module loading
 * first try Forward, so a manager with another parent leaves its own tables alone.
 * QLibCreateInterfaceMng sets the global before Init runs, so that code started by Init can
 * already reach the manager. Changes to the services, the parent or the global pointer advance a
 * serial, which tells a caller that kept a service pointer to look it up again.
 */
#include "core/interface_mng.h"

#include <atomic>
#include <new>

#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/instance_mng.h"

namespace {
// A plain pointer that counts nothing itself: the reference taken in QLibCreateInterfaceMng keeps
// that manager alive until QLibReleaseInterfaceMng.
std::atomic<IQInterfaceMng*> g_mng{nullptr};
// See QLibInstanceSerial.
std::atomic<uint64_t> g_instanceSerial{1};
// Relaxed is enough for a number that is only compared for change; it orders no other memory.
inline void InstancesChanged() { g_instanceSerial.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

// ---- modules ----

QLibInterfaceMngClass::QLibModule::QLibModule(const char* path) : m_path(path ? path : "") {
    m_handle = platform::LoadModule(m_path.c_str());
    // A failed load leaves the count at 0, so the destructor has nothing to free.
    if (m_handle) m_loadCount = 1;
}

QLibInterfaceMngClass::QLibModule::~QLibModule() {
    while (m_loadCount > 0) {
        if (--m_loadCount == 0) {
            platform::FreeModule(m_handle);
            m_handle = nullptr;
        }
    }
}

// ---- the manager ----

QLibInterfaceMngClass::QLibInterfaceMngClass(std::string name) : m_name(std::move(name)) {}

HRESULT QLibInterfaceMngClass::Init() {
    // Forward treats a manager that is its own parent like one without a parent: calls are
    // answered here.
    m_parent = this;
    m_name.clear();
    RegisterFactory(QLibIfDebug::CLSID, new QLibFactory<QLibIfDebug>);
    RegisterFactory(QLibInstanceMng::CLSID, new QLibFactory<QLibInstanceMng>);
    RegisterEngineFactories(this);
    RegisterInstance(IQInstanceMng::IID, new QLibInstanceMng);
    // Works only after the tracker's factory is registered above, since CreateInstance looks it up
    // in the table.
    if (QLibSucceeded(CreateInstance(QLibIfDebug::CLSID, m_ifDebug.OutPtr())) && m_ifDebug)
        RegisterInstance(IQIfDebug::IID, m_ifDebug.Get());
    // The result is not needed: the call builds the tracker's holder before the others, so
    // ReleaseAll, going newest first, drops it last.
    QLibIfSingleton<IQIfDebug>::Get(IQIfDebug::IID);
    return QLIB_S_OK;
}

// The order matters: factories go first, then the singleton holders, the services, the tracker,
// and only then the modules.
QLibInterfaceMngClass::~QLibInterfaceMngClass() {
    // Own tables only: a manager that forwards keeps nothing of its parent's.
    ref_ptr<IQInstanceMng> instances;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_instances.find(IQInstanceMng::IID);
        // A reference of its own keeps the instance manager usable after the service table lets go
        // of it below.
        if (it != m_instances.end() && it->second) instances.Reset(static_cast<IQInstanceMng*>(it->second.Get()));
    }
    // Each table is taken out under the lock and emptied outside it, since the
    // destructors of factories and services may call the manager.
    decltype(m_factories) factories;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        factories.swap(m_factories);
    }
    factories.clear();
    if (instances) instances->ReleaseAll();  // singleton holders, newest first
    // Ends only when a round finds the table empty.
    for (;;) {
        decltype(m_instances) services;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_instances.empty()) break;
            services.swap(m_instances);
            InstancesChanged();
        }
        services.clear();  // a service's destructor may have registered another
    }
    m_ifDebug.Release();  // the leak report
    std::vector<ref_ptr<QLibModule>> modules;
    {
        // The load lock comes before the table lock, as in LoadModule; the opposite order could
        // deadlock with a load in progress.
        std::lock_guard<std::recursive_mutex> loadLock(m_loadLock);
        std::lock_guard<std::mutex> lock(m_lock);
        modules.swap(m_modules);
    }
    // Unloaded after the factories and services, whose destructors may be code inside these
    // modules.
    modules.clear();
    // If this is the last reference, the instance manager's destructor runs ReleaseAll once more,
    // for holders listed since the first time.
    instances.Release();
}

HRESULT QLibInterfaceMngClass::RegisterFactory(const GUID& clsid, IQFactory* factory) {
    if (IQInterfaceMng* p = Forward()) return p->RegisterFactory(clsid, factory);
    ref_ptr<IQFactory> held;
    // A null factory is stored as well: it takes the class's place, and CreateInstance then fails
    // as if the class were unknown.
    if (factory) held.Reset(factory);
    std::lock_guard<std::mutex> lock(m_lock);
    // emplace keeps the first registration of a class; a refused factory is released
    // with `held` (after the lock, since locals die in reverse order).
    m_factories.emplace(Key(clsid), FactoryEntry{m_name, held});
    return QLIB_S_OK;
}

IQFactory* QLibInterfaceMngClass::GetFactory(const GUID& clsid) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_factories.find(Key(clsid));
    return it == m_factories.end() ? nullptr : it->second.factory.Get();
}

HRESULT QLibInterfaceMngClass::CreateInstance(const GUID& clsid, IUnknown** out) {
    if (IQInterfaceMng* p = Forward()) return p->CreateInstance(clsid, out);
    // Factories stay registered until the manager is destroyed, so the pointer
    // stays valid after the lookup's lock.
    IQFactory* factory = GetFactory(clsid);
    // The two failures stay distinct: QLIB_E_FAIL means no factory for the class, QLIB_E_NO_OBJECT
    // a factory that made nothing.
    if (!factory) return QLIB_E_FAIL;
    IUnknown* obj = factory->CreateObject();
    if (!obj) return QLIB_E_NO_OBJECT;
    obj->AddRef();
    // Without an out pointer, the AddRef above and this Release together destroy an object that
    // nobody else holds.
    if (out)
        *out = obj;
    else
        obj->Release();
    return QLIB_S_OK;
}

HRESULT QLibInterfaceMngClass::RegisterInstance(const GUID& iid, IUnknown* object) {
    if (IQInterfaceMng* p = Forward()) return p->RegisterInstance(iid, object);
    ref_ptr<IUnknown> held;
    // Taken before the old entry is let go, so registering the same object again never brings its
    // count to zero.
    if (object) held.Reset(object);
    ref_ptr<IUnknown> old;  // released after the lock
    std::lock_guard<std::mutex> lock(m_lock);
    // Counted even when nothing changes, as when null is given for a GUID that is not registered;
    // the cost is one extra lookup for callers.
    InstancesChanged();
    auto it = m_instances.find(Key(iid));
    if (it != m_instances.end()) {
        old = std::move(it->second);
        if (object)
            it->second = std::move(held);
        else
            m_instances.erase(it);
    } else if (object) {
        m_instances.emplace(Key(iid), std::move(held));
    }
    return QLIB_S_OK;
}

void QLibInterfaceMngClass::SetParent(IQInterfaceMng* parent) {
    // No reference is added, so the parent has to outlive this manager or be replaced first. Null
    // or the manager itself turns forwarding off.
    m_parent = parent;
    InstancesChanged();
}

HRESULT QLibInterfaceMngClass::GetInstance(const GUID& iid, IUnknown** out) {
    if (IQInterfaceMng* p = Forward()) return p->GetInstance(iid, out);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_instances.find(Key(iid));
    if (it == m_instances.end()) return QLIB_E_FAIL;
    IUnknown* obj = it->second.Get();
    if (!obj) return QLIB_E_FAIL;
    // Done under the lock: otherwise another thread could replace the service and release its last
    // reference between the lookup and this line.
    obj->AddRef();
    if (out)
        *out = obj;
    else
        obj->Release();
    return QLIB_S_OK;
}

HRESULT QLibInterfaceMngClass::LoadModule(const char* path) {
    if (IQInterfaceMng* p = Forward()) return p->LoadModule(path);
    // Held through the entry call, so two threads loading the same module cannot both pass the
    // test for a loaded one.
    std::lock_guard<std::recursive_mutex> loadLock(m_loadLock);
    ref_ptr<QLibModule> module;
    module.Attach(new QLibModule(path));
    platform::ModuleHandle handle = module->GetHandle();
    if (!handle) return QLIB_E_NO_MODULE;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Compared by handle and not by path, so two spellings of a path that give one handle
        // count as one module.
        for (const auto& m : m_modules)
            if (m->GetHandle() == handle) return QLIB_S_ALREADY_LOADED;  // `module` frees the extra load
    }
    using InitProc = HRESULT (*)(IQInterfaceMng*);
    // A module without this entry is of no use here and is unloaded as `module` goes out of scope.
    auto entry = reinterpret_cast<InitProc>(platform::GetModuleSymbol(handle, "QLibInterfaceInitProc"));
    if (!entry) return QLIB_E_NO_MODULE;
    // Runs without the table lock, because the entry calls RegisterFactory on this manager, which
    // takes it.
    HRESULT r = entry(this);
    if (QLibFailed(r)) return r;
    std::lock_guard<std::mutex> lock(m_lock);
    // Listed only once its entry has succeeded; on the earlier returns the load is given back.
    m_modules.push_back(std::move(module));
    return QLIB_S_OK;
}

// Gives null when memory runs out instead of throwing. The block must go back through Free, which
// uses the matching operator delete and accepts null.
void* QLibInterfaceMngClass::Alloc(size_t size) { return ::operator new(size, std::nothrow); }

void QLibInterfaceMngClass::Free(void* p) { ::operator delete(p); }

IQIfDebug* QLibInterfaceMngClass::GetIfDebug() { return m_ifDebug.Resolve(); }

size_t QLibInterfaceMngClass::GetFactoryCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_factories.size();
}

size_t QLibInterfaceMngClass::GetInstanceCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_instances.size();
}

size_t QLibInterfaceMngClass::GetModuleCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_modules.size();
}

// ---- the process-wide manager ----

HRESULT QLibCreateInterfaceMng() {
    auto* mng = new QLibInterfaceMngClass;
    mng->AddRef();
    IQInterfaceMng* expected = nullptr;
    // Only one caller can turn null into a manager. A loser releases its own, which was never
    // started, and leaves the global as it was.
    if (!g_mng.compare_exchange_strong(expected, mng)) {
        mng->Release();
        return QLIB_E_FAIL;
    }
    InstancesChanged();
    // A failure here leaves the manager set, so it still has to be released.
    HRESULT r = mng->Init();
    return QLibFailed(r) ? r : QLIB_S_OK;
}

HRESULT QLibSetInterfaceMng(IQInterfaceMng* mng) {
    IQInterfaceMng* expected = nullptr;
    if (!g_mng.compare_exchange_strong(expected, mng)) return QLIB_E_FAIL;
    InstancesChanged();
    return QLIB_S_OK;
}

HRESULT QLibReleaseInterfaceMng() {
    // Released while still set: services that shut down reach the manager through
    // the accessor until the manager's destructor has finished.
    if (IQInterfaceMng* mng = g_mng.load()) mng->Release();
    g_mng.store(nullptr);
    InstancesChanged();
    return QLIB_S_OK;
}

IQInterfaceMng* QLibGetInterfaceMng() { return g_mng.load(); }

uint64_t QLibInstanceSerial() { return g_instanceSerial.load(std::memory_order_relaxed); }

HRESULT QLibLoadModules(const char* pattern) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return QLIB_E_FAIL;
    bool loaded = false;
    // A file that fails does not stop the others. With no match at all the result is QLIB_E_FAIL.
    for (const std::string& path : platform::FindFiles(pattern))
        if (QLibSucceeded(mng->LoadModule(path.c_str()))) loaded = true;
    return loaded ? QLIB_S_OK : QLIB_E_FAIL;
}

extern "C" HRESULT QLibInterfaceInitProc(IQInterfaceMng* host) {
    // The failure code makes the host's LoadModule give the load back and leave the module out of
    // its list.
    if (IQInterfaceMng* own = QLibGetInterfaceMng()) {
        RegisterEngineFactories(own);
        return QLIB_E_FAIL;
    }
    QLibSetInterfaceMng(host);
    RegisterEngineFactories(host);
    return QLIB_S_OK;
}
