/*
 * Exercises the in-memory tree of named nodes and typed items through its public interface. A test
 * builds a small tree from a parentless root, changes it through slash or backslash paths or
 * single child names, then checks what lookups, enumeration and parent links report. The fixture
 * supplies the root and captures message boxes, so a refused name shows up both as a return value
 * and as a box. The closing tests repeat the same path reads around changes and compare them with
 * a plain enumeration, so a stale remembered answer would show.
 */
#include "storage/cdb_node.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "storage/cdb_test_util.h"

namespace {
using namespace cdbtest;

// The base is constructed before the members, which matters because root is created in a member
// initializer and CreateCDBNode yields nothing while no manager exists.
class CDBNode : public ManagerTest {
protected:
    ref_ptr<IQCDBNode> root = CreateCDBNode();
    platform::MessageBoxCapture boxes;  // the error channel's boxes land here

    // Collects names into a set, so callers compare which children exist without depending on
    // enumeration order. The enumerator from BeginChild is handed back through EndChild once
    // NextChild has returned null.
    std::set<std::string> ChildNames(IQCDBNode* n) {
        std::set<std::string> names;
        QLibCDBEnum* e = n->BeginChild();
        while (IQCDBNode* c = n->NextChild(e)) names.insert(c->GetName());
        n->EndChild(e);
        return names;
    }
};

// Recomputes the hash independently: start at 81504169, then for each byte multiply by 97,
// subtract 32 and add the byte, wrapping at 32 bits. After 'a' (97) the value is 81504169 * 97 +
// 65 = 3610937162 modulo 2^32.
TEST(CDBKeyName, HashFollowsTheKeyRule) {
    EXPECT_EQ(keyName::HashOf(""), 81504169u);
    uint32_t h = 81504169u;
    // Bytes are added as signed values, so 0x95 counts as -107 and not 149. An unsigned char here
    // would give a different hash for names with double-byte characters.
    for (signed char c : std::string("a\x95\x5C")) h = h * 97u - 32u + uint32_t(int32_t(c));
    EXPECT_EQ(keyName::HashOf("a\x95\x5C"), h);
    keyName k;
    EXPECT_TRUE(k.Set("\x95\x5C"));  // 表: the trail byte is not a backslash
    EXPECT_FALSE(k.Set("a/b"));
    EXPECT_FALSE(k.Set("a\\b"));
    EXPECT_EQ(k.Text(), "a\\b");  // stored anyway
}

// Uses no fixture, so that the calls can first be made without a manager. Both factories give an
// empty reference then, and work once the rows are registered and a manager is alive.
TEST(CDBFactory, CreatedByClassThroughTheManager) {
    EXPECT_FALSE(CreateBuffer());  // no manager: nothing
    EXPECT_FALSE(CreateCDBNode());
    RegisterCDBFactoryRows();
    QLibInterfaceMng mng;
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->GetName(), "");
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_TRUE(CreateBuffer());
}

// A path is walked one component at a time from the node it is asked on. The empty path means that
// node itself, a lone separator of either kind means the root, and a trailing separator after a
// name changes nothing for nodes.
TEST_F(CDBNode, FindNodeSpecialPaths) {
    IQCDBNode* b = root->GetNode("a/b");
    ASSERT_NE(b, nullptr);
    IQCDBNode* a = root->FindNode("a");
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(b->FindNode(""), b);
    EXPECT_EQ(b->FindNode("/"), root.Get());
    EXPECT_EQ(b->FindNode("\\"), root.Get());
    EXPECT_EQ(b->GetRoot(), root.Get());
    // A second node named b, directly under the root and distinct from a/b, so the checks below
    // can tell a restart at the root from a walk that continues downwards.
    IQCDBNode* rootB = root->GetNode("b");
    // The walk stops at the first missing component, so the restart that the empty component would
    // cause is not reached.
    EXPECT_EQ(a->FindNode("x//b"), nullptr);  // x is missing
    a->GetNode("x");
    EXPECT_EQ(a->FindNode("x//b"), rootB);  // the empty component restarts at the root
    EXPECT_EQ(a->FindNode("x//b"), a->FindNode("/b"));
    EXPECT_EQ(root->FindNode("a\\b"), b);
    EXPECT_EQ(root->FindNode("a/b/"), b);
    EXPECT_EQ(root->FindNode("a/c"), nullptr);
    EXPECT_EQ(root->FindNode("a/c"), nullptr);  // nothing was created
    EXPECT_EQ(root->FindNode(".."), nullptr);   // dots are ordinary names
}

