/*
 * Checks the object model's ground rules: reference counts inside objects, ref_ptr with its shared
 * block, callback adapters and GUID keys. Two counts work together. The block counts the ref_ptr
 * copies, while a counted object sees one reference for the whole block, given back when the last
 * copy goes. Destructors add to a counter, which lets the tests see the exact moment of
 * destruction.
 */
#include <gtest/gtest.h>

#include "core/callback.h"
#include "core/guid.h"
#include "core/ref_ptr.h"

namespace {

class ICounted : public IUnknown {
public:
    virtual int Value() = 0;
};

// Shared by the tests of this file, so the fixture sets it back to 0 before each one.
int g_destroyed = 0;

class Counted : public QLibUnknown<ICounted> {
public:
    ~Counted() override { ++g_destroyed; }
    int Value() override { return 7; }
};

// Has no AddRef or Release of its own, so its lifetime rests on the ref_ptr block alone. The
// counter belongs to the test and must outlive the object.
struct Plain : QLibObject {
    explicit Plain(int* deleted) : m_deleted(deleted) {}
    ~Plain() override { ++*m_deleted; }
    int* m_deleted;
};

class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed = 0; }
};

TEST_F(ObjectModel, CountsStartAtZeroAndReleaseDestroys) {
    auto* c = new Counted;
    // A new object belongs to nobody yet. The first AddRef makes it 1, so a raw pointer from new
    // needs an AddRef before a Release can balance it.
    EXPECT_EQ(c->GetRefCount(), 0u);
    EXPECT_EQ(c->AddRef(), 1u);
    EXPECT_EQ(c->AddRef(), 2u);
    EXPECT_EQ(c->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(c->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectModel, QueryInterfaceAlwaysFailsAndLeavesOutUntouched) {
    ref_ptr<Counted> c = MakeRef<Counted>();
    // A marker value that is compared but never dereferenced; it shows that the failing call does
    // not even write null.
    void* out = reinterpret_cast<void*>(0x1234);
    constexpr GUID unknown = MakeGUID("{00000000-0000-0000-c000-000000000046}");
    EXPECT_EQ(c->QueryInterface(unknown, &out), QLIB_E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
}

TEST_F(ObjectModel, CopiesDisposeOnceAtLastRelease) {
    {
        ref_ptr<ICounted> a(new Counted);
        EXPECT_EQ(static_cast<Counted*>(a.Get())->GetRefCount(), 1u);
        ref_ptr<ICounted> b(a), c, d;
        c = a;
        d = b;
        // a, b, c and d share one block, hence 4. Releasing three of them leaves d as the last
        // owner, and the object dies when d goes out of scope.
        EXPECT_EQ(a.GetBlock()->m_strong.load(), 4);
        EXPECT_EQ(static_cast<Counted*>(a.Get())->GetRefCount(), 1u);  // the block holds one reference
        a.Release();
        b.Release();
        c.Release();
        EXPECT_EQ(g_destroyed, 0);
        EXPECT_EQ(d->Value(), 7);
    }
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectModel, ComBlockGivesBackOnlyItsReference) {
    auto* c = new Counted;
    c->AddRef();  // someone else's reference
    {
        ref_ptr<ICounted> p(c);
        // One reference from the test and one from the block. When p goes, the count falls to 1
        // and not to 0, so the object survives until the test's own Release.
        EXPECT_EQ(c->GetRefCount(), 2u);
    }
    EXPECT_EQ(c->GetRefCount(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    c->Release();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectModel, NonarrayBlockDeletesPlainObject) {
    int deleted = 0;
    {
        ref_ptr<Plain> p;
        p.Attach(new Plain(&deleted));
        ref_ptr<Plain> q = p;
        p.Release();
        p.Release();  // releasing twice is harmless
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
    ref_ptr<int> arr;
    // Memory from new[] is attached together with an explicit block object. The test checks only
    // that the elements can be read.
    arr.Attach(new int[4]{1, 2, 3, 4}, true, new array_ref_object<int>());
    EXPECT_EQ(arr.Get()[3], 4);
}

TEST_F(ObjectModel, OutPtrThatStoresNothingIsEmpty) {
    ref_ptr<ICounted> p;
    // Gives the address an out-call can write to. If nothing is written, the pointer stays empty
    // and copying it creates no block.
    IUnknown** slot = p.OutPtr();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(p.Get(), nullptr);
    ref_ptr<ICounted> copy(p);
    EXPECT_EQ(copy.GetBlock(), nullptr);
    EXPECT_FALSE(copy);
}

TEST_F(ObjectModel, OutPtrThatStoresAnObjectResolves) {
    ref_ptr<ICounted> p;
    auto* c = new Counted;
    c->AddRef();  // the out-call hands over one reference
    *p.OutPtr() = c;
    // The object was written straight into the slot, behind the pointer's back; using the pointer
    // afterwards has to pick it up.
    EXPECT_EQ(p->Value(), 7);
    ref_ptr<ICounted> copy(p);
    // Both must share one block. Two blocks would each give back the single reference that was
    // handed over, and the object would be released twice.
    EXPECT_EQ(copy.GetBlock(), p.GetBlock());
    p.Release();
    copy.Release();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectModel, SelfAssignmentChangesNothing) {
    ref_ptr<ICounted> a(new Counted);
    ref_ptr<ICounted>& alias = a;
    // An assignment that let go of the old value before taking the new one would bring the only
    // strong count to 0 here and destroy the object.
    a = alias;
    EXPECT_EQ(a.GetBlock()->m_strong.load(), 1);
    EXPECT_EQ(a->Value(), 7);
}

TEST_F(ObjectModel, ConvertingCopyAndMove) {
    ref_ptr<Counted> derived = MakeRef<Counted>();
    ref_ptr<ICounted> base = derived;
    ref_ptr<IUnknown> unk = std::move(derived);
    EXPECT_FALSE(derived);
    // The copy into base raises the count to 2; the move into unk takes over derived's share, so
    // it stays at 2 and derived is empty.
    EXPECT_EQ(base.GetBlock()->m_strong.load(), 2);
    EXPECT_TRUE(unk == base);
}

struct Target {
    int sum = 0;
    void Add(int v) { sum += v; }
    bool Check(int a, int b, int c) { return a + b == c; }
};
int Triple(int a, int b, int c) { return a * b * c; }

TEST_F(ObjectModel, CallbackAdapters) {
    Target t;
    // The adapters cover a method without a result, a method with one, a free function and a
    // lambda. The method adapters call into t, which must outlive them.
    ref_ptr<IQCallbackProc_v1<int>> add(new QLibClassCallBackProc_mv1<Target, int>(&t, &Target::Add));
    add->Invoke(3);
    add->Invoke(4);
    EXPECT_EQ(t.sum, 7);
    auto check = MakeCallback(&t, &Target::Check);
    EXPECT_TRUE(check->Invoke(1, 2, 3));
    ref_ptr<IQCallbackProc_r3<int, int, int, int>> g(new QLibClassCallBackProc_gr3<int, int, int, int>(&Triple));
    EXPECT_EQ(g->Invoke(2, 3, 4), 24);
    auto f = MakeFunctionCallback<int()>([] { return 5; });
    EXPECT_EQ(f->Invoke(), 5);
}

TEST(Guid, KeyAndEquality) {
    constexpr GUID a = MakeGUID("{6ab09ae0-de07-4b5d-b257-575987e7cfe3}");
    EXPECT_EQ(a.Data1, 0x6ab09ae0u);
    EXPECT_EQ(a.Data2, 0xde07u);
    EXPECT_EQ(a.Data4[0], 0xb2);
    EXPECT_EQ(a.Data4[7], 0xe3);
    // The key is the sum of the GUID's four 32-bit words, with Data2 and Data3 joined into one and
    // Data4 read high byte first. The sum wraps around at 32 bits, as it does with these values.
    uint32_t expect = 0x6ab09ae0u + 0xde074b5du + 0xb2575759u + 0x87e7cfe3u;
    EXPECT_EQ(GUIDKey(a), expect);
    // Same key, other bytes: move one unit from Data1 into Data3.
    GUID b = a;
    b.Data1 -= 1;
    b.Data3 += 1;
    // Data1 falls to 0x6ab09adf and the second word rises to 0xde074b5e, so the sum is unchanged.
    // Equal keys therefore do not prove equal GUIDs, and a lookup by key still has to compare the
    // whole value.
    EXPECT_EQ(GUIDKey(a), GUIDKey(b));
    EXPECT_FALSE(QLibGUID(a) == QLibGUID(b));
    EXPECT_TRUE(QLibGUID(a) == QLibGUID(a));
    EXPECT_EQ(QLibGUID(a).ToString(), "{6ab09ae0-de07-4b5d-b257-575987e7cfe3}");
}

}  // namespace
