// The picture sprite: frame and layer selection from picture information (clamped,
// never written), latching, and draws compared pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "sprite/sprite_bg.h"
#include "sprite_fakes.h"
#include "storage/cdb_node.h"

namespace {

// A picture whose information tree is built by fill.
template <class F>
ref_ptr<IQBg> PictureWithInfo(int32_t w, int32_t h, F&& fill) {
    // Builds the tree through fill, saves it to a buffer and attaches that buffer as "info", so
    // the information reaches the picture in its saved form and not as the node the test wrote.
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    ref_ptr<IQCDBNode> info = CreateCDBNode();
    fill(info.Get());
    ref_ptr<IUnknown> buffer;
    info->SaveToBuffer(buffer.OutPtr());
    bg->SetAttachment("info", dynamic_cast<IQBuffer*>(buffer.Get()));
    return bg;
}

// A 400 x 50 picture that declares frames of 100 x 50 side by side. Four of them fill it exactly;
// num is free so that tests can also declare a different count.
ref_ptr<IQBg> Strip(int32_t num) {
    return PictureWithInfo(400, 50, [num](IQCDBNode* n) {
        n->CreateLong("PgxInfo/width")->Set(100);
        n->CreateLong("PgxInfo/height")->Set(50);
        n->CreateLong("PgxInfo/num")->Set(num);
    });
}

// RECT is a plain struct without operator==, so the four edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Pixels of a picture with a colour pattern.
ref_ptr<IQBg> Pattern(int32_t w, int32_t h, bool alpha) {
    // The products outgrow their byte on purpose or not at all in small pictures: from x = 7 on, x
    // * 37 (259) reaches into the alpha byte, and from y = 5 on, y * 53 (265) reaches into the red
    // one. The tests need repeatable, varied pixels, not exact channels.
    ref_ptr<IQBg> bg = CreateBg(w, h, alpha, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bg->GetPixels()[y * w + x] = (alpha ? uint32_t(40 + 8 * x) << 24 : 0xFF000000u) | uint32_t(x * 37) << 16 |
                                         uint32_t(y * 53) << 8 | uint32_t((x + y) * 11 & 0xFF);
    return bg;
}

// Compares colour and leaves out the top byte. The size comes from a alone, so b must be at least
// as large.
bool SamePixels(IQBg* a, IQBg* b) {
    int32_t w = 0, h = 0;
    a->GetSize(&w, &h);
    for (int32_t i = 0; i < w * h; ++i)
        if ((a->GetPixels()[i] & 0xFFFFFFu) != (b->GetPixels()[i] & 0xFFFFFFu)) return false;
    return true;
}

class SpriteBgTest : public SpriteFixture {};

}  // namespace

TEST_F(SpriteBgTest, FramesOfAStrip) {
    ref_ptr<QLibSpriteBg> s(new QLibSpriteBg);
    EXPECT_EQ(s->GetFlags(), JobFlags::Sprite | JobFlags::Draws);
    RECT r;
    // Without a picture there is no source rectangle to read or to reset, and both calls report
    // failure.
    EXPECT_EQ(s->GetSrcRect(&r), QLIB_E_FAIL);
    EXPECT_EQ(s->SetSrcRect(nullptr), QLIB_E_FAIL);
    ref_ptr<IQBg> strip = Strip(4);
    ASSERT_EQ(s->SetBg(strip.Get()), QLIB_S_OK);
    s->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{0, 0, 100, 50}));
    // Frame 2 starts at 2 * 100 = 200. Frame 9 below clamps to the last frame, 3, at 300, and -3
    // clamps to frame 0.
    s->SetFrame(2);
    s->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{200, 0, 300, 50}));
    int32_t w, h;
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    s->SetFrame(9);
    s->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{300, 0, 400, 50}));
    s->SetFrame(-3);
    s->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{0, 0, 100, 50}));

    ref_ptr<QLibSpriteBg> one(new QLibSpriteBg);
    // The temporary reference ends with this statement, so the picture lives on through the
    // sprite's own hold on it.
    one->SetBg(Strip(1).Get());
    // A count of 1 is not treated as a strip: the source is the whole 400 x 50 picture although
    // the information says a width of 100.
    one->SetFrame(3);
    one->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{0, 0, 400, 50}));
    ref_ptr<IQBg> plain = CreateBg(30, 20, false, false);
    one->SetBg(plain.Get());
    one->SetFrame(3);
    one->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{0, 0, 30, 20}));
    // Selecting a frame on a picture without information must not create an information node for
    // it.
    EXPECT_EQ(plain->GetInfoNode(), nullptr);
}

