/*
 * Exercises a set of names parsed from a "|"-separated string, which can be replaced, extended or
 * reduced. Names reads the whole set back by index, so the comparisons cover order as well as
 * content. Names are case-sensitive, duplicates collapse, and an index outside the set gives null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite/sprite_parts.h"

namespace {

std::vector<std::string> Names(QLibSpriteParts* p) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < p->GetPartCount(); ++i) out.push_back(p->GetPart(i));
    return out;
}

}  // namespace

TEST(SpriteParts, SetAddRemoveInByteOrder) {
    ref_ptr<QLibSpriteParts> p(new QLibSpriteParts);
    EXPECT_EQ(p->GetFlags(), JobFlags::Sprite);
    p->SetParts("on|focus");
    EXPECT_TRUE(p->HasPart("focus"));
    EXPECT_FALSE(p->HasPart("off"));
    EXPECT_FALSE(p->HasPart("ON"));
    EXPECT_STREQ(p->GetPart(0), "focus");
    EXPECT_STREQ(p->GetPart(1), "on");
    EXPECT_EQ(p->GetPart(2), nullptr);
    EXPECT_EQ(p->GetPart(-1), nullptr);
    EXPECT_EQ(p->GetPartCount(), 2);
    p->AddParts("on|off");
    EXPECT_EQ(Names(p.Get()), (std::vector<std::string>{"focus", "off", "on"}));
    p->RemoveParts("focus|disable");
    EXPECT_EQ(Names(p.Get()), (std::vector<std::string>{"off", "on"}));
}

TEST(SpriteParts, EmptyNamesAndDoubleByteSeparators) {
    ref_ptr<QLibSpriteParts> p(new QLibSpriteParts);
    p->SetParts("|on||off|");
    EXPECT_EQ(Names(p.Get()), (std::vector<std::string>{"off", "on"}));
    p->SetParts("");
    EXPECT_EQ(p->GetPartCount(), 0);
    p->SetParts(nullptr);
    EXPECT_EQ(p->GetPartCount(), 0);
    // 0x83 0x7C is one double-byte character whose second byte looks like "|".
    const std::string kana = "\x83\x7C";
    // The bytes are 83 7C 7C 61, and only the second 7C separates. "a" sorts first because bytes
    // compare as unsigned: 0x61 is below 0x83.
    p->SetParts((kana + "|a").c_str());
    EXPECT_EQ(Names(p.Get()), (std::vector<std::string>{"a", kana}));
    EXPECT_FALSE(p->OnPartsChanged());
}
