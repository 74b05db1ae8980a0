// A picture manager for tests: hands out the pictures registered under a name and
// records every name asked for (the cache, base path and limits do nothing).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/bg_mng.h"

namespace qlibtest {

// Register fills a map from name to picture, and Load answers from it with a counted reference for
// the caller, noting the name and the last value passed. LoadQuietly and LoadUncached go through
// the virtual Load, so their names are noted too and an override of Load sees them. Lookup reads
// the same map but leaves no trace.
class FakeBgMng : public QLibUnknown<IQBgMng> {
public:
    HRESULT LoadFromStream(IQStream*, IQBg**, const char*, uint32_t) override { return QLIB_E_FAIL; }
    HRESULT Load(const char* name, IQBg** out, uint32_t value) override {
        loads.push_back(name ? name : "");
        lastFlags = value;
        // Searches by the noted name, so a null name is looked up as the empty string. On failure
        // the name stays noted and *out is not written.
        auto it = pictures.find(loads.back());
        if (it == pictures.end() || !it->second) return QLIB_E_FAIL;
        *out = it->second.Get();
        (*out)->AddRef();
        return QLIB_S_OK;
    }
    HRESULT LoadQuietly(const char* name, IQBg** out, uint32_t value) override { return Load(name, out, value); }
    HRESULT LoadUncachedStream(IQStream*, IQBg**) override { return QLIB_E_FAIL; }
    // Leaves lastFlags at 0, overwriting the value of an earlier Load.
    HRESULT LoadUncached(const char* name, IQBg** out) override { return Load(name, out, 0); }
    HRESULT ClearCache() override { return QLIB_S_OK; }
    HRESULT SetCacheLimit(uint32_t) override { return QLIB_S_OK; }
    HRESULT SetBasePath(const char*) override { return QLIB_S_OK; }
    HRESULT TrimCache() override { return QLIB_S_OK; }
    HRESULT Register(const char* key, IQBg* picture, uint32_t) override {
        pictures[key] = ref_ptr<IQBg>(picture);
        return QLIB_S_OK;
    }
    HRESULT Lookup(const char* key, IQBg** out) override {
        auto it = pictures.find(key ? key : "");
        if (it == pictures.end() || !it->second) return QLIB_E_FAIL;
        *out = it->second.Get();
        (*out)->AddRef();
        return QLIB_S_OK;
    }
    // How often name was asked for.
    int Count(const std::string& name) const {
        // Load("a"), LoadQuietly("a") and Lookup("a") give Count("a") == 2.
        int n = 0;
        for (const std::string& l : loads) n += l == name;
        return n;
    }

    std::map<std::string, ref_ptr<IQBg>> pictures;
    std::vector<std::string> loads;
    uint32_t lastFlags = 0;
};

}  // namespace qlibtest
