/*
 * Checks the binary block a node tree is saved to and loaded from, and the text dump of a tree.
 * The byte helpers feed MakeYWDB, which assembles blocks by hand, so that layouts and damage a
 * normal save would not give can be loaded; LoadBytes passes them to a node as a stream. Whole
 * trees go from root through Save, SaveToBuffer or a file into other and are then compared. A
 * block that breaks the format gives 0 and leaves the node alone, while a bad value inside a sound
 * block ends the load early, which the return value does not show but the complete flag does.
 */
#include <gtest/gtest.h>

#include "platform/message_box.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storage/cdb_node.h"
#include "storage/cdb_test_util.h"
#include "storage/stream.h"
#include "storage/test_util.h"

namespace {
using namespace cdbtest;

using Bytes = std::vector<uint8_t>;

// Appends the low byte first whatever the host's byte order, so 5 becomes 05 00 00 00.
void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Inverse of U32. It does no bounds check, so at + 3 must lie inside b. Each byte is widened to
// unsigned before its shift, which keeps a top byte of 0x80 or more out of a signed int's sign
// bit.
uint32_t ReadU32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// A string or binary value: a four-byte length, then the bytes with no closing NUL. "abc" takes 7
// bytes, and a NUL inside s is counted like any other byte.
Bytes Str(const std::string& s) {
    Bytes b;
    U32(b, uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
// The cast keeps the two's complement bits, so -5 is stored as FB FF FF FF.
Bytes Long(int32_t v) {
    Bytes b;
    U32(b, uint32_t(v));
    return b;
}

// A hand-made YWDB block. Names and values can be stored in reverse order; a
// record's data size can be given explicitly.
struct Rec {
    std::string name;
    // Index of the parent in the record list, not a byte offset; -1 marks the root record.
    int32_t parent;
    // -1 is a node; 1 a long, 2 a long array, 0x10 a string, 0x20 a string array and 0x100 a
    // binary.
    int32_t type;
    Bytes value;
    // Wider than the stored field, so that -1 stays apart from every 32-bit size a test may want
    // to claim.
    int64_t dataSize = -1;  // -1: the value's size
};

// Lays out a 16-byte header, 24 bytes per record, the names and then the values. With reverse set,
// just the names and values change places; the records keep their order, because parents refer to
// them by index.
Bytes MakeYWDB(const std::vector<Rec>& recs, bool reverse = false) {
    Bytes names, values;
    std::vector<uint32_t> nameOff(recs.size()), dataOff(recs.size());
    for (size_t k = 0; k < recs.size(); ++k) {
        size_t i = reverse ? recs.size() - 1 - k : k;
        // Offsets count from the start of the name area or the value area, not from the start of
        // the block, and are taken before the bytes are appended.
        nameOff[i] = uint32_t(names.size());
        names.insert(names.end(), recs[i].name.begin(), recs[i].name.end());
        names.push_back(0);
        dataOff[i] = uint32_t(values.size());
        values.insert(values.end(), recs[i].value.begin(), recs[i].value.end());
    }
    Bytes out = {'Y', 'W', 'D', 'B'};
    U32(out, uint32_t(recs.size()));
    // The table size covers the records and the names together, so the values start at 16 plus
    // this number.
    U32(out, uint32_t(recs.size() * 24 + names.size()));
    U32(out, uint32_t(values.size()));
    for (size_t i = 0; i < recs.size(); ++i) {
        U32(out, nameOff[i]);
        U32(out, 0);
        U32(out, uint32_t(recs[i].parent));
        U32(out, uint32_t(recs[i].type));
        // A node has no value, so its offset is written as 0 instead of the current end of the
        // values.
        U32(out, recs[i].type == -1 ? 0 : dataOff[i]);
        // An explicit size changes what the record claims, not the bytes stored; the mismatch and
        // cut-off tests depend on that.
        U32(out, recs[i].dataSize >= 0 ? uint32_t(recs[i].dataSize) : uint32_t(recs[i].value.size()));
    }
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

// A tree of a few items and children, as records.
std::vector<Rec> SampleRecords() {
    // An array value is a count followed by its elements, and string elements carry their own
    // lengths: sa takes 4 + 5 + 6 = 15 bytes, la 12.
    Bytes sa;
    U32(sa, 2);
    Bytes p = Str("p"), q = Str("qq");
    sa.insert(sa.end(), p.begin(), p.end());
    sa.insert(sa.end(), q.begin(), q.end());
    Bytes la;
    U32(la, 2);
    U32(la, 5);
    U32(la, uint32_t(-6));
    // The second number is the parent's position in this list: "la" hangs under record 3, "child",
    // and "deep" under record 7, "grand". The rejection cases patch records by these positions, so
    // a new entry belongs at the end.
    return {
        {"root", -1, -1, {}},    {"n", 0, 1, Long(-5)}, {"s", 0, 0x10, Str("hello")},       {"child", 0, -1, {}},
        {"la", 3, 2, la},        {"sa", 3, 0x20, sa},   {"bin", 3, 0x100, Str("\x01\x02")}, {"grand", 3, -1, {}},
        {"deep", 7, 1, Long(9)},
    };
}

// A failed ASSERT leaves just this helper, and the calling test goes on. The checks start below n,
// since a loading node keeps its own name instead of taking "root" from the block.
void ExpectSample(IQCDBNode* n) {
    ASSERT_NE(GetCDBLong(n, "n"), nullptr);
    EXPECT_EQ(GetCDBLong(n, "n")->Get(), -5);
    EXPECT_STREQ(GetCDBString(n, "s")->Get(), "hello");
    auto* la = static_cast<IQCDBDataLongArray*>(n->GetData("child/la"));
    ASSERT_NE(la, nullptr);
    ASSERT_EQ(la->GetCount(), 2);
    EXPECT_EQ(la->Get(1), -6);
    auto* sa = static_cast<IQCDBDataStringArray*>(n->GetData("child/sa"));
    ASSERT_NE(sa, nullptr);
    ASSERT_EQ(sa->GetCount(), 2);
    EXPECT_STREQ(sa->Get(1), "qq");
    auto* bin = static_cast<IQCDBDataBinary*>(n->GetData("child/bin"));
    ASSERT_NE(bin, nullptr);
    ASSERT_EQ(bin->GetSize(), 2u);
    EXPECT_EQ(bin->GetPtr()[1], 2);
    EXPECT_EQ(GetCDBLong(n, "child/grand/deep")->Get(), 9);
}

// Gives back what Load returns: the size of the block taken, or 0 when it was refused.
uint32_t LoadBytes(IQCDBNode* n, const Bytes& b) {
    ref_ptr<IQStream> s = MakeRef<QLibMemStream>(b.data(), uint32_t(b.size()));
    return n->Load(s.Get());
}

// googletest builds a new fixture for each test, so both trees start fresh; root is mostly the
// source and other the target.
class CDBFile : public ManagerTest {
protected:
    ref_ptr<IQCDBNode> root = CreateCDBNode();
    ref_ptr<IQCDBNode> other = CreateCDBNode();
};

TEST_F(CDBFile, EmptyNodeLayout) {
    IQCDBNode* n = root->GetNode("name");
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    uint32_t size = n->Save(s.Get());
    // One header, one record and "name" with its NUL: 45 bytes in all.
    EXPECT_EQ(size, 16u + 24u + 5u);
    EXPECT_EQ(s->GetSize(), size);
    Bytes b(size);
    // Save leaves the position behind the block, so the stream must be wound back before reading.
    s->Seek(0);
    s->Read(b.data(), size);
    EXPECT_EQ(std::memcmp(b.data(), "YWDB", 4), 0);
    EXPECT_EQ(ReadU32(b, 4), 1u);
    // The table size counts the record and the name but not the header: 29.
    EXPECT_EQ(ReadU32(b, 8), 24u + 5u);
    EXPECT_EQ(ReadU32(b, 12), 0u);
    EXPECT_EQ(ReadU32(b, 16 + 8), 0xFFFFFFFFu);   // parent -1
    EXPECT_EQ(ReadU32(b, 16 + 12), 0xFFFFFFFFu);  // type -1
    // The names follow the single record at 16 + 24 = 40.
    EXPECT_EQ(std::memcmp(b.data() + 40, "name", 5), 0);
}

TEST_F(CDBFile, RecordsAreInPreOrder) {
    Fill(root.Get());
    Bytes b = static_cast<QLibCDBNode*>(root.Get())->BuildImage();
    uint32_t count = ReadU32(b, 4);
    ASSERT_GT(count, 1u);
    // Record 0 is the root and has no parent, so the check starts at 1. A parent index below i
    // means each parent is stored before its children.
    for (uint32_t i = 1; i < count; ++i) {
        int32_t parent = int32_t(ReadU32(b, 16 + 24 * i + 8));
        EXPECT_GE(parent, 0);
        EXPECT_LT(uint32_t(parent), i);
        EXPECT_EQ(int32_t(ReadU32(b, 16 + 24 * parent + 12)), -1);  // parents are node records
    }
}

TEST_F(CDBFile, SaveAndLoadRoundTrip) {
    Fill(root.Get());
    // Loading replaces the old content instead of merging into it, so this node must be gone
    // afterwards.
    other->GetNode("stale")->CreateLong("x");
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    s->Write("prefix", 6);  // the block starts at the stream's position
    uint32_t size = root->Save(s.Get());
    EXPECT_EQ(s->Tell(), 6 + size);
    // Bytes behind the block show that Load stops at the end given by the header and does not read
    // on to the end of the stream.
    s->Write("tail", 4);
    s->Seek(6);
    EXPECT_EQ(other->Load(s.Get()), size);
    EXPECT_EQ(s->Tell(), 6 + size);
    EXPECT_STREQ(other->GetName(), "");
    EXPECT_EQ(other->FindNode("stale"), nullptr);
    ExpectSameTree(root.Get(), other.Get());
    // An item without a buffer comes back holding an empty buffer.
    auto* nobuf = static_cast<IQCDBDataBinary*>(other->GetData("nobuf"));
    EXPECT_NE(nobuf->GetPtr(), nullptr);
    EXPECT_EQ(nobuf->GetSize(), 0u);
}

TEST_F(CDBFile, LoadingNodeKeepsItsNameAndParent) {
    IQCDBNode* target = root->GetNode("keep/me");
    Bytes b = MakeYWDB(SampleRecords());
    EXPECT_EQ(LoadBytes(target, b), b.size());
    EXPECT_STREQ(target->GetName(), "me");
    EXPECT_EQ(target->GetParent(), root->FindNode("keep"));
    // The loaded nodes must be linked into the target's tree, so that climbing up from one of them
    // reaches the outer root.
    EXPECT_EQ(target->FindNode("child/grand")->GetRoot(), root.Get());
    ExpectSample(target);
}

TEST_F(CDBFile, NamesAndValuesInAnyOrder) {
    Bytes forward = MakeYWDB(SampleRecords());
    Bytes reversed = MakeYWDB(SampleRecords(), true);
    // If both layouts were equal, the load below would say nothing about following the stored
    // offsets.
    ASSERT_NE(forward, reversed);
    EXPECT_EQ(LoadBytes(root.Get(), reversed), reversed.size());
    ExpectSample(root.Get());
}

TEST_F(CDBFile, BufferForms) {
    Fill(root.Get());
    ref_ptr<IQBuffer> buffer;
    uint32_t size = root->SaveToBuffer(buffer.OutPtr());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetSize(), size);
    EXPECT_EQ(other->LoadFromBuffer(buffer.Get()), size);
    ExpectSameTree(root.Get(), other.Get());
    ref_ptr<IQBuffer> junk = CreateBuffer();
    junk->Allocate(8);
    // The magic is right, but 8 bytes are less than the 16-byte header, so the result is 0.
    std::memcpy(junk->GetData(), "YWDBxxxx", 8);
    EXPECT_EQ(other->LoadFromBuffer(junk.Get()), 0u);
    EXPECT_EQ(other->LoadFromBuffer(nullptr), 0u);
}

TEST_F(CDBFile, FileStreamRoundTrip) {
    TempFolder dir;
    Fill(root.Get());
    {
        // The inner scope drops the writing stream before the same path is opened for reading.
        ref_ptr<QLibFileStream> out = MakeRef<QLibFileStream>(dir.Path("t.cdb").c_str(), "wb");
        ASSERT_TRUE(out->IsOpen());
        EXPECT_GT(root->Save(out.Get()), 0u);
    }
    ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>(dir.Path("t.cdb").c_str(), "rb");
    // The file holds one block and nothing else, so the size taken equals the file size.
    EXPECT_EQ(other->Load(in.Get()), in->GetSize());
    ExpectSameTree(root.Get(), other.Get());
}

TEST_F(CDBFile, StringWithNulIsCutButLoadGoesOn) {
    // The string claims 5 bytes with a NUL as the third. All 9 bytes of the value are consumed,
    // which matches the record's size, so the load goes on to "n" although the text reads as "ab".
    std::vector<Rec> recs = {{"", -1, -1, {}}, {"s", 0, 0x10, Str(std::string("ab\0cd", 5))}, {"n", 0, 1, Long(3)}};
    Bytes b = MakeYWDB(recs);
    EXPECT_EQ(LoadBytes(root.Get(), b), b.size());
    EXPECT_STREQ(GetCDBString(root.Get(), "s")->Get(), "ab");
    EXPECT_EQ(GetCDBLong(root.Get(), "n")->Get(), 3);
}

TEST_F(CDBFile, ValueSizeMismatchStopsLoadingSilently) {
    std::vector<Rec> recs = {{"", -1, -1, {}},
                             {"first", 0, 1, Long(1)},
                             {"second", 0, 0x10, Str("abc"), 6},  // one byte too small
                             {"third", 0, 1, Long(3)},
                             {"child", 0, -1, {}}};
    Bytes b = MakeYWDB(recs);
    // The full size comes back even though "third" was not read, so this number alone does not
    // reveal the early stop.
    EXPECT_EQ(LoadBytes(root.Get(), b), b.size());
    EXPECT_EQ(GetCDBLong(root.Get(), "first")->Get(), 1);
    EXPECT_EQ(root->GetData("third"), nullptr);
    EXPECT_NE(root->FindNode("child"), nullptr);  // nodes are made before the items
    // The caller can learn that the load stopped early; a whole block says so too.
    ref_ptr<QLibCDBNode> node = MakeRef<QLibCDBNode>();
    bool complete = true;
    EXPECT_EQ(node->LoadImage(b.data(), b.size(), &complete), b.size());
    EXPECT_FALSE(complete);
    ref_ptr<IQStream> s = MakeRef<QLibMemStream>(b.data(), uint32_t(b.size()));
    // Set back to true, so that the false below must come from this call.
    complete = true;
    EXPECT_EQ(node->Load(s.Get(), &complete), b.size());
    EXPECT_FALSE(complete);
    Bytes good = MakeYWDB(SampleRecords());
    // The flag goes in as false here, which shows that a full load sets it to true and does not
    // merely leave it alone.
    EXPECT_EQ(node->LoadImage(good.data(), good.size(), &complete), good.size());
    EXPECT_TRUE(complete);
    complete = true;
    // Ten bytes do not hold a header: nothing is taken, and the flag turns false as well.
    EXPECT_EQ(node->LoadImage(good.data(), 10, &complete), 0u);
    EXPECT_FALSE(complete);
}

// Whatever depth the tree API builds, Save writes and Load, CopyFrom, Dump and the
// release of the tree take back, without recursion: 1,024 and 1,025 levels (where a
// fixed cap would fall) and a chain far deeper than any call stack could follow.
TEST_F(CDBFile, TreesOfAnyDepthRoundTrip) {
    for (int levels : {1024, 1025, 200000}) {
        SCOPED_TRACE(levels);
        ref_ptr<IQCDBNode> deep = CreateCDBNode();
        IQCDBNode* n = deep.Get();
        for (int i = 0; i < levels; ++i) n = n->CreateChild("d");
        ASSERT_NE(n, nullptr);
        n->CreateLong("bottom")->Set(levels);
        // An item one level above the bottom shows that the parent links at the far end of the
        // chain are right too.
        n->GetParent()->CreateLong("above")->Set(1);
        ref_ptr<QLibMemStream> file = MakeRef<QLibMemStream>();
        const uint32_t saved = deep->Save(file.Get());
        ASSERT_GT(saved, 0u);
        file->Seek(0);
        ref_ptr<IQCDBNode> loaded = CreateCDBNode();
        ASSERT_EQ(loaded->Load(file.Get()), saved);
        ref_ptr<IQCDBNode> copy = CreateCDBNode();
        ASSERT_EQ(copy->CopyFrom(loaded.Get()), QLIB_S_OK);
        for (IQCDBNode* tree : {loaded.Get(), copy.Get()}) {
            IQCDBNode* m = tree;
            int depth = 0;
            while (IQCDBNode* next = m->FindChild("d")) {
                m = next;
                ++depth;
            }
            EXPECT_EQ(depth, levels);
            ASSERT_NE(GetCDBLong(m, "bottom"), nullptr);
            EXPECT_EQ(GetCDBLong(m, "bottom")->Get(), levels);
            EXPECT_EQ(GetCDBLong(m->GetParent(), "above")->Get(), 1);
        }
        // Each level adds six spaces to its line, so the text grows with the square of the depth:
        // about 3 MB for 1,025 levels, but some 120 GB for 200,000.
        if (levels < 2000) {
            ref_ptr<QLibMemStream> text = MakeRef<QLibMemStream>();
            loaded->Dump(text.Get(), 0);
            std::string dump(text->GetSize(), '\0');
            text->Seek(0);
            text->Read(dump.data(), uint32_t(dump.size()));
            // One line per node and per item; the last line is the bottom item, indented
            // once per level below the dumped node and once more as an item.
            EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), levels + 3);
            // For 1,024 levels the last line starts with 1,025 * 6 = 6,150 spaces.
            const std::string last =
                std::string(size_t(levels + 1) * 6, ' ') + "- bottom=" + std::to_string(levels) + "\n";
            EXPECT_EQ(dump.substr(dump.size() - last.size()), last);
        }
        // A node kept by a caller outlives the release of its tree, with its subtree.
        ref_ptr<IQCDBNode> kept(copy->FindNode("d/d/d"));
        // The tree goes while kept still holds its fourth node from the top. That node loses its
        // parent but keeps its children; the rest of the chain is released when kept ends with
        // this pass.
        copy.Reset();
        loaded.Reset();
        deep.Reset();
        ASSERT_NE(kept->FindChild("d"), nullptr);
        EXPECT_EQ(kept->GetParent(), nullptr);
    }
}

// The dump walks each child's subtree before the next child, in name order.
TEST_F(CDBFile, DumpNestedOrder) {
    // "b" is made before "a", so the expected text can come from name order but not from creation
    // order.
    root->GetNode("b/y")->CreateLong("v")->Set(2);
    root->GetNode("a/x/w");
    root->GetNode("a")->CreateLong("k")->Set(1);
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    root->Dump(s.Get(), 1);
    std::string text(s->GetSize(), '\0');
    s->Seek(0);
    s->Read(text.data(), uint32_t(text.size()));
    EXPECT_EQ(text,
              "+/\n"
              "      +/a\n"
              "            - k=1\n"
              "            +/x\n"
              "                  +/w\n"
              "      +/b\n"
              "            +/y\n"
              "                  - v=2\n");
}

TEST_F(CDBFile, HugeCountsInValuesStopWithoutAllocating) {
    Bytes hugeString;
    U32(hugeString, 0xFFFFFFFFu);
    Bytes hugeArray;
    // The largest positive 32-bit count; at four bytes per element it would need almost 8 GB.
    U32(hugeArray, 0x7FFFFFFFu);
    for (int32_t type : {0x10, 0x100, 2, 0x20}) {
        // Arrays start with a count, strings and binaries with a byte length, so each type gets
        // the huge number in the form it reads.
        const Bytes& v = (type == 2 || type == 0x20) ? hugeArray : hugeString;
        std::vector<Rec> recs = {{"", -1, -1, {}}, {"v", 0, type, v}, {"after", 0, 1, Long(1)}};
        Bytes b = MakeYWDB(recs);
        EXPECT_EQ(LoadBytes(root.Get(), b), b.size()) << type;
        // The record after the bad value is sound, so its absence shows that the load stopped
        // there. Reusing root is fine, because each load replaces its content.
        EXPECT_EQ(root->GetData("after"), nullptr) << type;
    }
}

// A value cut off by the end of the data area keeps what was read before the cut, and
// the load stops there (the records after it are not read) and says it is incomplete.
TEST_F(CDBFile, AValueCutByTheEndOfTheDataKeepsWhatWasRead) {
    auto concat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Keeps the first n bytes: cut(Str("abcde"), 6) leaves the length 5 and just "ab".
    auto cut = [](Bytes b, size_t n) {
        b.resize(n);
        return b;
    };
    struct Case {
        const char* what;
        int32_t type;
        Bytes value;  // the bytes present; the record claims 64
        std::function<void(IQCDBNode*)> expect;
    };
    const std::vector<Case> cases = {
        {"long",
         1,
         {1, 2},
         [](IQCDBNode* n) {
             ASSERT_NE(GetCDBLong(n, "v"), nullptr);
             // Two of four bytes are present; the item exists but holds 0, not a number made from
             // the half that was there.
             EXPECT_EQ(GetCDBLong(n, "v")->Get(), 0);
         }},
        {"string", 0x10, cut(Str("abcde"), 6),
         [](IQCDBNode* n) {
             ASSERT_NE(GetCDBString(n, "v"), nullptr);
             // A string is taken whole or not at all: the "ab" that is present is dropped.
             EXPECT_STREQ(GetCDBString(n, "v")->Get(), "");
         }},
        {"binary", 0x100, cut(Str("abcde"), 6),
         [](IQCDBNode* n) {
             auto* bin = static_cast<IQCDBDataBinary*>(n->GetData("v"));
             ASSERT_NE(bin, nullptr);
             EXPECT_EQ(bin->GetSize(), 0u);
         }},
        {"long array", 2, concat({Long(3), Long(7), Long(-8), {1}}),
         [](IQCDBNode* n) {
             auto* a = static_cast<IQCDBDataLongArray*>(n->GetData("v"));
             ASSERT_NE(a, nullptr);
             // The count says 3, but after 7 and -8 a single byte is left, so the array ends up
             // with the two whole elements.
             ASSERT_EQ(a->GetCount(), 2);
             EXPECT_EQ(a->Get(0), 7);
             EXPECT_EQ(a->Get(1), -8);
         }},
        {"string array", 0x20, concat({Long(2), Str("pq"), Long(9), {'x'}}),
         [](IQCDBNode* n) {
             auto* a = static_cast<IQCDBDataStringArray*>(n->GetData("v"));
             ASSERT_NE(a, nullptr);
             // The second string claims 9 bytes and has one, so it is left out and the count drops
             // to 1.
             ASSERT_EQ(a->GetCount(), 1);
             EXPECT_STREQ(a->Get(0), "pq");
         }},
        {"array count only",
         2,
         {5, 0},
         [](IQCDBNode* n) {
             auto* a = static_cast<IQCDBDataLongArray*>(n->GetData("v"));
             ASSERT_NE(a, nullptr);
             // Even the count is cut short, so the 5 in its first byte is not used and the array
             // stays empty.
             EXPECT_EQ(a->GetCount(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored in reverse, the cut value is the last of the data area.
        Bytes b = MakeYWDB({{"", -1, -1, {}}, {"v", 0, c.type, c.value, 64}, {"after", 0, 1, Long(1)}}, true);
        ref_ptr<QLibCDBNode> node = MakeRef<QLibCDBNode>();
        bool complete = true;
        EXPECT_EQ(node->LoadImage(b.data(), b.size(), &complete), b.size());
        EXPECT_FALSE(complete);
        c.expect(node.Get());
        // In the reversed layout the bytes of "after" come before the cut value and are intact; it
        // is missing because records are read in order and the load ended at "v".
        EXPECT_EQ(node->GetData("after"), nullptr);
    }
    // A data offset past the data area reads nothing.
    Bytes b = MakeYWDB({{"", -1, -1, {}}, {"v", 0, 1, Long(5)}});
    // Header, record 0, then the data offset field 16 bytes into record 1: byte 56.
    const size_t offset = 16 + 24 + 16;
    // The offset becomes 255 while the data area is 4 bytes long.
    b[offset] = 0xFF;
    ref_ptr<QLibCDBNode> node = MakeRef<QLibCDBNode>();
    bool complete = true;
    EXPECT_EQ(node->LoadImage(b.data(), b.size(), &complete), b.size());
    EXPECT_FALSE(complete);
    ASSERT_NE(GetCDBLong(node.Get(), "v"), nullptr);
    EXPECT_EQ(GetCDBLong(node.Get(), "v")->Get(), 0);
}

TEST_F(CDBFile, TypeZeroRecordsAreSkipped) {
    // Type 0 is passed over and the load goes on, unlike an unknown type such as 0x40, which gets
    // the whole block refused.
    std::vector<Rec> recs = {{"", -1, -1, {}}, {"z", 0, 0, {}}, {"n", 0, 1, Long(4)}};
    Bytes b = MakeYWDB(recs);
    EXPECT_EQ(LoadBytes(root.Get(), b), b.size());
    EXPECT_EQ(root->GetData("z"), nullptr);
    EXPECT_EQ(GetCDBLong(root.Get(), "n")->Get(), 4);
}

// Blocks that cannot be read, or break the record rules, are rejected whole and
// leave the loading node as it was.
TEST_F(CDBFile, RejectedBlocksLeaveTheNodeUnchanged) {
    Bytes good = MakeYWDB(SampleRecords());
    // Overwrites one 32-bit field in a copy, low byte first; good itself stays intact for the next
    // case. at() throws if the position lies outside the block.
    auto patch = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
        return b;
    };
    // Fields within a record: 0 name offset, 8 parent, 12 type, 16 data offset, 20 data size. The
    // parent of record 3 is thus at 16 + 72 + 8 = 96.
    auto rec = [](size_t i, size_t field) { return 16 + 24 * i + field; };
    const uint32_t tableSize = ReadU32(good, 8);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The table is 9 * 24 + 36 name bytes = 252, so "records beyond table" claims 252 / 24 + 1 =
    // 11 records, which need 264. The huge sizes would wrap in 32-bit sums: 0xFFFFFFF0 plus the
    // 16-byte header gives 0.
    std::vector<Case> cases = {
        {"empty", {}},
        {"short header", Bytes(good.begin(), good.begin() + 15)},
        {"other magic", patch(0, 0x42445758)},
        {"truncated table", Bytes(good.begin(), good.begin() + 16 + tableSize - 1)},
        {"truncated data", Bytes(good.begin(), good.end() - 1)},
        {"records beyond table", patch(4, tableSize / 24 + 1)},
        {"huge record count", patch(4, 0xFFFFFFFFu)},
        {"huge table size", patch(8, 0xFFFFFFF0u)},
        {"huge data size", patch(12, 0xFFFFFFF0u)},
        {"first record has a parent", patch(rec(0, 8), 0)},
        {"first record is an item", patch(rec(0, 12), 1)},
        {"parent after the record", patch(rec(3, 8), 5)},
        {"parent is the record itself", patch(rec(3, 8), 3)},
        {"parent is a data record", patch(rec(4, 8), 1)},
        {"second root", patch(rec(3, 8), 0xFFFFFFFFu)},
        {"name offset outside", patch(rec(2, 0), tableSize)},
        {"unknown type", patch(rec(1, 12), 0x40)},
    };
    // A name without its NUL inside the name area.
    Bytes noNul = good;
    // Overwrites the NUL of "deep", the last byte of the table, so a search for the end of that
    // name would run on into the values.
    noNul[16 + tableSize - 1] = 'x';
    cases.push_back({"name without NUL", noNul});
    // A name that holds a separator.
    cases.push_back({"name with separator", MakeYWDB({{"", -1, -1, {}}, {"a/b", 0, -1, {}}})});
    cases.push_back({"item name with separator", MakeYWDB({{"", -1, -1, {}}, {"/x", 0, 1, Long(1)}})});

    for (const Case& c : cases) {
        // The unknown type is reported (UnknownTypeIsReportedAndTheProcessGoesOn).
        platform::MessageBoxCapture boxes;
        // Each case gets a new node with one item and one child, so that a partial load or an
        // early clearing would show.
        ref_ptr<IQCDBNode> n = CreateCDBNode();
        n->CreateLong("before")->Set(1);
        n->GetNode("kid");
        EXPECT_EQ(LoadBytes(n.Get(), c.bytes), 0u) << c.what;
        ref_ptr<IQBuffer> buf = CreateBuffer();
        buf->Allocate(uint32_t(c.bytes.size()));
        // An empty vector may give a null data pointer, which must not be passed to memcpy even
        // for zero bytes.
        if (!c.bytes.empty()) std::memcpy(buf->GetData(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(n->LoadFromBuffer(buf.Get()), 0u) << c.what;
        ASSERT_NE(GetCDBLong(n.Get(), "before"), nullptr) << c.what;
        EXPECT_NE(n->FindNode("kid"), nullptr) << c.what;
        // Two boxes, because the block is loaded twice, once from the stream and once from the
        // buffer; the other cases are refused without a message.
        EXPECT_EQ(boxes.Boxes().size(), std::string(c.what) == "unknown type" ? 2u : 0u) << c.what;
    }
    // The unpatched block loads.
    EXPECT_EQ(LoadBytes(root.Get(), good), good.size());
}

TEST_F(CDBFile, UnknownTypeIsReportedAndTheProcessGoesOn) {
    // Must exist before the load, so that the message is recorded here instead of being shown.
    platform::MessageBoxCapture boxes;
    Bytes bad = MakeYWDB({{"", -1, -1, {}}, {"v", 0, 0x40, Long(1)}});
    EXPECT_EQ(LoadBytes(root.Get(), bad), 0u);
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "エラー");
    // The type is printed as eight hex digits, so 0x40 appears as 00000040.
    EXPECT_EQ(shown[0].text, "QLibCDBNode::Load 存在してはいけないデータタイプ 00000040");
}

TEST_F(CDBFile, DumpText) {
    IQCDBNode* n = root->GetNode("top");
    // Items and children are made out of name order on purpose; the dump lists the items sorted by
    // name, then the children sorted by name.
    n->CreateLong("b")->Set(-5);
    n->CreateLong("ab")->Set(2);
    n->CreateString("a")->Set("x y");
    // Binary bytes print as two lowercase hex digits, each followed by a space, hence the trailing
    // space in the expected line.
    uint8_t bytes[2] = {0x0f, 0xa0};
    n->CreateBinary("bin")->SetData(bytes, 2);
    n->CreateBinary("empty");
    auto* la = n->CreateLongArray("la");
    // Set takes the value first and the index second.
    la->Set(1, 0);
    la->Set(-2, 1);
    auto* sa = n->CreateStringArray("sa");
    sa->Set("p", 0);
    sa->Set("q", 1);
    n->GetNode("z")->CreateLong("v")->Set(1);
    n->GetNode("c");
    // Dumps into a new stream each time. The size is taken first, then the position goes back to
    // the start for reading.
    auto dump = [&](int depth) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        n->Dump(s.Get(), depth);
        std::string text(s->GetSize(), '\0');
        s->Seek(0);
        s->Read(text.data(), uint32_t(text.size()));
        return text;
    };
    const std::string expected =
        "+/top\n"
        "      - a=\"x y\"\n"
        "      - ab=2\n"
        "      - b=-5\n"
        "      - bin=0f a0 \n"
        "      - empty=\n"
        "      - la=1,-2\n"
        "      - sa=\"p\",\"q\"\n"
        "      +/c\n"
        "      +/z\n"
        "            - v=1\n";
    EXPECT_EQ(dump(0), expected);
    // Depths 0 and 1 both start without an indent; 2 is the first to shift the text by six spaces.
    EXPECT_EQ(dump(1), expected);
    std::string deeper = dump(2);
    // Six spaces and the six characters of "+/top" with its newline make the 12 compared here.
    EXPECT_EQ(deeper.substr(0, 12), "      +/top\n");
}

}  // namespace