TEST_F(CDBNode, GetNodeCreatesOnceAndNamesMatchExactly) {
    IQCDBNode* b1 = root->GetNode("a/b");
    IQCDBNode* b2 = root->GetNode("a/b");
    EXPECT_EQ(b1, b2);
    EXPECT_STREQ(b1->GetName(), "b");
    IQCDBNode* upper = root->GetNode("A");
    // Names are compared by exact bytes, so A and a are two siblings.
    EXPECT_NE(upper, root->FindNode("a"));
    EXPECT_EQ(ChildNames(root.Get()), (std::set<std::string>{"a", "A"}));
}

TEST_F(CDBNode, DoubleByteNamesAreNotSplit) {
    // The second byte of this character is 0x5C, the code of a backslash. The path must split only
    // at the slash, giving a parent of two bytes and a child x.
    IQCDBNode* hyo = root->GetNode("\x95\x5C/x");  // 表/x
    ASSERT_NE(hyo, nullptr);
    IQCDBNode* parent = root->FindNode("\x95\x5C");
    ASSERT_NE(parent, nullptr);
    EXPECT_STREQ(parent->GetName(), "\x95\x5C");
    EXPECT_EQ(hyo->GetParent(), parent);
    // A walk that split at 0x5C would have left a node named by the lead byte alone.
    EXPECT_EQ(root->FindNode("\x95"), nullptr);
    root->CreateLong("\x95\x5C/v")->Set(3);
    EXPECT_EQ(GetCDBLong(parent, "v")->Get(), 3);
    // A lead byte at the very end stands alone.
    EXPECT_NE(root->GetNode("z\x95"), nullptr);
    EXPECT_NE(root->FindNode("z\x95"), nullptr);
}

// In an item path the last component is the key and what precedes it names nodes, so
// view/text_speed is the item text_speed in the node view. The creating calls make missing nodes
// on the way; a leading separator starts at the root.
TEST_F(CDBNode, DataPaths) {
    root->CreateLong("view/text_speed")->Set(5);
    EXPECT_EQ(GetCDBLong(root.Get(), "view/text_speed")->Get(), 5);
    IQCDBNode* view = root->FindNode("view");
    EXPECT_EQ(GetCDBLong(view, "text_speed")->Get(), 5);
    EXPECT_EQ(GetCDBLong(view->GetNode("deep"), "/view/text_speed")->Get(), 5);
    EXPECT_EQ(root->GetData("view/missing"), nullptr);
    EXPECT_EQ(root->GetData("nowhere/x"), nullptr);
    EXPECT_EQ(root->FindNode("nowhere"), nullptr);  // lookups create nothing

    // The empty key: a path ending in a separator, or the empty path.
    IQCDBDataLong* empty = root->CreateLong("x/");
    empty->Set(9);
    EXPECT_STREQ(empty->GetName(), "");
    EXPECT_EQ(root->GetData("x/"), empty);
    EXPECT_EQ(root->FindNode("x")->GetData(""), empty);
    EXPECT_EQ(root->GetData("x"), nullptr);  // the item x of root, not the node x
}

// An item is identified by its key alone, so one node cannot hold a string and a number under the
// same key. Asking for the same type returns the existing item with its value; asking for another
// type puts a fresh item in its place, with no conversion of the old value.
TEST_F(CDBNode, CreateReturnsExistingOrReplacesOnTypeClash) {
    IQCDBDataString* s = root->CreateString("k");
    s->Set("text");
    EXPECT_EQ(root->CreateString("k"), s);
    EXPECT_STREQ(GetCDBString(root.Get(), "k")->Get(), "text");
    EXPECT_EQ(GetCDBLong(root.Get(), "k"), nullptr);

    ref_ptr<IQCDBDataString> keep(s);  // outlives its stay in the tree
    IQCDBDataLong* l = root->CreateLong("k");
    EXPECT_EQ(l->GetType(), QLIB_CDB_LONG);
    EXPECT_EQ(l->Get(), 0);
    EXPECT_EQ(GetCDBString(root.Get(), "k"), nullptr);
    EXPECT_STREQ(keep->Get(), "text");
    l->Set(42);
    EXPECT_EQ(root->CreateLong("k"), l);
    EXPECT_EQ(root->CreateLong("k")->Get(), 42);

    // A node and an item may share a name.
    root->GetNode("k");
    EXPECT_EQ(GetCDBLong(root.Get(), "k")->Get(), 42);
}

