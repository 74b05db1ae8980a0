// The object model: the IUnknown-style base of interface objects, the plain object
// root and the embedded reference count.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/result.h"

struct GUID;

// Reference count of an interface object: 0 after construction. Atomic, because
// worker threads create and release objects too.
class QLibRefCount {
public:
    QLibRefCount() = default;
    QLibRefCount(const QLibRefCount&) : m_count(0) {}  // a copied object starts unreferenced
    QLibRefCount& operator=(const QLibRefCount&) { return *this; }
    uint32_t Get() const { return m_count.load(std::memory_order_relaxed); }
    uint32_t Increment() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Decrement() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<uint32_t> m_count{0};
};

// Base of every engine interface. QueryInterface never succeeds: an object is used
// through the interface it was created or registered as.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual ~IUnknown() = default;
};

// Root of plain objects that have no reference count of their own.
class QLibObject {
public:
    virtual ~QLibObject() = default;
};

// Implements the three IUnknown operations on top of an interface (or of a class
// that already implements one): count starts at 0, Release at 0 deletes.
//   class QLibBuffer : public QLibUnknown<IQBuffer> { ... };
template <class Base>
class QLibUnknown : public Base {
public:
    using Base::Base;
    HRESULT QueryInterface(const GUID&, void**) override { return QLIB_E_FAIL; }
    uint32_t AddRef() override { return m_refCount.Increment(); }
    uint32_t Release() override {
        uint32_t n = m_refCount.Decrement();
        if (n == 0) delete this;
        return n;
    }
    uint32_t GetRefCount() const { return m_refCount.Get(); }

protected:
    QLibRefCount m_refCount;
};
