#include "storage/object_cache.h"

#include "storage/cdb_node.h"

uint32_t hash_string::Compute(const char* text) { return keyName::HashOf(text ? text : ""); }

bool QLibIfCashDefMonitor::CanRelease(IUnknown* object) {
    if (!object) return true;
    // One reference more and back: the count after the Release is the number of
    // holders, 1 meaning the cache alone.
    object->AddRef();
    return object->Release() == 1;
}