// Removing an item that is not there succeeds, even when its node is missing, and creates nothing
// on the way. Removing a missing node fails instead, so callers cannot treat the two results
// alike.
TEST_F(CDBNode, RemoveDataAndRemoveNode) {
    root->CreateLong("a/b/v");
    root->CreateLong("top");
    EXPECT_EQ(root->RemoveData("a/b/v"), QLIB_S_OK);
    EXPECT_EQ(root->GetData("a/b/v"), nullptr);
    EXPECT_EQ(root->RemoveData("top"), QLIB_S_OK);
    EXPECT_EQ(root->GetData("top"), nullptr);
    EXPECT_EQ(root->RemoveData("missing/v"), QLIB_S_OK);
    EXPECT_EQ(root->FindNode("missing"), nullptr);

    // Both paths resolve to the root itself, which has no parent to be removed from: the call
    // reports success and the tree stays whole.
    EXPECT_EQ(root->RemoveNode(""), QLIB_S_OK);
    EXPECT_EQ(root->RemoveNode("/"), QLIB_S_OK);
    EXPECT_NE(root->FindNode("a/b"), nullptr);
    EXPECT_EQ(root->RemoveNode("a/x"), QLIB_E_FAIL);

    // This reference keeps the node alive after the tree lets go of it, so its parent and root can
    // still be asked for.
    ref_ptr<IQCDBNode> b(root->FindNode("a/b"));
    EXPECT_EQ(root->RemoveNode("a/b"), QLIB_S_OK);
    EXPECT_EQ(root->FindNode("a/b"), nullptr);
    EXPECT_NE(root->FindNode("a"), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);  // a detached node is a root of its own
    EXPECT_EQ(b->GetRoot(), b.Get());
}

// The test holds no reference to a, so the pointer is dead once RemoveNode returns; only root may
// be used from then on. The removal must therefore not touch the node's own members after dropping
// it.
TEST_F(CDBNode, RemovingTheNodeItselfThroughAPath) {
    IQCDBNode* a = root->GetNode("a");
    a->GetNode("child");
    EXPECT_EQ(a->RemoveNode("/a"), QLIB_S_OK);  // a is destroyed inside its own call
    EXPECT_EQ(root->FindNode("a"), nullptr);
}

