// A module that offers one class to the host manager.
#include "core/factory.h"
#include "core/interface_mng.h"

namespace {

class IModuleValue : public IUnknown {
public:
    virtual int Value() = 0;
};

class ModuleObject : public QLibUnknown<IModuleValue> {
public:
    int Value() override { return 4242; }
};

// Same GUID as the tests' kModuleClass.
constexpr GUID kModuleClass = MakeGUID("{7a1d5e02-3c44-4b8e-9f10-6a2b0c9d1e33}");

}  // namespace

extern "C" HRESULT QLibInterfaceInitProc(IQInterfaceMng* host) {
    if (!host) return QLIB_E_FAIL;
    return host->RegisterFactory(kModuleClass, new QLibFactory<ModuleObject>);
}
