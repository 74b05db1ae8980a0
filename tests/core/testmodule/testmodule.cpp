// A module that offers one class to the host manager.
#include "core/factory.h"
#include "core/interface_mng.h"
#include "testmodule/module_value.h"

namespace {

class ModuleObject : public QLibUnknown<IQTestModuleValue> {
public:
    int Value() override { return 4242; }
};

}  // namespace

extern "C" HRESULT QLibInterfaceInitProc(IQInterfaceMng* host) {
    // A host that has this class already is refused (lets the tests see a failing entry).
    if (!host || host->GetFactory(kTestModuleClass)) return QLIB_E_FAIL;
    return host->RegisterFactory(kTestModuleClass, new QLibFactory<ModuleObject>);
}
