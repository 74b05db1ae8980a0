/*
 * Checks the interface manager's two tables, factories and registered instances, both looked up by
 * GUID, and the functions that create, replace and release the program's manager. A registration
 * holds a reference of its own, and a successful CreateInstance or GetInstance hands the caller
 * one more to release, so most checks follow reference counts and the destructions noted in g_log.
 * Further tests cover forwarding to a parent manager, the entry that takes a host's manager, and
 * the scope object. The last one lets worker threads use the tables while the main thread changes
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/buffer.h"
#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "interface_mng_fixture.h"

namespace {

std::vector<std::string> g_log;
std::mutex g_logLock;  // objects die on worker threads too

class IValue : public IUnknown {
public:
    virtual int Value() = 0;
};

// An object that logs its destruction under a name.
class Named : public QLibUnknown<IValue> {
public:
    // The object starts without a reference: after RegisterInstance its count is 1, the map's own.
    explicit Named(std::string name = "obj", int value = 0) : m_name(std::move(name)), m_value(value) {}
    ~Named() override {
        std::lock_guard<std::mutex> lock(g_logLock);
        g_log.push_back("~" + m_name);
    }
    int Value() override { return m_value; }
    std::string m_name;
    int m_value;
};

// A factory that makes Named objects with a value, or nothing.
class ValueFactory : public QLibUnknown<IQFactory> {
public:
    // With produce false the factory is registered but yields null, which CreateInstance reports
    // differently from a missing factory.
    explicit ValueFactory(int value, bool produce = true) : m_value(value), m_produce(produce) {}
    // Returns an object with no reference yet; the one that the caller of CreateInstance receives
    // is added on the way out.
    IUnknown* CreateObject() override { return m_produce ? new Named("made", m_value) : nullptr; }
    int m_value;
    bool m_produce;
};

constexpr GUID kClassA = MakeGUID("{11111111-2222-3333-4444-555555555555}");
constexpr GUID kIfaceA = MakeGUID("{aaaaaaaa-0000-0000-0000-000000000001}");

// Two GUIDs whose 32-bit keys are equal: Data1 1 vs Data3 1 (both add 1 to the key).
constexpr GUID kCollideA{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr GUID kCollideB{0, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}};
// Shares the key but stays unregistered, so a lookup that compared keys alone would wrongly find
// A's or B's entry for it.
constexpr GUID kCollideC{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
// Guards the premise of the collision test: if GUIDKey changed so that these keys differed, the
// build would stop instead of the test passing without any collision.
static_assert(GUIDKey(kCollideA) == GUIDKey(kCollideB) && GUIDKey(kCollideB) == GUIDKey(kCollideC));

// An unchecked cast that gives the tests the counts and the parent. It yields null when the
// program has no manager.
QLibInterfaceMngClass* Mng() { return static_cast<QLibInterfaceMngClass*>(QLibGetInterfaceMng()); }

class InterfaceMng : public WithInterfaceMng {
protected:
    void SetUp() override {
        g_log.clear();
        WithInterfaceMng::SetUp();
    }
};

TEST_F(InterfaceMng, StartUpRegistersTheKnownFactoriesAndServices) {
    IQInterfaceMng* first = QLibGetInterfaceMng();
    // A second creation is refused while a manager exists, and the existing one stays in place.
    EXPECT_EQ(QLibCreateInterfaceMng(), QLIB_E_FAIL);
    EXPECT_EQ(QLibGetInterfaceMng(), first);
    EXPECT_EQ(QLibSetInterfaceMng(nullptr), QLIB_E_FAIL);

    // The tracker's and the instance manager's factories plus every known engine row.
    EXPECT_EQ(Mng()->GetFactoryCount(), QLibGetEngineFactoryRows().size() + 2);
    EXPECT_NE(first->GetFactory(QLibBuffer::CLSID), nullptr);
    EXPECT_NE(first->GetFactory(QLibIfDebug::CLSID), nullptr);
    EXPECT_NE(first->GetFactory(QLibInstanceMng::CLSID), nullptr);
    // The program's own manager is its own parent, which marks it as the one that works on its own
    // tables.
    EXPECT_EQ(Mng()->GetParent(), first);

    ref_ptr<IQInstanceMng> instances;
    ASSERT_EQ(first->GetInstance(IQInstanceMng::IID, instances.OutPtr()), QLIB_S_OK);
    EXPECT_EQ(static_cast<QLibInstanceMng*>(instances.Get())->Count(), 1u);  // the tracker's holder
    EXPECT_TRUE(QLibIfSingleton<IQIfDebug>::HasHolder());
    ASSERT_NE(first->GetIfDebug(), nullptr);
    EXPECT_EQ(QLibIfSingleton<IQIfDebug>::Get(IQIfDebug::IID), first->GetIfDebug());

    // Running the table again on the same manager adds nothing.
    size_t before = Mng()->GetFactoryCount();
    // The table's GUIDs are already taken and the first factory for a GUID stays, so the count
    // does not grow.
    EXPECT_EQ(RegisterEngineFactories(), QLIB_S_OK);
    EXPECT_EQ(Mng()->GetFactoryCount(), before);
}

TEST_F(InterfaceMng, FirstFactoryStaysAndCreateInstanceHandsOutCountOne) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    auto* first = new ValueFactory(1);
    auto* second = new ValueFactory(2);
    // The count starts at 0 and becomes 1 here. It must still be 1 after the refused registration,
    // and the Release below then frees the factory.
    second->AddRef();  // our own reference, to watch the count
    EXPECT_EQ(mng->RegisterFactory(kClassA, first), QLIB_S_OK);
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(mng->RegisterFactory(kClassA, second), QLIB_S_OK);
    EXPECT_EQ(second->GetRefCount(), 1u);  // gained no reference
    EXPECT_EQ(mng->GetFactory(kClassA), first);
    second->Release();

    IUnknown* out = nullptr;
    ASSERT_EQ(mng->CreateInstance(kClassA, &out), QLIB_S_OK);
    auto* made = static_cast<Named*>(static_cast<IValue*>(out));
    EXPECT_EQ(made->Value(), 1);
    EXPECT_EQ(made->GetRefCount(), 1u);
    EXPECT_EQ(made->Release(), 0u);  // the manager kept nothing
    EXPECT_EQ(g_log, std::vector<std::string>{"~made"});
}

TEST_F(InterfaceMng, CreateInstanceFailures) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    // An address that is never dereferenced. Finding it unchanged after each call shows that a
    // failing CreateInstance does not write to its out parameter.
    IUnknown* sentinel = reinterpret_cast<IUnknown*>(uintptr_t{0x1234});
    IUnknown* out = sentinel;
    EXPECT_EQ(mng->CreateInstance(kClassA, &out), QLIB_E_FAIL);
    EXPECT_EQ(out, sentinel);

    mng->RegisterFactory(kClassA, new ValueFactory(1, /*produce=*/false));
    // The factory exists but returned null, hence a result other than the one for an unknown
    // class.
    EXPECT_EQ(mng->CreateInstance(kClassA, &out), QLIB_E_NO_OBJECT);
    EXPECT_EQ(out, sentinel);

    // An entry without factory counts as no factory.
    mng->RegisterFactory(kIfaceA, nullptr);
    EXPECT_EQ(mng->GetFactory(kIfaceA), nullptr);
    EXPECT_EQ(mng->CreateInstance(kIfaceA, &out), QLIB_E_FAIL);
    EXPECT_EQ(out, sentinel);
}

