#include "storage/cdb_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "storage/cdb_test_util.h"

namespace {
using namespace cdbtest;

class CDBAccess : public ManagerTest {
protected:
    ref_ptr<IQCDBNode> root = CreateCDBNode();
    void SetUp() override {
        ASSERT_TRUE(root);
        root->CreateLong("game/level")->Set(7);
        root->CreateString("game/name")->Set("rain");
        root->CreateString("game/empty")->Set("");
    }
    // The saved form of the tree: what a read must leave unchanged.
    std::vector<uint8_t> Image() { return static_cast<QLibCDBNode*>(root.Get())->BuildImage(); }
};

TEST_F(CDBAccess, ReadsGiveTheValueOrTheDefaultAndCreateNothing) {
    const std::vector<uint8_t> before = Image();
    struct Case {
        const char* path;
        int32_t number;    // ReadCDBLong(path, -1)
        const char* text;  // ReadCDBText(path, "none")
        bool isText;
    };
    const Case cases[] = {
        {"game/level", 7, "none", false},     // a number is no text
        {"game/name", -1, "rain", true},      // a text is no number
        {"game/empty", -1, "", true},         // an empty text is a text, not the default
        {"game/missing", -1, "none", false},  // no item
        {"other/level", -1, "none", false},   // no node on the way
        {"game", -1, "none", false},          // a node is no item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadCDBLong(root.Get(), c.path, -1), c.number);
        EXPECT_EQ(ReadCDBText(root.Get(), c.path, "none"), c.text);
        EXPECT_EQ(HasCDBText(root.Get(), c.path), c.isText);
        EXPECT_EQ(HasCDBLong(root.Get(), c.path), c.number != -1);
        EXPECT_EQ(FindCDBText(root.Get(), c.path) != nullptr, c.isText);
    }
    EXPECT_EQ(ReadCDBLong(root.Get(), "game/missing"), 0);
    EXPECT_EQ(ReadCDBText(root.Get(), "game/missing"), "");
    EXPECT_EQ(Image(), before) << "a read changed the tree";
    EXPECT_EQ(root->FindNode("other"), nullptr);

    // No tree at all reads as an empty one; writes into it do nothing.
    EXPECT_EQ(ReadCDBLong(nullptr, "game/level", 3), 3);
    EXPECT_EQ(ReadCDBText(nullptr, "game/name", "x"), "x");
    EXPECT_EQ(ReadOrCreateCDBLong(nullptr, "game/level"), 0);
    EXPECT_EQ(ReadOrCreateCDBText(nullptr, "game/name"), "");
    WriteCDBLong(nullptr, "a", 1);
    WriteCDBText(nullptr, "a", "b");
}

TEST_F(CDBAccess, ReadOrCreateLeavesTheEmptyItemOfItsTypeBehind) {
    EXPECT_EQ(ReadOrCreateCDBLong(root.Get(), "game/level"), 7);
    EXPECT_EQ(ReadOrCreateCDBText(root.Get(), "game/name"), "rain");
    EXPECT_EQ(ReadOrCreateCDBLong(root.Get(), "new/count"), 0);
    EXPECT_TRUE(HasCDBLong(root.Get(), "new/count"));
    EXPECT_EQ(ReadOrCreateCDBText(root.Get(), "new/title"), "");
    EXPECT_TRUE(HasCDBText(root.Get(), "new/title"));
    // An item of the other type is replaced by the empty one.
    EXPECT_EQ(ReadOrCreateCDBLong(root.Get(), "game/name"), 0);
    EXPECT_FALSE(HasCDBText(root.Get(), "game/name"));
}

TEST_F(CDBAccess, WritesCreateTheItemAndItsNodes) {
    WriteCDBLong(root.Get(), "a/b/n", -4);
    WriteCDBText(root.Get(), "a/b/t", "text");
    WriteCDBText(root.Get(), "a/b/null", nullptr);
    WriteCDBLong(root.Get(), "game/level", 8);
    EXPECT_EQ(ReadCDBLong(root.Get(), "a/b/n"), -4);
    EXPECT_EQ(ReadCDBText(root.Get(), "a/b/t"), "text");
    EXPECT_TRUE(HasCDBText(root.Get(), "a/b/null"));
    EXPECT_EQ(ReadCDBText(root.Get(), "a/b/null", "x"), "");
    EXPECT_EQ(ReadCDBLong(root.Get(), "game/level"), 8);
}

}  // namespace

