// IQFactory / QLibFactory<T>: class factories that the interface manager calls to
// create an object by class GUID.
#pragma once
#include <new>

#include "core/guid.h"
#include "core/object.h"

class IQFactory : public IUnknown {
public:
    // A new object with reference count 0, or null when none could be made. The
    // interface manager's CreateInstance adds the first reference.
    virtual IUnknown* CreateObject() = 0;
};

// The factory of class T (an IUnknown class): default-constructs a new T. Classes
// whose factory construction differs from plain construction (a mouse without window,
// a configuration node with an empty name, the 1.20 archive writer) make their default
// constructor do exactly that.
template <class T>
class QLibFactory : public QLibUnknown<IQFactory> {
public:
    IUnknown* CreateObject() override { return Create(); }
    // The same, typed.
    virtual T* Create() {
        try {
            return new T();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};