TEST_F(InterfaceMng, RegisteredInstances) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    IUnknown* out = nullptr;
    EXPECT_EQ(mng->RegisterInstance(kIfaceA, nullptr), QLIB_S_OK);  // nothing to remove
    EXPECT_EQ(mng->GetInstance(kIfaceA, &out), QLIB_E_FAIL);
    EXPECT_EQ(out, nullptr);

    auto* a = new Named("a");
    auto* b = new Named("b");
    mng->RegisterInstance(kIfaceA, a);
    EXPECT_EQ(a->GetRefCount(), 1u);
    ASSERT_EQ(mng->GetInstance(kIfaceA, &out), QLIB_S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(a));
    // One reference is the map's and one came with out, which the caller must release.
    EXPECT_EQ(a->GetRefCount(), 2u);
    out->Release();

    mng->RegisterInstance(kIfaceA, b);  // replaces: a loses the map's reference, once
    // The exact comparison also shows that a died only once; b is in the map and has logged
    // nothing.
    EXPECT_EQ(g_log, std::vector<std::string>{"~a"});
    ASSERT_EQ(mng->GetInstance(kIfaceA, &out), QLIB_S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(b));
    out->Release();

    mng->RegisterInstance(kIfaceA, nullptr);  // removes
    EXPECT_EQ(g_log, (std::vector<std::string>{"~a", "~b"}));
    // out still holds the address of b, which is destroyed by now. Starting from null lets the
    // last check show that the failed call wrote nothing.
    out = nullptr;
    EXPECT_EQ(mng->GetInstance(kIfaceA, &out), QLIB_E_FAIL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(InterfaceMng, GuidsWithEqualKeysNeverStandForEachOther) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    mng->RegisterFactory(kCollideA, new ValueFactory(10));
    mng->RegisterFactory(kCollideB, new ValueFactory(20));
    EXPECT_NE(mng->GetFactory(kCollideA), mng->GetFactory(kCollideB));
    EXPECT_EQ(mng->GetFactory(kCollideC), nullptr);

    // Each GUID must reach its own factory: A gives the value 10 and B gives 20, although both
    // have the same key.
    for (auto [guid, value] : {std::pair{kCollideA, 10}, std::pair{kCollideB, 20}}) {
        ref_ptr<IValue> obj;
        ASSERT_EQ(CreateObject(guid, obj), QLIB_S_OK);
        EXPECT_EQ(obj->Value(), value);
    }
    ref_ptr<IValue> none;
    EXPECT_EQ(CreateObject(kCollideC, none), QLIB_E_FAIL);
    EXPECT_FALSE(none);

    auto* a = new Named("a");
    mng->RegisterInstance(kCollideA, a);
    IUnknown* out = nullptr;
    EXPECT_EQ(mng->GetInstance(kCollideB, &out), QLIB_E_FAIL);
    // Removing under B must compare the whole GUID; matching by key alone would drop A's instance,
    // which the next call still expects to find.
    mng->RegisterInstance(kCollideB, nullptr);  // removes nothing of A's
    ASSERT_EQ(mng->GetInstance(kCollideA, &out), QLIB_S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(a));
    out->Release();
}

