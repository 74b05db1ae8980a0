// The box sprite drawn by the root job into a small back buffer.
#include <gtest/gtest.h>

#include "core/engine_factories.h"
#include "sprite/box_sprite.h"
#include "sprite/widget_factories.h"
#include "widget_fixture.h"

namespace {

TEST(BoxFactoryRow, BoxIsMadeByItsClass) {
    QLibAddWidgetFactoryRows();
    bool found = false;
    for (const auto& r : QLibGetEngineFactoryRows()) found |= r.row == 23 && r.clsid == QLibSpriteBox::CLSID;
    EXPECT_TRUE(found);
    QLibInterfaceMng mng;
    ref_ptr<IUnknown> object;
    ASSERT_EQ(QLibGetInterfaceMng()->CreateInstance(QLibSpriteBox::CLSID, object.OutPtr()), QLIB_S_OK);
    auto* box = dynamic_cast<QLibSpriteBox*>(object.Get());
    ASSERT_NE(box, nullptr);
    uint32_t colour = 0;
    box->GetColor(&colour);
    EXPECT_EQ(colour, 0xFFFFFFFFu);  // opaque white
    EXPECT_EQ(box->GetBlendMode(), 0);
}

class BoxTest : public WidgetFrameTest {
protected:
    QLibSpriteBox* Add(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rgba) {
        box.Reset(new QLibSpriteBox);
        box->SetPosition(x, y, 0);
        box->SetSize(w, h);
        box->SetColor(rgba);
        root->AddChild(box.Get(), 5);
        return box.Get();
    }
    static uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }
    ref_ptr<QLibSpriteBox> box;
};

TEST_F(BoxTest, FillsItsRectangleInItsColour) {
    Add(10, 20, 30, 10, Rgba(255, 128, 1, 255));
    Frame();
    EXPECT_EQ(At(10, 20), 0xFF8001u);
    EXPECT_EQ(At(39, 29), 0xFF8001u);
    EXPECT_EQ(At(9, 20), 0u);
    EXPECT_EQ(At(40, 20), 0u);
    EXPECT_EQ(At(10, 30), 0u);
    uint32_t c = 0;
    box->GetColor(&c);
    EXPECT_EQ(c, Rgba(255, 128, 1, 255));
    EXPECT_EQ(box->GetFlags(), 0x3u);
}

TEST_F(BoxTest, OpacityIsTheSpritesAlphaTimesTheColoursAlpha) {
    struct Case {
        uint8_t spriteAlpha, colourAlpha;
        uint32_t red;  // over black: the product table's floor(o x 255 / 255) = o
    };
    for (const Case& c :
         {Case{255, 128, 128}, Case{128, 255, 128}, Case{128, 128, 64}, Case{0, 255, 0}, Case{255, 0, 0}}) {
        Add(0, 0, 8, 8, Rgba(255, 0, 0, c.colourAlpha));
        box->SetAlpha(c.spriteAlpha);
        Frame();
        EXPECT_EQ(At(4, 4) >> 16, c.red) << int(c.spriteAlpha) << " " << int(c.colourAlpha);
        box->Close();
        Frame();
    }
}

TEST_F(BoxTest, ColourChangesRedrawAtTheNextFrame) {
    Add(0, 0, 8, 8, Rgba(0, 0, 255, 255));
    Frame();
    box->SetColor(Rgba(0, 0, 255, 128));  // only the alpha byte
    uint32_t c = 0;
    box->GetColor(&c);
    EXPECT_EQ(c, Rgba(0, 0, 255, 128));  // the new value at once
    EXPECT_EQ(At(4, 4), 0x0000FFu);      // the old one on the screen
    EXPECT_TRUE(box->UpdateDrawState(nullptr, root->GetDrawTarget()));
    EXPECT_FALSE(box->UpdateDrawState(nullptr, root->GetDrawTarget()));
    box->SetBlendMode(1);
    EXPECT_TRUE(box->UpdateDrawState(nullptr, root->GetDrawTarget()));
    box->SetBlendMode(0);
    Frame();
    EXPECT_EQ(At(4, 4), 0x000080u);  // redrawn over the cleared black
}

TEST_F(BoxTest, ClipOutsideTheDirtyRectangleDrawsNothing) {
    Add(0, 0, 8, 8, Rgba(255, 255, 255, 255));
    RECT clip{100, 100, 110, 110};
    box->SetClipRect(&clip);
    Frame();
    EXPECT_EQ(At(4, 4), 0u);
    // Drawn directly: a clip that misses the dirty rectangle leaves the picture alone.
    IQBg* target = root->GetDrawTarget()->GetBg();
    const RECT dirty{0, 0, 8, 8};
    box->Draw(target, box->GetDrawState(), &dirty);
    EXPECT_EQ(At(4, 4), 0u);
}

TEST_F(BoxTest, ScalingDrawsTheProjectedRectangleAndRotationAQuad) {
    Add(20, 10, 10, 5, Rgba(0, 255, 0, 255));
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    box->SetTransform(scale);
    Frame();
    // Scale first, then the position: 20..40 across, 10..25 down.
    EXPECT_EQ(At(20, 10), 0x00FF00u);
    EXPECT_EQ(At(39, 24), 0x00FF00u);
    EXPECT_EQ(At(40, 24), 0u);
    EXPECT_EQ(At(39, 25), 0u);

    // A quarter turn of a 40 x 10 box about its top-left corner at (100, 100): it
    // covers x 90..100, y 100..140.
    box->SetSize(40, 10);
    box->SetPosition(100, 100, 0);
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    box->SetTransform(turn);
    Frame();
    EXPECT_EQ(At(95, 120), 0x00FF00u);
    EXPECT_EQ(At(105, 120), 0u);
    EXPECT_EQ(At(95, 145), 0u);
    EXPECT_EQ(At(30, 15), 0u);  // the old area was redrawn
}

}  // namespace