// The child calls take a single name where the node calls take a path. CreateChild refuses an
// existing name with null, whereas GetNode would return the node that is there.
TEST_F(CDBNode, ChildOperations) {
    IQCDBNode* x = root->CreateChild("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetParent(), root.Get());
    x->CreateLong("v")->Set(1);
    EXPECT_EQ(root->CreateChild("x"), nullptr);  // exists: untouched
    EXPECT_EQ(GetCDBLong(root->FindChild("x"), "v")->Get(), 1);
    EXPECT_EQ(root->RemoveChild("none"), QLIB_S_OK);
    EXPECT_EQ(ChildNames(root.Get()), (std::set<std::string>{"x"}));
    EXPECT_TRUE(boxes.Boxes().empty());

    root->GetNode("a/b");
    EXPECT_EQ(root->FindChild("a/b"), nullptr);  // one name, not a path
    EXPECT_EQ(root->CreateChild("c\\d"), nullptr);
    // Returns success like the removal of an absent child, although the malformed name is
    // reported. The box is the only sign, and the node a/b stays.
    EXPECT_EQ(root->RemoveChild("a/b"), QLIB_S_OK);
    EXPECT_NE(root->FindNode("a/b"), nullptr);
    auto shown = boxes.Boxes();
    // One box each from FindChild, CreateChild and RemoveChild with a separator in the name. The
    // earlier refusal of a duplicate and the removal of an absent child added none.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "エラー");
    EXPECT_EQ(shown[0].text, "キー名として異常です a/b");
    EXPECT_EQ(shown[1].text, "キー名として異常です c\\d");
    EXPECT_EQ(root->FindChild("\x95\x5C"), nullptr);  // a valid name: no report
    EXPECT_EQ(boxes.Boxes().size(), 3u);

    ref_ptr<IQCDBNode> keep(x);
    EXPECT_EQ(root->RemoveChild("x"), QLIB_S_OK);
    EXPECT_EQ(root->FindChild("x"), nullptr);
    EXPECT_EQ(keep->GetParent(), nullptr);
    EXPECT_EQ(GetCDBLong(keep.Get(), "v")->Get(), 1);
}

TEST_F(CDBNode, SetNameStoresAndChecks) {
    IQCDBDataLong* item = root->CreateLong("k");
    EXPECT_STREQ(item->GetName(), "k");
    // A failing SetName still changes the name, so the return value reports a bad name and does
    // not mean that nothing happened.
    EXPECT_EQ(item->SetName("n/m"), QLIB_E_FAIL);
    EXPECT_STREQ(item->GetName(), "n/m");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(item->SetName("ok"), QLIB_S_OK);
}

// Arrays grow on demand, for reads as well as writes, and new slots hold 0 or the empty string.
// Reading index 5 of an empty array therefore leaves 6 elements.
TEST_F(CDBNode, Arrays) {
    IQCDBDataLongArray* la = root->CreateLongArray("la");
    EXPECT_EQ(la->GetCount(), 0);
    EXPECT_EQ(la->Get(5), 0);
    EXPECT_EQ(la->GetCount(), 6);  // a read past the end grows the array

    IQCDBDataLongArray* lb = root->CreateLongArray("lb");
    // The value comes first and the index second: this stores 7 at index 2, so the count becomes 3
    // and slots 0 and 1 are filled with 0.
    EXPECT_EQ(lb->Set(7, 2), QLIB_S_OK);
    ASSERT_EQ(lb->GetCount(), 3);
    EXPECT_EQ(lb->Get(0), 0);
    EXPECT_EQ(lb->Get(1), 0);
    EXPECT_EQ(lb->Get(2), 7);

    IQCDBDataStringArray* sa = root->CreateStringArray("sa");
    EXPECT_STREQ(sa->Get(0), "");
    EXPECT_EQ(sa->GetCount(), 1);
    sa->Set("two", 2);
    EXPECT_STREQ(sa->Get(2), "two");
    EXPECT_STREQ(sa->Get(1), "");

    // Indices that would force a negative or huge allocation are refused.
    EXPECT_EQ(lb->Set(1, -1), QLIB_E_FAIL);
    EXPECT_EQ(lb->Get(-1), 0);
    // The limit itself is already out of range, so the largest usable index is one below it.
    EXPECT_EQ(lb->Set(1, QLIB_CDB_ARRAY_LIMIT), QLIB_E_FAIL);
    EXPECT_EQ(lb->Get(INT32_MAX), 0);
    EXPECT_EQ(sa->Set("x", INT32_MIN), QLIB_E_FAIL);
    EXPECT_STREQ(sa->Get(QLIB_CDB_ARRAY_LIMIT), "");
    // The refused calls left both counts at 3: an out-of-range read returns the default value
    // without the growth that an in-range read causes.
    EXPECT_EQ(lb->GetCount(), 3);
    EXPECT_EQ(sa->GetCount(), 3);
}

TEST_F(CDBNode, BinaryItems) {
    IQCDBDataBinary* bin = root->CreateBinary("bin");
    ref_ptr<IQBuffer> out;
    EXPECT_EQ(bin->GetBuffer(out.OutPtr()), QLIB_E_FAIL);
    EXPECT_FALSE(out);
    // Starts the outputs at values other than null and zero, so the checks prove that a failing
    // GetData clears them and does not merely leave them alone.
    uint8_t* p = reinterpret_cast<uint8_t*>(1);
    uint32_t n = 1;
    EXPECT_EQ(bin->GetData(&p, &n), QLIB_E_FAIL);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(bin->GetSize(), 0u);
    EXPECT_EQ(bin->GetPtr(), nullptr);

    // SetBuffer shares the caller's buffer.
    ref_ptr<IQBuffer> shared = CreateBuffer();
    shared->Allocate(3);
    shared->GetData()[0] = 1;
    bin->SetBuffer(shared.Get());
    // Written after the hand-over, so the item shows 2 only if it refers to the same memory; a
    // copy would still show 1.
    shared->GetData()[0] = 2;
    EXPECT_EQ(bin->GetPtr()[0], 2);
    EXPECT_EQ(bin->GetBuffer(out.OutPtr()), QLIB_S_OK);
    EXPECT_EQ(out.Get(), shared.Get());

    // SetData copies.
    uint8_t bytes[4] = {9, 8, 7, 6};
    bin->SetData(bytes, 4);
    // Changing the source array afterwards must not reach the item, which still reads 9. SetData
    // also has to use a fresh buffer: writing into the current one would change shared, which its
    // other holder still reads.
    bytes[0] = 0;
    ASSERT_EQ(bin->GetData(&p, &n), QLIB_S_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(shared->GetData()[0], 2);  // the old buffer is left alone
    bin->SetBuffer(nullptr);
    EXPECT_EQ(bin->GetSize(), 0u);
}

// The enumerator must not depend on the entry it last returned, because the loop destroys that
// entry before asking for the next one. Five children go in and five names must come out, with
// none skipped.
TEST_F(CDBNode, EnumerationSurvivesRemovingTheReturnedEntry) {
    for (const char* n : {"a", "b", "c", "d", "e"}) root->GetNode(n);
    std::set<std::string> seen;
    QLibCDBEnum* e = root->BeginChild();
    while (IQCDBNode* c = root->NextChild(e)) {
        // The name is copied before the removal, since c and the text it owns are gone afterwards.
        seen.insert(c->GetName());
        root->RemoveChild(c->GetName());  // destroys c
    }
    // An enumerator that has reached its end keeps answering null until it is handed back.
    EXPECT_EQ(root->NextChild(e), nullptr);
    root->EndChild(e);
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(ChildNames(root.Get()).empty());

    for (const char* n : {"x", "y", "z"}) root->CreateLong(n);
    seen.clear();
    e = root->BeginData();
    while (IQCDBData* d = root->NextData(e)) {
        seen.insert(d->GetName());
        root->RemoveData(d->GetName());
    }
    root->EndData(e);
    EXPECT_EQ(seen, (std::set<std::string>{"x", "y", "z"}));
    e = root->BeginData();
    EXPECT_EQ(root->NextData(e), nullptr);
    root->EndData(e);
}

// No particular order is required, only that two passes over an unchanged tree agree. Forty
// children make an accidental match unlikely.
TEST_F(CDBNode, EnumerationOrderIsStable) {
    for (int i = 0; i < 40; ++i) root->GetNode(std::to_string(i).c_str());
    auto order = [&] {
        std::vector<std::string> v;
        QLibCDBEnum* e = root->BeginChild();
        while (IQCDBNode* c = root->NextChild(e)) v.push_back(c->GetName());
        root->EndChild(e);
        return v;
    };
    auto first = order();
    EXPECT_EQ(first.size(), 40u);
    EXPECT_EQ(order(), first);
}

// CopyFrom replaces the contents and does not merge: the old item and child disappear, while the
// target keeps its own name and its place under its parent.
TEST_F(CDBNode, CopyFromMakesADeepCopy) {
    IQCDBNode* src = root->GetNode("src");
    Fill(src);
    IQCDBNode* dst = root->GetNode("dst");
    dst->CreateLong("old")->Set(1);
    dst->GetNode("oldchild");
    EXPECT_EQ(dst->CopyFrom(src), QLIB_S_OK);
    EXPECT_STREQ(dst->GetName(), "dst");
    EXPECT_EQ(dst->GetParent(), root.Get());
    EXPECT_EQ(dst->GetData("old"), nullptr);
    EXPECT_EQ(dst->FindNode("oldchild"), nullptr);
    ExpectSameTree(src, dst);
    // A deep copy: changing the copy leaves the source alone.
    GetCDBLong(dst, "a/b/c/deep")->Set(1);
    EXPECT_EQ(GetCDBLong(src, "a/b/c/deep")->Get(), 77);
    // The copied nodes are linked to their new parents, so climbing from a deep one ends at the
    // root of the target's tree.
    EXPECT_EQ(dst->FindNode("a/b/c")->GetRoot(), root.Get());
}

// The source lies inside the target, so clearing the target first could destroy what is about to
// be copied. Afterwards the contents of a sit directly in n: the item once at a/b/c/deep is found
// at b/c/deep.
TEST_F(CDBNode, CopyFromOwnDescendantAndAncestor) {
    Fill(root->GetNode("n"));
    IQCDBNode* n = root->FindNode("n");
    // Taken before the copy, because the copy removes this child from n and a plain pointer could
    // not be checked afterwards.
    ref_ptr<IQCDBNode> a(n->FindNode("a"));
    EXPECT_EQ(n->CopyFrom(n->FindNode("a")), QLIB_S_OK);
    EXPECT_EQ(GetCDBLong(n, "b/c/deep")->Get(), 77);
    EXPECT_STREQ(GetCDBString(n, "x")->Get(), "ax");
    EXPECT_EQ(a->GetParent(), nullptr);  // the old child left the tree and lives on alone
    EXPECT_EQ(n->CopyFrom(nullptr), QLIB_E_FAIL);
}

// A node does not keep its parent alive. When the parent goes at the end of the inner block, the
// child's link back must be cleared, or GetParent and GetRoot would follow a dangling pointer; the
// child then acts as its own root.
TEST_F(CDBNode, ChildOutlivingItsParent) {
    ref_ptr<IQCDBNode> child;
    {
        ref_ptr<IQCDBNode> parent = CreateCDBNode();
        child = ref_ptr<IQCDBNode>(parent->GetNode("c"));
    }
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetRoot(), child.Get());
    EXPECT_EQ(child->FindNode("/"), child.Get());
}

}  // namespace