TEST_F(InterfaceMng, ManagerWithParentForwards) {
    IQInterfaceMng* parent = QLibGetInterfaceMng();
    ref_ptr<QLibInterfaceMngClass> child(new QLibInterfaceMngClass("child"));
    // From here on the child passes registrations, creation and instance lookups to the parent,
    // while GetFactory and the counts look only at its own tables.
    child->SetParent(parent);

    EXPECT_EQ(child->RegisterFactory(kClassA, new ValueFactory(7)), QLIB_S_OK);
    EXPECT_NE(parent->GetFactory(kClassA), nullptr);
    EXPECT_EQ(child->GetFactory(kClassA), nullptr);  // GetFactory stays local
    EXPECT_EQ(child->GetFactoryCount(), 0u);

    IUnknown* out = nullptr;
    // The child's own table is empty, so the object can only come from the factory that landed in
    // the parent.
    ASSERT_EQ(child->CreateInstance(kClassA, &out), QLIB_S_OK);
    out->Release();

    auto* a = new Named("a");
    child->RegisterInstance(kIfaceA, a);
    EXPECT_EQ(child->GetInstanceCount(), 0u);
    ASSERT_EQ(parent->GetInstance(kIfaceA, &out), QLIB_S_OK);
    out->Release();
    ASSERT_EQ(child->GetInstance(kIfaceA, &out), QLIB_S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(a));
    out->Release();
    EXPECT_EQ(child->GetIfDebug(), nullptr);  // the child has no tracker of its own

    EXPECT_EQ(child->LoadModule("/nonexistent/module.so"), QLIB_E_NO_MODULE);

    // A manager without parent works on its own tables.
    ref_ptr<QLibInterfaceMngClass> alone(new QLibInterfaceMngClass);
    // With no parent set, the factory goes into this manager's own table, even though the
    // program's manager already has one for the same class.
    alone->RegisterFactory(kClassA, new ValueFactory(8));
    EXPECT_NE(alone->GetFactory(kClassA), parent->GetFactory(kClassA));

    child.Release();  // destroying the child leaves the parent's holders alone
    EXPECT_TRUE(QLibIfSingleton<IQIfDebug>::HasHolder());
}

