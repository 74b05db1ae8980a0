// A text drawn into a picture of its own: one line, as large as the text plus the
// margin on each side, with the glyphs inside the margin.
#include <gtest/gtest.h>

#include "sprite/render_text_bg.h"
#include "sprite_fakes.h"
#include "text_fake_font.h"

namespace {

class RenderTextBgTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        maker.Reset(new FakeTextFontMaker);
        RegisterFontMaker(maker.Get());
    }
    void TearDown() override {
        RegisterFontMaker(nullptr);
        SpriteFixture::TearDown();
    }
    static SIZE Size(IQBg* bg) {
        int32_t w = -1, h = -1;
        bg->GetSize(&w, &h);
        return SIZE{w, h};
    }
    ref_ptr<FakeTextFontMaker> maker;
    const GUID text = FontDesc{}.textSetting;
    const GUID ruby = FontDesc{}.rubySetting;
};

}  // namespace

TEST_F(RenderTextBgTest, PictureIsTheLineAndTheMarginsWithInkInside) {
    // Two double-byte glyphs of 20 and one single-byte glyph of 10, 20 high, never wrapped.
    ref_ptr<IQBg> bg = RenderTextBg("\x82\xa0\x82\xa2x", 4, &text, &ruby);
    ASSERT_TRUE(bg);
    const SIZE size = Size(bg.Get());
    EXPECT_EQ(size.cx, 50 + 2 * 4);
    EXPECT_EQ(size.cy, 20 + 2 * 4);
    EXPECT_EQ(bg->GetRows()[4 + 10][4 + 5] >> 24, 0xFFu);   // inside the first glyph
    EXPECT_EQ(bg->GetRows()[4 + 10][4 + 45] >> 24, 0xFFu);  // inside the last glyph
    EXPECT_EQ(bg->GetRows()[1][1] >> 24, 0u);               // the margin stays clear
    EXPECT_EQ(bg->GetRows()[size.cy - 2][size.cx - 2] >> 24, 0u);
}

TEST_F(RenderTextBgTest, LongTextStaysOnOneLineAndPrintfMarksAreLiteral) {
    ref_ptr<IQBg> bg = RenderTextBg("%s%d%%abcdefghijklmnopqrstuvwxyz", 0, &text, &ruby);
    ASSERT_TRUE(bg);
    const SIZE size = Size(bg.Get());
    EXPECT_EQ(size.cx, 32 * 10);
    EXPECT_EQ(size.cy, 20);
}

TEST_F(RenderTextBgTest, EmptyTextAndMissingArguments) {
    struct Case {
        const char* text;
        const GUID* id1;
        const GUID* id2;
        bool picture;
    } cases[] = {
        {"", &text, &ruby, true},
        {nullptr, &text, &ruby, true},
        {"x", nullptr, &ruby, false},
        {"x", &text, nullptr, false},
    };
    for (const Case& c : cases) {
        ref_ptr<IQBg> bg = RenderTextBg(c.text, 3, c.id1, c.id2);
        EXPECT_EQ(bool(bg), c.picture) << (c.text ? c.text : "(null)");
        if (bg) {
            const SIZE size = Size(bg.Get());
            EXPECT_EQ(size.cx, 6);  // the margins alone
            EXPECT_EQ(size.cy, 6);
        }
    }
    // A negative margin counts as none.
    ref_ptr<IQBg> bg = RenderTextBg("x", -5, &text, &ruby);
    ASSERT_TRUE(bg);
    EXPECT_EQ(Size(bg.Get()).cx, 10);
}