TEST_F(SpriteBgTest, HostileInformationIsClampedAndNeverWritten) {
    // A strip that claims frames far beyond the picture, and an oversized layer.
    ref_ptr<IQBg> bad = PictureWithInfo(64, 32, [](IQCDBNode* n) {
        n->CreateLong("PgxInfo/width")->Set(1000000000);
        n->CreateLong("PgxInfo/height")->Set(99999);
        n->CreateLong("PgxInfo/num")->Set(5);
        IQCDBDataLongArray* rect = n->CreateLongArray("LayerInfo/face/0/rect");
        rect->Set(-50, 0);
        rect->Set(10, 1);
        rect->Set(5000, 2);  // the fourth element is missing
    });
    ref_ptr<QLibSpriteBg> s(new QLibSpriteBg);
    s->SetBg(bad.Get());
    // 4 * 1000000000 does not fit in a signed 32-bit integer, so the frame offset must be clamped
    // without wrapping. It ends at the right edge, 64, as an empty rectangle, and the height of
    // 99999 is cut to 32.
    s->SetFrame(4);
    RECT r;
    s->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{64, 0, 64, 32}));
    // The layer's left edge goes from -50 to 0 and its right edge from 5000 to 64. The absent
    // bottom ends up equal to the top, 10, which makes the rectangle empty instead of inverted.
    s->SetLayer("face", 0);
    s->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{0, 10, 64, 10}));
    // Nothing was added to the shared information: no missing item got created.
    EXPECT_EQ(bad->GetInfoNode()->GetData("PgxInfo/missing"), nullptr);
    ref_ptr<QLibSpriteBg> t(new QLibSpriteBg);
    // Information that exists but has no PgxInfo branch: looking for the frame data must leave the
    // branch absent.
    ref_ptr<IQBg> none = PictureWithInfo(8, 8, [](IQCDBNode* n) { n->CreateLong("Other")->Set(1); });
    t->SetBg(none.Get());
    EXPECT_EQ(none->GetInfoNode()->FindNode("PgxInfo"), nullptr);
    const int32_t count =
        dynamic_cast<IQCDBDataLongArray*>(bad->GetInfoNode()->GetData("LayerInfo/face/0/rect"))->GetCount();
    // Still three elements: reading the absent fourth did not grow the array.
    EXPECT_EQ(count, 3);
}

TEST_F(SpriteBgTest, Layers) {
    ref_ptr<IQBg> pic = PictureWithInfo(200, 100, [](IQCDBNode* n) {
        IQCDBDataLongArray* rect = n->CreateLongArray("LayerInfo/eye/1/rect");
        // Set takes the value first and the index second. The size checked below follows from the
        // edges: 110 - 10 = 100 and 60 - 20 = 40.
        for (int i = 0; i < 4; ++i) rect->Set((int32_t[]){10, 20, 110, 60}[i], i);
    });
    ref_ptr<QLibSpriteBg> s(new QLibSpriteBg);
    ASSERT_EQ(s->SetBgLayer(pic.Get(), "eye", 1), QLIB_S_OK);
    RECT r;
    s->GetSrcRect(&r);
    EXPECT_TRUE(Same(r, RECT{10, 20, 110, 60}));
    int32_t w, h;
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 40);
    // The picture has no entry for eye/2, so the sprite becomes 0 x 0 and does not keep the
    // rectangle of the layer before.
    s->SetLayer("eye", 2);
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Passing null is a valid way to remove the picture; afterwards GetBg fails.
    EXPECT_EQ(s->SetBg(nullptr), QLIB_S_OK);
    EXPECT_EQ(s->GetBg(nullptr, nullptr), QLIB_E_FAIL);
}

TEST_F(SpriteBgTest, LatchingReportsPictureRectangleAndModeChanges) {
    ref_ptr<IQBg> a = CreateBg(10, 10, true, false);
    ref_ptr<IQBg> b = CreateBg(10, 10, true, false);
    ref_ptr<QLibSpriteBg> s(new QLibSpriteBg);
    s->SetBg(a.Get());
    // The call returns whether anything changed since the last latch and stores the new state, so
    // a second call with no change in between returns false. A change it missed would leave old
    // pixels on the screen.
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    s->SetBg(a.Get());  // the same picture and rectangle again
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    s->SetBg(b.Get());  // another picture of the same size at the same place
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    const RECT part{0, 0, 5, 10};
    s->SetBgRect(b.Get(), &part);
    s->SetSize(10, 10);  // stretched back to the old size: only the rectangle differs
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    s->SetBlendMode(BgBltMode::Add);
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
}

