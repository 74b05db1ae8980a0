// The UI sprite's own state: lock and disabled bits, links, hint text and owner.
#include <gtest/gtest.h>

#include "core/buffer.h"
#include "sprite/ui_sprite.h"

// One sprite goes through all the checks, so each block starts from the state the last one left;
// Disabled, for one, stays set to the end.
TEST(UISprite, LockEnableLinksHintAndOwner) {
    ref_ptr<QLibUISprite> s(new QLibUISprite);
    EXPECT_EQ(s->GetFlags(), JobFlags::Sprite | JobFlags::UI);
    EXPECT_TRUE(s->IsEnabled());
    EXPECT_FALSE(s->IsLocked());
    s->SetLock(true);
    s->SetEnable(false);
    // Comparing the whole word also shows that no bit besides these two is set.
    EXPECT_EQ(s->GetLocalState()->uiFlags, uint32_t(UIFlags::Locked | UIFlags::Disabled));
    s->SetLock(false);
    // Unlocking must clear its own bit alone and leave Disabled standing.
    EXPECT_FALSE(s->IsEnabled());
    EXPECT_EQ(s->GetLocalState()->uiFlags, uint32_t(UIFlags::Disabled));

    EXPECT_EQ(s->GetFocusLinks(), nullptr);
    FocusLinks links;
    links.left = FocusLink::Code(FocusLink::kRight);
    links.fifth = 7;
    s->SetFocusLinks(&links);
    ASSERT_NE(s->GetFocusLinks(), nullptr);
    EXPECT_EQ(s->GetFocusLinks()->left.code, FocusLink::kRight);
    // The test sets only left and fifth, so kNearest here is what a fresh FocusLinks holds for
    // right.
    EXPECT_EQ(s->GetFocusLinks()->right.code, FocusLink::kNearest);
    EXPECT_EQ(s->GetFocusLinks()->fifth, 7);
    s->SetFocusLinks(nullptr);
    EXPECT_EQ(s->GetFocusLinks(), nullptr);
    EXPECT_EQ(FocusLink::To(nullptr).code, FocusLink::kStay);

    s->SetHintLevel(1);
    s->SetHintText("hint");
    // The level is 1, so asking with 2 gets null while asking with 1 gets the text.
    EXPECT_EQ(s->GetHintText(2), nullptr);
    EXPECT_STREQ(s->GetHintText(1), "hint");
    s->SetHintText("");
    ASSERT_NE(s->GetHintText(1), nullptr);  // an empty text is still a text
    EXPECT_STREQ(s->GetHintText(1), "");
    s->SetHintText(nullptr);
    EXPECT_EQ(s->GetHintText(0), nullptr);
    s->SetHintLevel(2);
    EXPECT_EQ(s->GetOwner(2), nullptr);
    ref_ptr<QLibBuffer> owner(new QLibBuffer);
    s->SetOwner(owner.Get());
    EXPECT_EQ(s->GetOwner(2), owner.Get());
    // The same level gates the owner: at level 2, asking with 2 finds it and 3 does not.
    EXPECT_EQ(s->GetOwner(3), nullptr);
    s->SetOwner(nullptr);
    EXPECT_EQ(s->GetOwner(0), nullptr);
    EXPECT_FALSE(s->OnInput(0, nullptr, nullptr));
    EXPECT_FALSE(s->IsFocused());  // not in a live tree
}