namespace {

// The item a path leads to, found by enumerating the children and items one by one
// (the lookups under test are not used).
IQCDBData* EnumeratedItem(IQCDBNode* node, std::vector<std::string> nodes, const std::string& key) {
    for (const std::string& name : nodes) {
        IQCDBNode* next = nullptr;
        QLibCDBEnum* e = node->BeginChild();
        while (IQCDBNode* c = node->NextChild(e))
            if (name == c->GetName()) next = c;
        node->EndChild(e);
        if (!next) return nullptr;
        node = next;
    }
    IQCDBData* found = nullptr;
    QLibCDBEnum* e = node->BeginData();
    while (IQCDBData* d = node->NextData(e))
        if (key == d->GetName()) found = d;
    node->EndData(e);
    return found;
}

}  // namespace

TEST_F(CDBNode, RepeatedPathReadsFollowEveryChangeOfTheTree) {
    // Each case reads the same paths many times (as a frame loop does), changes the
    // tree, and reads them again: every read must see the tree as it is now.
    struct Case {
        const char* what;
        std::function<void(IQCDBNode* root, IQCDBNode* a)> change;
    };
    // Builds a separate tree holding only a/b/v with the given value, so a load or copy brings in
    // the same path with a different item.
    auto other = [](int32_t value) {
        ref_ptr<IQCDBNode> n = CreateCDBNode();
        n->CreateLong("a/b/v")->Set(value);
        return n;
    };
    const Case cases[] = {
        {"nothing", [](IQCDBNode*, IQCDBNode*) {}},
        {"value set", [](IQCDBNode* r, IQCDBNode*) { GetCDBLong(r, "a/b/v")->Set(5); }},
        {"item removed", [](IQCDBNode* r, IQCDBNode*) { r->RemoveData("a/b/v"); }},
        {"item replaced by another type", [](IQCDBNode* r, IQCDBNode*) { r->CreateString("a/b/v")->Set("s"); }},
        {"node removed", [](IQCDBNode* r, IQCDBNode*) { r->RemoveNode("a/b"); }},
        {"child removed", [](IQCDBNode*, IQCDBNode* a) { a->RemoveChild("b"); }},
        {"ancestor removed", [](IQCDBNode* r, IQCDBNode*) { r->RemoveNode("a"); }},
        {"tree loaded",
         [&](IQCDBNode* r, IQCDBNode*) {
             ref_ptr<IQBuffer> bytes;
             other(9)->SaveToBuffer(bytes.OutPtr());
             r->LoadFromBuffer(bytes.Get());
         }},
        {"tree copied", [&](IQCDBNode* r, IQCDBNode*) { r->CopyFrom(other(8).Get()); }},
        {"node loaded", [&](IQCDBNode*, IQCDBNode* a) { a->CopyFrom(other(7)->FindNode("a")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ref_ptr<IQCDBNode> r = CreateCDBNode();
        r->CreateLong("a/b/v")->Set(1);
        ref_ptr<IQCDBNode> a(r->FindNode("a"));  // stays readable when it leaves the tree
        auto expectNow = [&] {
            // From the root, from a node below it, and from that node through the root.
            IQCDBData* fromRoot = EnumeratedItem(r.Get(), {"a", "b"}, "v");
            IQCDBData* fromA = EnumeratedItem(a.Get(), {"b"}, "v");
            // Starts at whatever root a has at this moment. After the ancestor case a is its own
            // root, so /a/b/v looks for a child a inside a and finds nothing, while b/v from a
            // still finds the item.
            IQCDBData* viaRoot = EnumeratedItem(a->GetRoot(), {"a", "b"}, "v");
            // Repeats the reads so that answers given from remembered paths are checked as well as
            // the first one.
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(r->GetData("a/b/v"), fromRoot);
                EXPECT_EQ(r->GetData("a\\b/v"), fromRoot);
                EXPECT_EQ(a->GetData("b/v"), fromA);
                EXPECT_EQ(a->GetData("/a/b/v"), viaRoot);
                EXPECT_EQ(GetCDBLong(r.Get(), "a/b/v"),
                          fromRoot && fromRoot->GetType() == QLIB_CDB_LONG ? fromRoot : nullptr);
            }
        };
        // Reading before the change gives the nodes a chance to remember the paths; without it the
        // second call would meet only first-time lookups.
        expectNow();
        c.change(r.Get(), a.Get());
        expectNow();
        // The creating reads give the item there is, or a new one that stays.
        IQCDBDataLong* made = r->CreateLong("a/b/v");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, EnumeratedItem(r.Get(), {"a", "b"}, "v"));
        EXPECT_EQ(r->CreateLong("a/b/v"), made);
        EXPECT_EQ(r->GetData("a/b/v"), made);
        IQCDBDataString* text = r->CreateString("a/b/v");  // replaces the number
        EXPECT_EQ(text, EnumeratedItem(r.Get(), {"a", "b"}, "v"));
        EXPECT_EQ(GetCDBLong(r.Get(), "a/b/v"), nullptr);
        EXPECT_EQ(r->CreateString("a/b/v"), text);
        // Checks the reads once more after the number gave way to a string: the item is found by
        // path, but asking for it as a number gives null.
        expectNow();
    }
}

TEST_F(CDBNode, PathReadsThroughOneBufferFindWhatTheBufferHoldsNow) {
    // A caller that formats its paths into one buffer asks with the same text address for
    // different paths, and with more paths than the node remembers: each read finds the
    // item of the path the buffer holds at that moment.
    ref_ptr<IQCDBNode> r = CreateCDBNode();
    constexpr int32_t kPaths = 300;
    for (int32_t i = 0; i < kPaths; ++i) r->CreateLong(("n/" + std::to_string(i)).c_str())->Set(i);
    char buffer[32];
    // The rounds step by 1, 2 and 3, so paths return in different sequences and a remembered one
    // may or may not have been displaced since its last use.
    for (int round = 0; round < 3; ++round)
        for (int32_t i = 0; i < kPaths; i += (round + 1)) {
            std::snprintf(buffer, sizeof buffer, "n/%d", int(i));
            IQCDBDataLong* item = GetCDBLong(r.Get(), buffer);
            ASSERT_NE(item, nullptr) << buffer;
            EXPECT_EQ(item->Get(), i) << buffer;
            EXPECT_EQ(r->CreateLong(buffer), item) << buffer;
            // Rewrites the buffer between two reads, so the same address now means another path:
            // with i = 5 it held n/5 and now holds n/294. Matching on the address alone would
            // return the wrong item.
            std::snprintf(buffer, sizeof buffer, "n/%d", int(kPaths - 1 - i));
            IQCDBDataLong* mirror = GetCDBLong(r.Get(), buffer);
            ASSERT_NE(mirror, nullptr) << buffer;
            EXPECT_EQ(mirror->Get(), kPaths - 1 - i) << buffer;
        }
    // A path that is not there any more, asked with the text that found it before.
    std::snprintf(buffer, sizeof buffer, "n/%d", 7);
    ASSERT_NE(r->GetData(buffer), nullptr);
    // Removes through a different text than the one in the buffer, so the next read has the same
    // address and the same characters as the successful one and must still miss.
    r->RemoveData("n/7");
    EXPECT_EQ(r->GetData(buffer), nullptr);
}
