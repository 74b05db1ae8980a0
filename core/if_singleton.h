// QLibIfSingleton<I>: the per-interface access to a process-wide service. The first
// Get asks the interface manager once and keeps the answer in a holder; the holder is
// listed with the instance manager, which drops all holders newest first when the
// interface manager shuts down.
//
// A holder whose service was missing at its first Get stays empty: later Gets return
// null without asking again, until a Set replaces the holder. A debug build asserts
// when such an empty holder hides a service that has been registered since (a start-up
// order slip).
//
// Holders should be built on the main thread before workers use them; the slot of each
// I is guarded by a lock, so a concurrent first Get or a Set is still safe. Once a holder
// has a service, Get reads it without the lock (every frame asks for several services);
// Set and Drop take that answer back before they change the slot.
#pragma once
#include <atomic>
#include <cassert>
#include <mutex>

#include "core/guid.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/ref_ptr.h"

template <class I>
class QLibIfSingleton {
public:
    class SingletonContainer : public QLibUnknown<IQInstance> {
    public:
        // Lets go of the service and empties the slot of I (when it holds this holder).
        // The registration with the interface manager is not touched.
        HRESULT Drop() override {
            Known().store(nullptr, std::memory_order_release);
            if (m_impl.Get()) m_impl.Release();
            std::lock_guard<std::recursive_mutex> lock(Lock());
            if (Slot().Get() == this) Slot().Release();
            // Again under the lock: a first Get on another thread may have read the service
            // from this holder just before it let go and remembered it after the clear above.
            Known().store(nullptr, std::memory_order_release);
            return QLIB_S_OK;
        }
        I* Impl() { return m_impl.Resolve(); }

    private:
        friend class QLibIfSingleton;
        ref_ptr<I> m_impl;
    };

    // The service registered under iid (no reference added), or null.
    static I* Get(const GUID& iid) { return GetOrBuild(iid, nullptr); }
    // As Get; when nothing is registered under iid, creates an object of clsid and
    // registers it under iid (the first use creates the service).
    static I* Get(const GUID& iid, const GUID& clsid) { return GetOrBuild(iid, &clsid); }

    // Registers obj under iid with the interface manager (null removes the
    // registration) and replaces the holder of I with one around obj.
    static void Set(const GUID& iid, I* obj) {
        IQInterfaceMng* mng = QLibGetInterfaceMng();
        if (!mng) return;
        ref_ptr<IQInstanceMng> instances;
        mng->GetInstance(IQInstanceMng::IID, instances.OutPtr());
        std::lock_guard<std::recursive_mutex> lock(Lock());
        Known().store(nullptr, std::memory_order_release);
        if (SingletonContainer* old = Slot().Get(); old && instances) instances->Remove(old);
        ref_ptr<SingletonContainer> holder(new SingletonContainer);
        mng->RegisterInstance(iid, obj);
        if (obj) holder->m_impl.Reset(obj);
        Slot() = holder;
        if (instances) instances->Add(holder.Get());
    }

    // True while a holder of I exists (tests and diagnostics).
    static bool HasHolder() {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        return Slot().Get() != nullptr;
    }

private:
    static ref_ptr<SingletonContainer>& Slot() {
        static ref_ptr<SingletonContainer> slot;
        return slot;
    }
    static std::recursive_mutex& Lock() {
        static std::recursive_mutex lock;
        return lock;
    }
    // The service of the current holder, once it has one.
    static std::atomic<I*>& Known() {
        static std::atomic<I*> known{nullptr};
        return known;
    }

    static I* GetOrBuild(const GUID& iid, const GUID* clsid) {
        if (I* known = Known().load(std::memory_order_acquire)) return known;
        std::lock_guard<std::recursive_mutex> lock(Lock());
        IQInterfaceMng* mng = QLibGetInterfaceMng();
        if (SingletonContainer* holder = Slot().Get()) {
            I* impl = holder->Impl();
            if (impl) Known().store(impl, std::memory_order_release);
#ifndef NDEBUG
            if (!impl && mng) {
                ref_ptr<IUnknown> late;
                bool registered = QLibSucceeded(mng->GetInstance(iid, late.OutPtr()));
                assert(!registered && "QLibIfSingleton: first Get ran before the service was registered");
            }
#endif
            return impl;
        }
        if (!mng) return nullptr;
        ref_ptr<SingletonContainer> holder(new SingletonContainer);
        if (QLibFailed(mng->GetInstance(iid, holder->m_impl.OutPtr())) && clsid) {
            if (QLibSucceeded(mng->CreateInstance(*clsid, holder->m_impl.OutPtr())))
                mng->RegisterInstance(iid, holder->m_impl.Get());
        }
        Slot() = holder;
        ref_ptr<IQInstanceMng> instances;
        if (QLibFailed(mng->GetInstance(IQInstanceMng::IID, instances.OutPtr()))) return nullptr;
        instances->Add(holder.Get());
        I* impl = holder->Impl();
        if (impl) Known().store(impl, std::memory_order_release);
        return impl;
    }
};

// Fills target with a new object of the class clsid; the code of CreateInstance
// (target stays empty on failure).
template <class T>
HRESULT CreateObject(const GUID& clsid, ref_ptr<T>& target) {
    IUnknown** slot = target.OutPtr();
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return QLIB_E_FAIL;
    return mng->CreateInstance(clsid, slot);
}
