// IQInstance / IQInstanceMng / QLibInstanceMng: the registry of singleton holders.
// Holders are listed oldest first and released newest first, so a service reached
// through a holder built late goes before the services built earlier.
#pragma once
#include <mutex>
#include <vector>

#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"

// A singleton holder (see core/if_singleton.h).
class IQInstance : public IUnknown {
public:
    // Lets go of the held service and empties the holder's slot. Returns 0.
    virtual HRESULT Drop() = 0;
};

class IQInstanceMng : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{466c2e43-d97d-47c5-8071-125e458654ef}");

    // Removes the holder if listed, then appends it (adding a reference). Returns 0.
    virtual HRESULT Add(IQInstance* holder) = 0;
    // Drops, unlinks and releases the first listed entry that is this holder. Returns 0,
    // also when the holder is not listed.
    virtual HRESULT Remove(IQInstance* holder) = 0;
    // Drops, unlinks and releases every holder, newest first. Returns 0.
    virtual HRESULT ReleaseAll() = 0;
};

class QLibInstanceMng : public QLibUnknown<IQInstanceMng> {
public:
    static constexpr GUID CLSID = MakeGUID("{466c2e43-d97d-47c5-8071-125e458654ef}");

    ~QLibInstanceMng() override;
    HRESULT Add(IQInstance* holder) override;
    HRESULT Remove(IQInstance* holder) override;
    HRESULT ReleaseAll() override;

    size_t Count() const;

private:
    // Holders are dropped outside the lock: a holder's Drop releases a service whose
    // destructor may reach this registry again.
    mutable std::mutex m_lock;
    std::vector<ref_ptr<IQInstance>> m_list;  // oldest first
};
