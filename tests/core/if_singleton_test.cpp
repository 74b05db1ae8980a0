/*
 * Checks QLibIfSingleton, which keeps one holder per interface type, together with the two places
 * that work alongside it: the interface manager's registrations by GUID and the instance manager's
 * list of holders. The fakes append to the shared g_log when they are destroyed, so the log and
 * the reference counts show who still owns a service. The fixture creates the interface manager
 * before a test and releases it afterwards. One test drives an instance manager on its own,
 * without that fixture.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/buffer.h"
#include "core/if_singleton.h"
#include "core/instance_mng.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "interface_mng_fixture.h"

namespace {

// Emptied at the start of each test, because releasing the manager after the previous test
// destroys services that append here too.
std::vector<std::string> g_log;

// Fake services: each interface its own type, so each has its own holder slot.
template <int N>
class IFake : public IUnknown {
public:
    virtual int Id() = 0;
};

// A new Fake starts without a reference, so whatever a test registers it with becomes its owner.
// s_made is separate for each N and is not reset between tests, so a test that checks it sets it
// to 0 first. The default name, "fake2" for N = 2, lets a factory build one without arguments.
template <int N>
class Fake : public QLibUnknown<IFake<N>> {
public:
    static inline int s_made = 0;
    explicit Fake(std::string name = "fake" + std::to_string(N)) : m_name(std::move(name)) { ++s_made; }
    ~Fake() override { g_log.push_back("~" + m_name); }
    int Id() override { return N; }
    std::string m_name;
};

using IDisplayFake = IFake<1>;
using IStreamMngFake = IFake<2>;
using IPopupFake = IFake<3>;
using IEarly = IFake<4>;
using ILate = IFake<5>;

constexpr GUID kFakeStreamMngClass = IID_IQStreamMng;  // interface and class GUID are one
constexpr GUID kEarlyIID = MakeGUID("{e0000000-0000-0000-0000-000000000004}");
constexpr GUID kLateIID = MakeGUID("{e0000000-0000-0000-0000-000000000005}");

// Needs a live interface manager. The result must not be used after QLibReleaseInterfaceMng, since
// p gives its own reference back on return.
QLibInstanceMng* Instances() {
    ref_ptr<IQInstanceMng> p;
    QLibGetInterfaceMng()->GetInstance(IQInstanceMng::IID, p.OutPtr());
    return static_cast<QLibInstanceMng*>(p.Get());  // the manager keeps it alive
}

class IfSingleton : public WithInterfaceMng {
protected:
    void SetUp() override {
        g_log.clear();
        WithInterfaceMng::SetUp();
    }
};

TEST_F(IfSingleton, EmptyHolderStaysEmptyAfterTheServiceArrives) {
    // A miss still builds a holder, with nothing in it, and later Gets are answered from that
    // holder.
    EXPECT_EQ(QLibIfSingleton<IDisplayFake>::Get(IID_IQDisplay), nullptr);
    EXPECT_TRUE(QLibIfSingleton<IDisplayFake>::HasHolder());
    auto* display = new Fake<1>("display");
    QLibGetInterfaceMng()->RegisterInstance(IID_IQDisplay, display);
    // The holder built too early hides the service; a debug build stops here.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(QLibIfSingleton<IDisplayFake>::Get(IID_IQDisplay), nullptr),
                       "before the service was registered");
    // A Set replaces the empty holder.
    QLibIfSingleton<IDisplayFake>::Set(IID_IQDisplay, display);
    // In a debug build the death check ran its statement in a child process, so this process
    // reaches the Set with the same empty holder in both kinds of build.
    EXPECT_EQ(QLibIfSingleton<IDisplayFake>::Get(IID_IQDisplay), display);
}

TEST_F(IfSingleton, GetWithClassCreatesAndRegistersOnce) {
    QLibGetInterfaceMng()->RegisterFactory(kFakeStreamMngClass, new QLibFactory<Fake<2>>);
    Fake<2>::s_made = 0;
    // Nothing is registered under the IID yet, so this call makes the object through the class's
    // factory and registers it. The second call must hand back the same object, leaving s_made at
    // 1.
    IStreamMngFake* first = QLibIfSingleton<IStreamMngFake>::Get(IID_IQStreamMng, kFakeStreamMngClass);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QLibIfSingleton<IStreamMngFake>::Get(IID_IQStreamMng, kFakeStreamMngClass), first);
    EXPECT_EQ(Fake<2>::s_made, 1);
    IUnknown* out = nullptr;
    ASSERT_EQ(QLibGetInterfaceMng()->GetInstance(IID_IQStreamMng, &out), QLIB_S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(first));
    // Gives back the reference that GetInstance added for out; otherwise the count below would be
    // 3.
    out->Release();
    EXPECT_EQ(static_cast<Fake<2>*>(first)->GetRefCount(), 2u);  // the map and the holder
}

// No factory is registered for the class here, and the failed creation must not leave an entry in
// the manager's map.
TEST_F(IfSingleton, GetWithClassThatCannotBeCreatedRegistersNothing) {
    EXPECT_EQ(QLibIfSingleton<IStreamMngFake>::Get(IID_IQStreamMng, kFakeStreamMngClass), nullptr);
    IUnknown* out = nullptr;
    EXPECT_EQ(QLibGetInterfaceMng()->GetInstance(IID_IQStreamMng, &out), QLIB_E_FAIL);
}

TEST_F(IfSingleton, SetReplacesTheHolderAndTheRegistration) {
    // A baseline, because the manager already has a holder of its own after start-up.
    size_t holders = Instances()->Count();
    auto* one = new Fake<3>("one");
    auto* two = new Fake<3>("two");
    QLibIfSingleton<IPopupFake>::Set(IID_AvgPopupMng, one);
    EXPECT_EQ(one->GetRefCount(), 2u);
    // Takes "one" from 2 references to 0, as both the holder and the map let go of it. The new
    // holder takes the old one's place, so the instance manager still counts only one more than
    // the baseline.
    QLibIfSingleton<IPopupFake>::Set(IID_AvgPopupMng, two);
    EXPECT_EQ(g_log, std::vector<std::string>{"~one"});  // lost both holder and registration
    EXPECT_EQ(Instances()->Count(), holders + 1);
    EXPECT_EQ(QLibIfSingleton<IPopupFake>::Get(IID_AvgPopupMng), two);

    // A null service removes the registration but leaves an empty holder in place, so Get gives
    // null while the holder count does not fall.
    QLibIfSingleton<IPopupFake>::Set(IID_AvgPopupMng, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"~one", "~two"}));
    EXPECT_TRUE(QLibIfSingleton<IPopupFake>::HasHolder());
    EXPECT_EQ(QLibIfSingleton<IPopupFake>::Get(IID_AvgPopupMng), nullptr);
    IUnknown* out = nullptr;
    EXPECT_EQ(QLibGetInterfaceMng()->GetInstance(IID_AvgPopupMng, &out), QLIB_E_FAIL);
    EXPECT_EQ(Instances()->Count(), holders + 1);
}

// The slot belongs to the interface type, not to the GUID: nothing is registered under the second
// GUID, yet Get finds the clock.
TEST_F(IfSingleton, GetFindsTheHolderThatSetMadeUnderAnotherGuid) {
    auto* clock = new Fake<4>("clock");
    QLibIfSingleton<IEarly>::Set(IID_IQCounter, clock);
    EXPECT_EQ(QLibIfSingleton<IEarly>::Get(IID_IQCounterGet), clock);
}

// A service that, when its holder lets go of it, notes which holder slots still exist.
class Observer : public QLibUnknown<ILate> {
public:
    // Logs before passing the call on, because the base call may destroy the object; the entry
    // therefore stands ahead of "~late".
    uint32_t Release() override {
        g_log.push_back(std::string("late-release early-holder=") +
                        (QLibIfSingleton<IEarly>::HasHolder() ? "yes" : "no"));
        return QLibUnknown<ILate>::Release();
    }
    ~Observer() override { g_log.push_back("~late"); }
    int Id() override { return 5; }
};

TEST_F(IfSingleton, ShutdownDropsHoldersNewestFirstThenTheServices) {
    auto* early = new Fake<4>("early");
    auto* late = new Observer;
    QLibGetInterfaceMng()->RegisterInstance(kEarlyIID, early);
    QLibGetInterfaceMng()->RegisterInstance(kLateIID, late);
    ASSERT_EQ(QLibIfSingleton<IEarly>::Get(kEarlyIID), early);
    ASSERT_EQ(QLibIfSingleton<ILate>::Get(kLateIID), late);
    // Observer logs every Release, also those before the shutdown, so the log is emptied to make
    // g_log[0] the first release of the shutdown itself.
    g_log.clear();
    QLibReleaseInterfaceMng();
    // The late holder goes first (the early holder still exists), then the services
    // registered with the manager lose the map's reference.
    ASSERT_GE(g_log.size(), 3u);
    EXPECT_EQ(g_log[0], "late-release early-holder=yes");
    // Counted rather than compared by position: each service must die exactly once, in whichever
    // order the map lets them go.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "~early"), 1);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "~late"), 1);
    for (bool held : {QLibIfSingleton<IEarly>::HasHolder(), QLibIfSingleton<ILate>::HasHolder(),
                      QLibIfSingleton<IQIfDebug>::HasHolder()})
        EXPECT_FALSE(held);
}

TEST_F(IfSingleton, ConcurrentFirstGetsBuildOneHolder) {
    using IShared = IFake<6>;
    constexpr GUID kSharedIID = MakeGUID("{e0000000-0000-0000-0000-000000000006}");
    QLibGetInterfaceMng()->RegisterFactory(kSharedIID, new QLibFactory<Fake<6>>);
    size_t holders = Instances()->Count();
    Fake<6>::s_made = 0;
    // Sized before the threads start, so each worker writes only its own element and needs no
    // lock. The elements are read after the joins.
    std::vector<IShared*> seen(8, nullptr);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < seen.size(); ++i)
        workers.emplace_back([&, i] { seen[i] = QLibIfSingleton<IShared>::Get(kSharedIID, kSharedIID); });
    for (auto& w : workers) w.join();
    EXPECT_EQ(Fake<6>::s_made, 1);
    for (IShared* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(Instances()->Count(), holders + 1);
}

// Holders that log their Drop, for the registry alone.
class LoggingHolder : public QLibUnknown<IQInstance> {
public:
    explicit LoggingHolder(std::string name) : m_name(std::move(name)) {}
    HRESULT Drop() override {
        g_log.push_back("drop " + m_name);
        return QLIB_S_OK;
    }
    ~LoggingHolder() override { g_log.push_back("~" + m_name); }
    std::string m_name;
};

TEST(InstanceMng, AddRemoveAndReleaseAllNewestFirst) {
    g_log.clear();
    ref_ptr<QLibInstanceMng> mng(new QLibInstanceMng);
    auto* a = new LoggingHolder("a");
    auto* b = new LoggingHolder("b");
    auto* c = new LoggingHolder("c");
    mng->Add(a);
    mng->Add(b);
    mng->Add(c);
    mng->Add(a);  // moves a to the end: dropped once on the way
    // There is no "~a" here: the manager holds the only reference to a and must keep it alive over
    // the move.
    EXPECT_EQ(g_log, std::vector<std::string>{"drop a"});
    EXPECT_EQ(mng->Count(), 3u);
    auto* stranger = new LoggingHolder("x");
    // The test's own reference keeps the stranger, which was never added, alive across Remove. Its
    // log entries are cleared before ReleaseAll is checked.
    stranger->AddRef();
    EXPECT_EQ(mng->Remove(stranger), QLIB_S_OK);
    stranger->Release();
    g_log.clear();
    EXPECT_EQ(mng->ReleaseAll(), QLIB_S_OK);
    // The second Add left the order b, c, a, so newest first gives a, c, b. Each holder gets its
    // Drop before the manager's last reference to it goes.
    EXPECT_EQ(g_log, (std::vector<std::string>{"drop a", "~a", "drop c", "~c", "drop b", "~b"}));
    EXPECT_EQ(mng->Count(), 0u);
}

TEST_F(IfSingleton, CreateObjectFillsTheTarget) {
    ref_ptr<IQBuffer> buffer;
    ASSERT_EQ(CreateObject(QLibBuffer::CLSID, buffer), QLIB_S_OK);
    // The target holds the only reference, so creating the object left no extra one behind.
    EXPECT_EQ(static_cast<QLibBuffer*>(buffer.Get())->GetRefCount(), 1u);
    EXPECT_EQ(buffer->Allocate(16), QLIB_S_OK);
    ref_ptr<IQBuffer> none;
    EXPECT_EQ(CreateObject(kLateIID, none), QLIB_E_FAIL);
    EXPECT_FALSE(none);
}

}  // namespace
