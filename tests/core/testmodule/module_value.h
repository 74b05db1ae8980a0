// The interface and class GUID of the object the test module offers.
#pragma once
#include "core/guid.h"
#include "core/object.h"

class IQTestModuleValue : public IUnknown {
public:
    virtual int Value() = 0;
};

constexpr GUID kTestModuleClass = MakeGUID("{7a1d5e02-3c44-4b8e-9f10-6a2b0c9d1e33}");