TEST_F(InterfaceMng, TheProgramsEntryKeepsItsOwnManager) {
    ref_ptr<QLibInterfaceMngClass> host(new QLibInterfaceMngClass);
    // Makes the host its own parent, as the program's manager is, so that it registers into its
    // own tables.
    host->SetParent(host.Get());
    // Refused because the program already has a manager; the count below shows that the host was
    // not filled either.
    EXPECT_EQ(QLibInterfaceInitProc(host.Get()), QLIB_E_FAIL);
    EXPECT_EQ(host->GetFactoryCount(), 0u);
    EXPECT_EQ(QLibGetInterfaceMng(), static_cast<IQInterfaceMng*>(Mng()));

    // Without a manager of its own, the entry takes the host's and fills it.
    QLibReleaseInterfaceMng();
    EXPECT_EQ(QLibInterfaceInitProc(host.Get()), QLIB_S_OK);
    EXPECT_EQ(QLibGetInterfaceMng(), static_cast<IQInterfaceMng*>(host.Get()));
    // Only the engine rows, without the 2 extra factories counted at start-up: the entry runs the
    // table but does not add the tracker's and the instance manager's factories.
    EXPECT_EQ(host->GetFactoryCount(), QLibGetEngineFactoryRows().size());
    // The entry took no reference, but QLibReleaseInterfaceMng gives one back.
    host->AddRef();
    QLibReleaseInterfaceMng();
    EXPECT_EQ(QLibGetInterfaceMng(), nullptr);
}

TEST_F(InterfaceMng, ScopeObjectOwnsTheManager) {
    // The fixture has already created a manager, and the scope object could not create its own
    // beside it.
    QLibReleaseInterfaceMng();
    {
        QLibInterfaceMng scope;
        EXPECT_EQ(scope.GetResult(), QLIB_S_OK);
        EXPECT_NE(QLibGetInterfaceMng(), nullptr);
        IQInterfaceMng* first = QLibGetInterfaceMng();
        {
            // Its creation fails, so its destructor must not release the manager that the outer
            // scope owns.
            QLibInterfaceMng second;
            EXPECT_EQ(second.GetResult(), QLIB_E_FAIL);
        }
        EXPECT_EQ(QLibGetInterfaceMng(), first);  // the failed scope left it alone
    }
    EXPECT_EQ(QLibGetInterfaceMng(), nullptr);
}

TEST_F(InterfaceMng, WorkerThreadsCreateAndGetWhileTheMainThreadRegisters) {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    // Registered before the workers start, because they count every failed CreateInstance as bad.
    mng->RegisterFactory(kClassA, new ValueFactory(3));
    mng->RegisterInstance(kIfaceA, new Named("s0", 0));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            while (!stop) {
                IUnknown* out = nullptr;
                // The result is tested first, so out is read only after a success, when it points
                // to an object.
                if (mng->CreateInstance(kClassA, &out) != QLIB_S_OK || static_cast<IValue*>(out)->Value() != 3)
                    ++bad;
                else
                    out->Release();
                if (mng->GetInstance(kIfaceA, &out) == QLIB_S_OK) {
                    // The values registered run from 0 to 2000, so a negative one could not come
                    // from a live object. The reference taken by GetInstance has to keep the
                    // object alive even if the main thread replaces it right then; the worker's
                    // Release may then be what destroys it.
                    if (static_cast<IValue*>(out)->Value() < 0) ++bad;
                    out->Release();
                }
            }
        });
    }
    // Each pass replaces the shared instance and so drops the map's reference to the previous one.
    // The factories go to a different GUID, so the workers can keep expecting 3 from kClassA.
    for (int i = 1; i <= 2000; ++i) {
        mng->RegisterInstance(kIfaceA, new Named("s", i));
        mng->RegisterFactory(MakeGUID("{22222222-0000-0000-0000-000000000000}"), new ValueFactory(i));
    }
    // Must come before the joins, since the workers loop until they see it.
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