TEST_F(SpriteBgTest, DrawsLikeThePicturesOwnBlits) {
    ref_ptr<IQBg> pic = Pattern(12, 8, true);
    ref_ptr<QLibSpriteBg> s(new QLibSpriteBg);
    s->SetBg(pic.Get());
    const RECT dirty{0, 0, 48, 48};
    // Refills the target so that each comparison starts from the same background, then latches
    // before drawing, because Draw works from the latched state and not from the sprite's current
    // settings.
    const auto draw = [&](IQBg* target) {
        target->Fill(0xFF204060u, nullptr);
        s->UpdateDrawState(nullptr, nullptr);
        s->Draw(target, s->GetDrawState(), &dirty);
    };
    ref_ptr<IQBg> got = CreateBg(48, 48, false, false);
    ref_ptr<IQBg> want = CreateBg(48, 48, false, false);

    // Plain, with origin and alpha.
    s->SetPosition(10, 9, 0);
    s->SetOrigin(2, 1);
    s->SetAlpha(200);
    draw(got.Get());
    want->Fill(0xFF204060u, nullptr);
    const SIZE size{12, 8};
    // The origin is subtracted from the position: 10 - 2 = 8 and 9 - 1 = 8.
    want->Blt(pic.Get(), 8, 8, 200, pic->GetRect(), &size, &dirty, 0);
    EXPECT_TRUE(SamePixels(got.Get(), want.Get()));

    // Clip narrows the dirty rectangle.
    const RECT clip{0, 0, 12, 48};
    s->SetClipRect(&clip);
    draw(got.Get());
    want->Fill(0xFF204060u, nullptr);
    want->Blt(pic.Get(), 8, 8, 200, pic->GetRect(), &size, &clip, 0);
    EXPECT_TRUE(SamePixels(got.Get(), want.Get()));
    s->SetClipRect(nullptr);

    // A translate-and-scale transform goes through the plain blit, stretched.
    QLibSpriteMatrix m;
    m.SetScale(2, 3);
    // Pivot and origin go to zero so that scaling keeps the top left corner at (10, 9). The 12 x 8
    // picture becomes 12 * 2 = 24 by 8 * 3 = 24.
    s->SetPivot(0.0f, 0.0f, 0.0f);
    s->SetOrigin(0, 0);
    m.Build(s.Get());
    draw(got.Get());
    want->Fill(0xFF204060u, nullptr);
    const SIZE big{24, 24};
    want->Blt(pic.Get(), 10, 9, 200, pic->GetRect(), &big, &dirty, 0);
    EXPECT_TRUE(SamePixels(got.Get(), want.Get()));

    // A rotation: the parallelogram through three corners.
    m.SetScale(1, 1);
    m.SetRotation(0.5f, 0, 0);
    m.Build(s.Get());
    draw(got.Get());
    const float* c0 = s->GetDrawState()->corners[0];
    const float* c1 = s->GetDrawState()->corners[1];
    const float* c2 = s->GetDrawState()->corners[2];
    // Corners 0, 1 and 2 are top left, top right and bottom left; the fourth follows from them.
    // The casts cut off the fractions, and rounding here instead could shift the expected picture
    // by a pixel.
    const POINT para[3] = {
        {int32_t(c0[0]), int32_t(c0[1])}, {int32_t(c1[0]), int32_t(c1[1])}, {int32_t(c2[0]), int32_t(c2[1])}};
    want->Fill(0xFF204060u, nullptr);
    want->BltParallelogram(pic.Get(), pic->GetRect(), para, 200, &dirty, 0);
    EXPECT_TRUE(SamePixels(got.Get(), want.Get()));

    // A perspective that narrows one edge: the quad.
    ref_ptr<IQBg> tall = Pattern(40, 40, true);
    s->SetBg(tall.Get());
    s->SetPosition(4, 4, 0);
    m.SetRotationOrder("x", 1.0f, 0, 0);
    m.perspective(QLibSpriteMatrix::kPerspectiveFixed, 0, 0);
    s->SetPivotMode(SpritePivot::Center);
    m.Build(s.Get());
    draw(got.Get());
    const SpriteDrawState* st = s->GetDrawState();
    // Makes sure the case is what it claims: the bottom and top edges must differ in width by at
    // least one pixel, since with equal edges three corners would describe the shape and the quad
    // would not be needed.
    ASSERT_GE(std::fabs((st->corners[3][0] - st->corners[2][0]) - (st->corners[1][0] - st->corners[0][0])), 1.0f);
    const POINT src[4] = {{0, 0}, {40, 0}, {0, 40}, {40, 40}};
    POINT dst[4];
    // The corners follow the order of src: top left, top right, bottom left, bottom right.
    // Swapping two entries in one list alone would twist the expected picture.
    for (int i = 0; i < 4; ++i) dst[i] = POINT{int32_t(st->corners[i][0]), int32_t(st->corners[i][1])};
    want->Fill(0xFF204060u, nullptr);
    want->BltQuad(tall.Get(), src, dst, 200, &dirty, false, 0);
    EXPECT_TRUE(SamePixels(got.Get(), want.Get()));
}

