#include "storage/object_cache.h"

bool QLibIfCashDefMonitor::CanRelease(IUnknown* object) {
    if (!object) return true;
    // One reference more and back: the count after the Release is the number of
    // holders, 1 meaning the cache alone.
    object->AddRef();
    return object->Release() == 1;
}
