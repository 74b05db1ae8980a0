/*
 * Checks the loading of shared modules at two levels: the platform functions that load, look up
 * and free a library, and the interface manager that takes a module's factories and keeps the
 * module loaded while it needs it. Loaded modules are state of the whole process, so the tests
 * also check that a module is gone after its last release or a failed load.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/buffer.h"
#include "core/interface_mng.h"
#include "core/testmodule/module_value.h"
#include "interface_mng_fixture.h"
#include "platform/module.h"

namespace {

TEST(PlatformModule, LoadsFindsSymbolsAndCountsLoads) {
    // Holds only if nothing earlier in this process left the module loaded, so loads have to be
    // balanced by frees.
    EXPECT_FALSE(platform::IsModuleLoaded(QLIB_TEST_MODULE));
    platform::ModuleHandle h = platform::LoadModule(QLIB_TEST_MODULE);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(platform::GetModuleSymbol(h, "QLibInterfaceInitProc"), nullptr);
    EXPECT_EQ(platform::GetModuleSymbol(h, "NoSuchSymbol"), nullptr);
    platform::ModuleHandle again = platform::LoadModule(QLIB_TEST_MODULE);
    // Loading twice gives the same handle but counts twice: after the first FreeModule the module
    // is still loaded, and the second one unloads it.
    EXPECT_EQ(again, h);
    platform::FreeModule(again);
    EXPECT_TRUE(platform::IsModuleLoaded(QLIB_TEST_MODULE));
    platform::FreeModule(h);
    EXPECT_FALSE(platform::IsModuleLoaded(QLIB_TEST_MODULE));

    // The engine's '\' separators work; a bare name is never looked up in the
    // system's library folders.
    std::string backslashed = QLIB_TEST_MODULE;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    h = platform::LoadModule(backslashed.c_str());
    EXPECT_NE(h, nullptr);
    platform::FreeModule(h);
    EXPECT_EQ(platform::LoadModule("libc.so.6"), nullptr);
    EXPECT_EQ(platform::LoadModule(""), nullptr);
}

TEST(PlatformModule, FindFilesMatchesWildcards) {
    std::string dir = QLIB_TEST_MODULE_DIR;
    auto found = platform::FindFiles((dir + "/*qlib_testmodule*").c_str());
    ASSERT_EQ(found.size(), 2u);
    // The order is part of the check: the plain module comes before the one without an entry.
    EXPECT_EQ(found[0], QLIB_TEST_MODULE);
    EXPECT_EQ(found[1], QLIB_TEST_MODULE_NOENTRY);
    EXPECT_TRUE(platform::FindFiles((dir + "/nothing*here").c_str()).empty());
}

class Modules : public WithInterfaceMng {
protected:
    // Asks for the manager on each call instead of keeping a pointer, which would dangle after
    // QLibReleaseInterfaceMng.
    QLibInterfaceMngClass* Mng() { return static_cast<QLibInterfaceMngClass*>(QLibGetInterfaceMng()); }
};

TEST_F(Modules, LoadModuleTakesTheModulesFactoriesOnce) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    ASSERT_EQ(mng->LoadModule(QLIB_TEST_MODULE), QLIB_S_OK);
    EXPECT_EQ(Mng()->GetModuleCount(), 1u);
    IUnknown* out = nullptr;
    ASSERT_EQ(mng->CreateInstance(kTestModuleClass, &out), QLIB_S_OK);
    EXPECT_EQ(static_cast<IQTestModuleValue*>(out)->Value(), 4242);
    // Must come before the manager is released. The object's code lives in the module, so a
    // Release after the unload would jump into unmapped memory.
    out->Release();

    EXPECT_EQ(mng->LoadModule(QLIB_TEST_MODULE), QLIB_S_ALREADY_LOADED);
    EXPECT_EQ(Mng()->GetModuleCount(), 1u);

    // The manager's destruction releases the module's factory, then unloads it.
    QLibReleaseInterfaceMng();
    EXPECT_FALSE(platform::IsModuleLoaded(QLIB_TEST_MODULE));
}

TEST_F(Modules, ModulesThatCannotServe) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    EXPECT_EQ(mng->LoadModule(QLIB_TEST_MODULE_NOENTRY), QLIB_E_NO_MODULE);
    // The file itself exists, as the wildcard test shows, but a refused module must not stay
    // behind in the process.
    EXPECT_FALSE(platform::IsModuleLoaded(QLIB_TEST_MODULE_NOENTRY));
    EXPECT_EQ(mng->LoadModule("/nonexistent/folder/module.so"), QLIB_E_NO_MODULE);
    EXPECT_EQ(mng->LoadModule(nullptr), QLIB_E_NO_MODULE);
    EXPECT_EQ(Mng()->GetModuleCount(), 0u);

    // An entry that fails: its code comes back and the module is not kept.
    mng->RegisterFactory(kTestModuleClass, new QLibFactory<QLibBuffer>);
    EXPECT_EQ(mng->LoadModule(QLIB_TEST_MODULE), QLIB_E_FAIL);
    EXPECT_EQ(Mng()->GetModuleCount(), 0u);
    EXPECT_FALSE(platform::IsModuleLoaded(QLIB_TEST_MODULE));
}

TEST_F(Modules, LoadModulesByPattern) {
    std::string dir = QLIB_TEST_MODULE_DIR;
    // One of the two matches loads: success.
    EXPECT_EQ(QLibLoadModules((dir + "/*qlib_testmodule*").c_str()), QLIB_S_OK);
    EXPECT_EQ(Mng()->GetModuleCount(), 1u);
    // The pattern matches one file, but that one cannot be loaded, so the result is the same as
    // for a pattern that matches nothing.
    EXPECT_EQ(QLibLoadModules((dir + "/*noentry*").c_str()), QLIB_E_FAIL);
    EXPECT_EQ(QLibLoadModules((dir + "/nothing*here").c_str()), QLIB_E_FAIL);
}

}  // namespace