TEST_F(SpriteBgTest, OpaqueCopyGoldenPixels) {
    InitRoot(16, 16);
    ref_ptr<IQBg> pic = CreateBg(2, 2, false, false);
    pic->GetPixels()[0] = 0xFF112233u;
    pic->GetPixels()[1] = 0xFF445566u;
    pic->GetPixels()[2] = 0xFF778899u;
    pic->GetPixels()[3] = 0xFFAABBCCu;
    // Add keeps a reference in the fixture, so the raw pointer stays valid until the test ends.
    auto* s = Add(root.Get(), new QLibSpriteBg);
    s->SetBg(pic.Get());
    s->SetPosition(3, 4, 0);
    Frame();
    // Fetched once and read after later frames too, so the test relies on the root drawing into
    // this same picture each time. The 16 in the index below is the target's width.
    IQBg* back = root->GetCurrentTarget()->GetBg();
    const auto at = [&](int x, int y) { return back->GetPixels()[y * 16 + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(3, 4), 0x112233u);
    EXPECT_EQ(at(4, 4), 0x445566u);
    EXPECT_EQ(at(3, 5), 0x778899u);
    EXPECT_EQ(at(4, 5), 0xAABBCCu);
    EXPECT_EQ(at(2, 4), 0u);
    EXPECT_EQ(at(5, 5), 0u);
    // Moving it clears the old place and draws the new one.
    s->SetPosition(10, 10, 0);
    Frame();
    EXPECT_EQ(at(3, 4), 0u);
    EXPECT_EQ(at(10, 10), 0x112233u);
    // Half opacity over black.
    s->SetAlpha(128);
    Frame();
    // Pixel (11, 11) shows the picture's last pixel, AABBCC. At 128 of 255 over black its red
    // falls from AA to about 55, and since the packed colours are compared as whole numbers, red
    // decides both bounds.
    EXPECT_LT(at(11, 11), 0xAABBCCu);
    EXPECT_GT(at(11, 11), 0x404040u);
}

TEST_F(SpriteBgTest, AnyInformationValuesKeepDrawsInsideThePictures) {
    // Hostile strip and layer values, with plain, stretched and transformed draws: the
    // source rectangle always lies in the picture (the sanitizer build checks the reads).
    const int32_t extremes[] = {INT32_MIN, -70000, -1, 0, 1, 3, 17, 64, 65, 70000, INT32_MAX};
    uint32_t seed = 99;
    const auto pick = [&seed, &extremes]() {
        // A fixed seed gives the same sequence in every run, so a failing round can be repeated.
        // The unsigned arithmetic wraps by definition, and the shift skips the low bits, which
        // repeat after few steps in this kind of generator.
        seed = seed * 1103515245u + 12345u;
        return extremes[(seed >> 8) % (sizeof extremes / sizeof extremes[0])];
    };
    ref_ptr<IQBg> target = CreateBg(40, 30, false, false);
    const RECT dirty{0, 0, 40, 30};
    for (int round = 0; round < 200; ++round) {
        ref_ptr<IQBg> pic = PictureWithInfo(64, 17, [&](IQCDBNode* n) {
            n->CreateLong("PgxInfo/width")->Set(pick());
            n->CreateLong("PgxInfo/height")->Set(pick());
            n->CreateLong("PgxInfo/num")->Set(pick());
            IQCDBDataLongArray* rect = n->CreateLongArray("LayerInfo/l/0/rect");
            for (int i = 0; i < 4; ++i) rect->Set(pick(), i);
        });
        ref_ptr<QLibSpriteBg> s(new QLibSpriteBg);
        s->SetBg(pic.Get());
        if (round % 2)
            s->SetFrame(pick());
        else
            s->SetLayer("l", 0);
        RECT r;
        s->GetSrcRect(&r);
        // Left may equal right and top may equal bottom: empty rectangles are allowed, inverted
        // ones are not.
        ASSERT_TRUE(0 <= r.left && r.left <= r.right && r.right <= 64 && 0 <= r.top && r.top <= r.bottom &&
                    r.bottom <= 17)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        // The remainder keeps positions close to the 40 x 30 target so that draws actually touch
        // it. It also keeps the sign: -70000 % 90 is -70, so negative sizes reach SetSize below.
        s->SetPosition(pick() % 50, pick() % 40, 0);
        if (round % 3 == 0) s->SetSize(pick() % 90, pick() % 90);
        if (round % 5 == 0) {
            s->GetSpriteMatrix().SetRotation(float(round) * 0.1f, 0, 0);
            s->GetSpriteMatrix().Build(s.Get());
        }
        s->UpdateDrawState(nullptr, nullptr);
        if (s->GetDrawState()->visible) s->Draw(target.Get(), s->GetDrawState(), &dirty);
    }
}
