// Helpers shared by the configuration-tree tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/interface_mng.h"
#include "storage/cdb_node.h"

namespace cdbtest {

// Runs each test with a process-wide interface manager that knows the
// configuration node's class.
class ManagerTest : public ::testing::Test {
protected:
    static int Register() {
        RegisterCDBFactoryRows();
        return 0;
    }
    // Members are initialized in declaration order, so this one must stay above m_mng: the factory
    // rows are then registered before the manager is constructed.
    int m_registered = Register();
    QLibInterfaceMng m_mng;
};

// Builds a tree with every item type and nested children.
inline void Fill(IQCDBNode* n) {
    n->CreateLong("long")->Set(-5);
    // The text's second byte is 0x5C, the same value as a backslash, so code that treats bytes as
    // characters would show up here.
    n->CreateString("str")->Set("\x95\x5C text");
    uint8_t bytes[3] = {0, 0xff, 0x10};
    n->CreateBinary("bin")->SetData(bytes, 3);
    // No SetData call follows, which leaves an item for the null-pointer case in ExpectSameTree.
    n->CreateBinary("nobuf");
    auto* la = n->CreateLongArray("la");
    la->Set(1, 0);
    la->Set(INT32_MIN, 1);
    auto* sa = n->CreateStringArray("sa");
    sa->Set("p", 0);
    // An empty string between two others shows whether the count stays 3 and "q" stays at index 2.
    sa->Set("", 1);
    sa->Set("q", 2);
    n->CreateLong("a/b/c/deep")->Set(77);
    n->CreateString("a/x")->Set("ax");
    n->GetNode("empty");
}

// Compares two subtrees item by item (names, types, values), ignoring the roots' names.
inline void ExpectSameTree(IQCDBNode* a, IQCDBNode* b, bool binaryWithoutBufferBecomesEmpty = true) {
    auto items = [](IQCDBNode* n) {
        std::vector<IQCDBData*> v;
        QLibCDBEnum* e = n->BeginData();
        while (IQCDBData* d = n->NextData(e)) v.push_back(d);
        n->EndData(e);
        return v;
    };
    auto ia = items(a);
    auto ib = items(b);
    // Equal counts together with the lookup by name below catch missing and extra items, while
    // their order may differ.
    ASSERT_EQ(ia.size(), ib.size());
    for (IQCDBData* d : ia) {
        IQCDBData* o = b->GetData(d->GetName());
        ASSERT_NE(o, nullptr) << d->GetName();
        // The casts below rely on both items having the type that the switch selects.
        ASSERT_EQ(o->GetType(), d->GetType());
        switch (d->GetType()) {
            case QLIB_CDB_LONG:
                EXPECT_EQ(static_cast<IQCDBDataLong*>(o)->Get(), static_cast<IQCDBDataLong*>(d)->Get());
                break;
            case QLIB_CDB_STRING:
                EXPECT_STREQ(static_cast<IQCDBDataString*>(o)->Get(), static_cast<IQCDBDataString*>(d)->Get());
                break;
            case QLIB_CDB_BINARY: {
                auto* x = static_cast<IQCDBDataBinary*>(d);
                auto* y = static_cast<IQCDBDataBinary*>(o);
                ASSERT_EQ(x->GetSize(), y->GetSize());
                // With size 0 either pointer may be null, so memcmp is skipped.
                if (x->GetSize()) {
                    EXPECT_EQ(std::memcmp(x->GetPtr(), y->GetPtr(), x->GetSize()), 0);
                }
                // The flag concerns a's items without a buffer: b's item must then have size 0
                // too, yet a non-null pointer. Pass false where b may keep the null.
                if (!x->GetPtr() && binaryWithoutBufferBecomesEmpty) {
                    EXPECT_NE(y->GetPtr(), nullptr);
                }
                break;
            }
            case QLIB_CDB_LONG_ARRAY: {
                auto* x = static_cast<IQCDBDataLongArray*>(d);
                auto* y = static_cast<IQCDBDataLongArray*>(o);
                // Stops here on unequal counts, so the loop's index is valid for both arrays.
                ASSERT_EQ(x->GetCount(), y->GetCount());
                for (int i = 0; i < x->GetCount(); ++i) EXPECT_EQ(x->Get(i), y->Get(i));
                break;
            }
            case QLIB_CDB_STRING_ARRAY: {
                auto* x = static_cast<IQCDBDataStringArray*>(d);
                auto* y = static_cast<IQCDBDataStringArray*>(o);
                ASSERT_EQ(x->GetCount(), y->GetCount());
                for (int i = 0; i < x->GetCount(); ++i) EXPECT_STREQ(x->Get(i), y->Get(i));
                break;
            }
        }
    }
    size_t children = 0;
    QLibCDBEnum* e = a->BeginChild();
    while (IQCDBNode* c = a->NextChild(e)) {
        ++children;
        IQCDBNode* o = b->FindChild(c->GetName());
        ASSERT_NE(o, nullptr) << c->GetName();
        EXPECT_EQ(o->GetParent(), b);
        ExpectSameTree(c, o, binaryWithoutBufferBecomesEmpty);
    }
    a->EndChild(e);
    // The loop above finds a's children in b but would miss extras: with 2 in a and 3 in b, this
    // count exposes the third.
    size_t otherChildren = 0;
    e = b->BeginChild();
    while (b->NextChild(e)) ++otherChildren;
    b->EndChild(e);
    EXPECT_EQ(children, otherChildren);
}

}  // namespace cdbtest
