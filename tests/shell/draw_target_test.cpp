/*
 * Checks how a grid of cells turns added rectangles, quads and sprites into a merged list of dirty
 * rectangles, and how a draw target creates and clears its background. The grid tests add shapes
 * to a fresh 1600 by 1200 set, read the merged list back as plain arrays and compare it exactly,
 * so order and rounding both count. The draw target fixture registers the shell's factory rows
 * before its interface manager is built.
 */
#include "shell/draw_target.h"

#include <gtest/gtest.h>

#include <array>

#include "core/interface_mng.h"
#include "shell/shell_factories.h"

namespace {

std::vector<std::array<int32_t, 4>> Rects(QLibMultiRects& m) {
    std::vector<std::array<int32_t, 4>> out;
    const RECT* p = m.GetRects();
    for (int32_t i = 0; i < m.GetCount(); ++i) out.push_back({p[i].left, p[i].top, p[i].right, p[i].bottom});
    return out;
}

// 1600 / 16 gives 100 columns; 1200 / 32 is 37.5 and rounds up to 38 rows, so the last row is 16
// pixels high, from y 1184 to 1200.
ref_ptr<QLibMultiRects> Grid() {
    ref_ptr<QLibMultiRects> m(new QLibMultiRects);
    RECT area{0, 0, 1600, 1200};
    SIZE cell{16, 32};
    m->Init(&area, &cell);
    return m;
}

TEST(MultiRects, GridAndSingleRect) {
    auto m = Grid();
    EXPECT_EQ(m->GetColumns(), 100);
    EXPECT_EQ(m->GetRows(), 38);
    RECT r{10, 10, 50, 20};
    m->AddRect(&r);
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{10, 10, 50, 20}}));
    const RECT* b = m->GetBounds();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->left, 10);
    EXPECT_EQ(b->bottom, 20);
}

TEST(MultiRects, AllDirtyAndNearlyAll) {
    auto m = Grid();
    RECT whole{0, 0, 1600, 1200};
    m->AddRect(&whole);
    EXPECT_TRUE(m->IsAllDirty());
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{0, 0, 1600, 1200}}));
    EXPECT_EQ(m->GetBounds()->right, 1600);
    m->Clear();
    m->AddRect(nullptr);
    EXPECT_EQ(m->GetCount(), 1);
    m->Clear();
    RECT almost{0, 0, 1600, 1199};
    m->AddRect(&almost);
    EXPECT_FALSE(m->IsAllDirty());
    auto rs = Rects(*m);
    // Cells join across a row but not down the rows, which leaves one rectangle per row. The last
    // starts at 37 × 32 = 1184.
    ASSERT_EQ(rs.size(), 38u);
    EXPECT_EQ(rs[0], (std::array<int32_t, 4>{0, 0, 1600, 32}));
    EXPECT_EQ(rs[37], (std::array<int32_t, 4>{0, 1184, 1600, 1199}));
}

TEST(MultiRects, BandsNeverJoinAndPiecesInOneCellMerge) {
    auto m = Grid();
    RECT a{0, 20, 16, 40};
    m->AddRect(&a);
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{0, 20, 16, 32}, {0, 32, 16, 40}}));
    m->Clear();
    // Both lie in the first cell, which keeps a single bounding box, so the result also covers
    // pixels that neither rectangle touched.
    RECT p{0, 0, 4, 4}, q{10, 10, 14, 14};
    m->AddRect(&p);
    m->AddRect(&q);
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{0, 0, 14, 14}}));
    m->Clear();
    // Adjacent cells with different tops stay apart.
    RECT s{0, 0, 16, 10}, t{16, 2, 32, 10};
    m->AddRect(&s);
    m->AddRect(&t);
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{0, 0, 16, 10}, {16, 2, 32, 10}}));
}

TEST(MultiRects, EmptyAndOutsideChangeNothing) {
    auto m = Grid();
    m->GetCount();  // merged: up to date
    RECT outside{2000, 0, 2100, 10}, empty{5, 5, 5, 10};
    m->AddRect(&outside);
    m->AddRect(&empty);
    EXPECT_FALSE(m->IsOutOfDate());
    EXPECT_EQ(m->GetCount(), 0);
    // With nothing dirty, GetRects still gives a readable zero rectangle, while GetBounds gives
    // null. The OR is 0 just when all four sides are.
    const RECT* z = m->GetRects();
    EXPECT_EQ(z->left | z->top | z->right | z->bottom, 0);
    EXPECT_EQ(m->GetBounds(), nullptr);
}

TEST(MultiRects, QuadAndSprite) {
    auto m = Grid();
    // Four corners as x, y, z. The box rounds outward: 0.9 goes down to 0, 10.2 up to 11 and 5.7
    // up to 6.
    const float quad[12] = {0.9f, 0.9f, 0, 10.2f, 0.9f, 0, 10.2f, 5.7f, 0, 0.9f, 5.7f, 0};
    m->AddQuad(quad);
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{0, 0, 11, 6}}));
    m->Clear();
    SpriteDrawState s;
    s.x = 100.7f;
    s.y = 40.2f;
    s.originX = 10;
    s.originY = 0;
    s.width = 20;
    s.height = 10;
    m->AddSprite(&s);
    // The position loses its fraction before the size is added: left is 100 - 10 = 90 and right 90
    // + 20 = 110, not the 111 that rounding outward would give.
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{90, 40, 110, 50}}));
    m->Clear();
    s.clip = 1;
    s.clipRect = RECT{0, 0, 95, 45};
    m->AddSprite(&s);
    EXPECT_EQ(Rects(*m), (std::vector<std::array<int32_t, 4>>{{90, 40, 95, 45}}));
    m->Clear();
    s.visible = 0;
    m->AddSprite(&s);
    EXPECT_EQ(m->GetCount(), 0);
    // Another set's rectangles, and an all-dirty one, add up.
    auto other = Grid();
    RECT r{20, 0, 30, 5};
    other->AddRect(&r);
    m->AddRects(other.Get());
    EXPECT_EQ(m->GetCount(), 1);
    other->AddRect(nullptr);
    m->AddRects(other.Get());
    EXPECT_TRUE(m->IsAllDirty());
}

class DrawTargetTest : public ::testing::Test {
protected:
    static int Register() {
        QLibAddShellFactoryRows();
        return 0;
    }
    // Members are initialised in declaration order, so this must stay above m_mng for the rows to
    // be there first.
    int m_registered = Register();
    QLibInterfaceMng m_mng;
};

TEST_F(DrawTargetTest, CreateAndClear) {
    ref_ptr<QLibDrawTarget2D> t(new QLibDrawTarget2D);
    EXPECT_EQ(t->GetBg(), nullptr);
    SIZE size{64, 40};
    ASSERT_EQ(t->Create(&size), QLIB_S_OK);
    ASSERT_NE(t->GetBg(), nullptr);
    EXPECT_EQ(t->GetType(), 1u);
    EXPECT_EQ(t->GetMultiRects()->GetColumns(), 4);
    EXPECT_EQ(t->GetMultiRects()->GetRows(), 2);
    uint32_t* px = t->GetBg()->GetPixels();
    t->SetClearColor(0x00FFFFFF);  // transparent: nothing drawn
    px[0] = 0x12345678;
    t->Clear(nullptr);
    EXPECT_EQ(px[0], 0x12345678u);
    // Red sits in the low byte of the clear colour but in bits 16 to 23 of the pixel. The mask
    // keeps the pixel's top byte out of the check.
    t->SetClearColor(0xFF0000FF);  // opaque red
    t->Clear(nullptr);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
