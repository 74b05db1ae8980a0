/*
 * Checks the growable string buffer and the XML reader. Doc puts a text into a memory stream,
 * rewinds it and parses it into a fresh root element, all in its constructor, so a test reads the
 * result code first and then walks the tree. Broken documents must come back with a failure code
 * rather than hang or crash.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/xml_reader.h"

namespace {

struct Doc {
    explicit Doc(const std::string& text) : stream(MakeRef<QLibMemStream>()) {
        stream->Write(text.data(), static_cast<uint32_t>(text.size()));
        // Parse reads from the current position, which the write has moved past the text.
        stream->Seek(0);
        root = MakeRef<XML_Element>(nullptr);
        result = root->Parse(stream.Get(), "");
    }
    ref_ptr<QLibMemStream> stream;
    ref_ptr<XML_Element> root;
    int32_t result;
};

}  // namespace

TEST(QLibString, SetLengthAndFormat) {
    QLibString s;
    s.SetLength(0);
    EXPECT_EQ(s.GetSize(), 2u);
    EXPECT_EQ(s.GetData()[0], 0);
    // The sizes here fit the smallest power of two above length + 1: 14 + 1 = 15 gives 16, but 15
    // + 1 = 16 gives 32.
    s.SetLength(14);
    EXPECT_EQ(s.GetSize(), 16u);
    s.SetLength(15);
    EXPECT_EQ(s.GetSize(), 32u);
    Format(&s, "%s%d", "abc", 42);
    EXPECT_EQ(s.GetLength(), 6u);  // the length counts the NUL
    EXPECT_EQ(s.GetSize(), 8u);
    EXPECT_STREQ(s.c_str(), "abc42");
    QLibData copy;
    copy.CopyFrom(s);
    EXPECT_EQ(copy.GetSize(), 8u);
    EXPECT_EQ(copy.GetLength(), 6u);
    copy.Free();
    EXPECT_EQ(copy.GetData(), nullptr);
    QLibData* base = new QLibString;  // deleted through the base: frees its block
    Format(base, "%d", 12345);
    delete base;
}

TEST(XmlReader, DocumentWithDeclarationAttributesAndText) {
    Doc d(
        "<?xml version=\"1.0\"?>\r\n<root a=\"x > /y\" flag b=bare c=\"l1\r\nl2\">\n  <item/>\n"
        "  <item  />\n  <t>  hello  world</t>\n  <e></e>\n</root>");
    ASSERT_EQ(d.result, XML_Element::kResultComplete);
    EXPECT_EQ(d.root->GetName(), "root");
    const auto& attrs = d.root->GetAttributes();
    ASSERT_EQ(attrs.size(), 4u);
    EXPECT_EQ(*d.root->FindAttribute("a"), "x > /y");
    EXPECT_EQ(*d.root->FindAttribute("flag"), "");
    EXPECT_EQ(*d.root->FindAttribute("b"), "bare");
    // The CR LF inside the quoted value arrives as a single LF.
    EXPECT_EQ(*d.root->FindAttribute("c"), "l1\nl2");
    ASSERT_EQ(d.root->GetChildCount(), 4u);
    const auto& kids = d.root->GetChildren();
    EXPECT_EQ(kids[0]->GetName(), "item/");  // without a blank the slash is part of the name
    EXPECT_EQ(kids[1]->GetName(), "item");
    EXPECT_EQ(kids[1]->GetState(), XML_Element::kEmpty);
    ASSERT_EQ(kids[2]->GetChildCount(), 1u);
    EXPECT_EQ(kids[2]->GetChildren()[0]->GetState(), XML_Element::kText);
    // Blanks before the text are dropped; the two inside it stay.
    EXPECT_EQ(kids[2]->GetChildren()[0]->GetText(), "hello  world");
    EXPECT_EQ(kids[3]->GetState(), XML_Element::kEmpty);
}

TEST(XmlReader, ElementLeftOpenGivesItsSiblingsToTheParent) {
    Doc d("<p><open><a /><b></b></p>");
    ASSERT_EQ(d.result, XML_Element::kResultComplete);
    // The end tag of p also ends the unclosed element; a and b, read after it, become its
    // siblings, so p has 3 children.
    ASSERT_EQ(d.root->GetChildCount(), 3u);
    EXPECT_EQ(d.root->GetChildren()[0]->GetName(), "open");
    EXPECT_EQ(d.root->GetChildren()[0]->GetState(), XML_Element::kEmpty);
    EXPECT_EQ(d.root->GetChildren()[1]->GetName(), "a");
    EXPECT_EQ(d.root->GetChildren()[2]->GetName(), "b");
}

TEST(XmlReader, MalformedInputEnds) {
    // In the last entry the end tag names no open element, so the parse fails instead of closing
    // an outer one.
    const char* docs[] = {"", "<a", "<a b=\"open", "<a>text", "<a><b>", "abc", "<?xml", "<a x=", "</>", "<a></b>"};
    for (const char* text : docs) {
        Doc d(text);
        EXPECT_EQ(d.result, XML_Element::kResultFailed) << text;
    }
    // Deep nesting fails instead of exhausting the stack.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<d>";
    Doc d(deep);
    EXPECT_EQ(d.result, XML_Element::kResultFailed);
}