namespace {

// Each step changes the tree between two reads; the kept paths must then read what the
// plain functions read, as if nothing had been kept.
struct TreeChange {
    const char* what;
    std::function<void(ref_ptr<IQCDBNode>& root)> change;
};

}  // namespace

TEST_F(CDBAccess, AKeptPathReadsWhatThePlainFunctionsReadAfterEveryChange) {
    QLibCDBPath level("game/level"), name("game/name"), missing("game/flag"), node("game/sub");
    QLibCDBPath written("game/written");
    const TreeChange changes[] = {
        {"nothing", [](ref_ptr<IQCDBNode>&) {}},
        {"values set",
         [](ref_ptr<IQCDBNode>& r) {
             r->CreateLong("game/level")->Set(9);
             r->CreateString("game/name")->Set("snow");
         }},
        {"the item removed", [](ref_ptr<IQCDBNode>& r) { r->RemoveData("game/level"); }},
        {"the item made again", [](ref_ptr<IQCDBNode>& r) { r->CreateLong("game/level")->Set(11); }},
        {"an item of another type in its place",
         [](ref_ptr<IQCDBNode>& r) {
             r->RemoveData("game/level");
             r->CreateString("game/level")->Set("text");
             r->RemoveData("game/name");
             r->CreateLong("game/name")->Set(4);
         }},
        {"the missing item made", [](ref_ptr<IQCDBNode>& r) { r->CreateLong("game/flag")->Set(3); }},
        {"the node on the way removed", [](ref_ptr<IQCDBNode>& r) { r->RemoveNode("game"); }},
        {"the tree loaded from another",
         [](ref_ptr<IQCDBNode>& r) {
             ref_ptr<IQCDBNode> other = CreateCDBNode();
             other->CreateLong("game/level")->Set(21);
             other->CreateLong("game/flag")->Set(22);
             other->CreateLong("game/sub/x")->Set(23);
             r->CopyFrom(other.Get());
         }},
        {"the root released and another made",
         [](ref_ptr<IQCDBNode>& r) {
             r = nullptr;
             r = CreateCDBNode();
             r->CreateLong("game/level")->Set(31);
         }},
    };
    for (const TreeChange& c : changes) {
        SCOPED_TRACE(c.what);
        c.change(root);
        IQCDBNode* r = root.Get();
        EXPECT_EQ(level.ReadLong(r, -1), ReadCDBLong(r, "game/level", -1));
        EXPECT_EQ(missing.ReadLong(r, -1), ReadCDBLong(r, "game/flag", -1));
        // The creating forms create what the plain ones would (the plain read after the
        // kept one finds it made).
        EXPECT_EQ(level.ReadOrCreateLong(r), ReadOrCreateCDBLong(r, "game/level"));
        EXPECT_EQ(name.ReadOrCreateText(r), ReadOrCreateCDBText(r, "game/name"));
        EXPECT_EQ(node.GetNode(r), r->GetNode("game/sub"));
        written.WriteLong(r, 5);
        EXPECT_EQ(ReadCDBLong(r, "game/written", -1), 5);
        r->CreateLong("game/written")->Set(6);
        EXPECT_EQ(written.ReadOrCreateLong(r), 6);
        // A read through another node walks that node's path.
        ref_ptr<IQCDBNode> elsewhere = CreateCDBNode();
        elsewhere->CreateLong("game/level")->Set(-8);
        EXPECT_EQ(level.ReadLong(elsewhere.Get(), -1), -8);
        EXPECT_EQ(level.ReadLong(nullptr, -1), -1);
        EXPECT_STREQ(name.ReadOrCreateText(nullptr), "");
    }
}
