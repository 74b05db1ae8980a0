// Gradients through masks and the image effector's canvas and passes.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "image/bg_mng.h"
#include "image/gradient.h"
#include "image/image_effector.h"
#include "image/image_factories.h"
#include "image_test_util.h"

using namespace imagetest;

namespace {

TEST(Gradient, RowsStepInFixedPoint) {
    // Opaque black to opaque white over 20 rows: step 3264 (12.75 per row).
    std::vector<uint32_t> px(20, 0);
    GradientOver(px.data(), 4, 1, 20, 0xFF000000u, 0xFFFFFFFFu);
    for (int r = 0; r < 20; ++r) {
        const uint32_t g = uint32_t(r * 3264) >> 8;
        EXPECT_EQ(px[size_t(r)], Pixel(g, g, g, 255)) << r;
    }
    EXPECT_EQ(Ch(px[19], 0), 242u);
    // Falling gradient and height 1 (only colour A).
    std::vector<uint32_t> down(4, 0);
    GradientOver(down.data(), 4, 1, 4, 0xFF0000FFu, 0xFF000000u);
    EXPECT_EQ(down[0], 0xFF0000FFu);
    EXPECT_EQ(down[3], 0xFF000000u | uint32_t(255 * 256 - 3 * 16320) >> 8);
    uint32_t one = 0;
    GradientOver(&one, 4, 1, 1, 0xFF102030u, 0xFFFFFFFFu);
    EXPECT_EQ(one, 0xFF102030u);
}

TEST(Gradient, PixelCases) {
    // Opaque colour at full coverage over a transparent pixel.
    EXPECT_EQ(GradientOverPixel(0, 0xFF336699u, 255), 0xFF336699u);
    // Alpha 1 through coverage 1 over transparency: outA 0, pixel unchanged.
    EXPECT_EQ(GradientOverPixel(0x00123456u, 0x01FFFFFFu, 1), 0x00123456u);
    // Opaque white through coverage 1 over transparency: (255, 255, 255, 1).
    EXPECT_EQ(GradientOverPixel(0, 0xFFFFFFFFu, 1), 0x01FFFFFFu);
    // Gradient alpha 0 recomputes: red 200 at alpha 100 comes back as 199.
    EXPECT_EQ(Ch(GradientOverPixel(Pixel(0, 0, 200, 100), 0x00000000u, 255), 2), 199u);
}

TEST(Gradient, MaskRoutinesSkipUncoveredPixels) {
    const uint32_t d = Pixel(0, 0, 200, 100);
    // Gradient alpha 0: Mask32 leaves every pixel, Mask8 recomputes covered ones.
    std::vector<uint32_t> a(2, d), b(2, d);
    const uint8_t mask[2] = {255, 0};
    const uint32_t cover[2] = {0xFF000000u, 0};
    GradientOverMask8(a.data(), 8, mask, 2, 1, 0x00FFFFFFu, 0x00FFFFFFu);
    GradientOverMask32(b.data(), 8, cover, 2, 1, 0x00FFFFFFu, 0x00FFFFFFu);
    EXPECT_EQ(Ch(a[0], 2), 199u);
    EXPECT_EQ(a[1], d);
    EXPECT_EQ(b[0], d);
    EXPECT_EQ(b[1], d);
    // Opaque colour through mask 255 over transparency: the colour at alpha 255.
    std::vector<uint32_t> c(3, 0);
    const uint8_t full[3] = {255, 255, 255};
    GradientOverMask8(c.data(), 12, full, 3, 1, 0xFF445566u, 0xFF445566u);
    for (uint32_t p : c) EXPECT_EQ(p, 0xFF445566u);
    // Limits: nothing drawn for a height of 0, a null mask or a short pitch.
    std::vector<uint32_t> e(2, 7);
    GradientOverMask8(e.data(), 8, full, 2, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
    GradientOverMask8(e.data(), 8, nullptr, 2, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
    GradientOver(e.data(), 4, 2, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(e[0], 7u);
    EXPECT_EQ(e[1], 7u);
}

class EffectorTest : public ::testing::Test {
protected:
    static int Register() {
        QLibAddImageFactoryRows();
        QLibAddImageMngFactoryRows();
        return 0;
    }
    int m_registered = Register();
    QLibInterfaceMng m_mng;

    ref_ptr<IQImageEffector> Make() {
        ref_ptr<IQImageEffector> fx;
        EXPECT_EQ(CreateObject(QLibImageEffector::CLSID, fx), QLIB_S_OK);
        return fx;
    }
    static ref_ptr<IQBg> Apply(IQImageEffector* fx, const ImageEffectSettings& s, IQBg* pic, HRESULT expect = 0) {
        IQBg* out = nullptr;
        EXPECT_EQ(fx->Apply(&s, pic, &out), expect);
        ref_ptr<IQBg> r;
        if (out) {
            r.Reset(out);
            out->Release();
        }
        return r;
    }
};

// A w x h shape: opaque where x and y are in the middle third, else transparent.
ref_ptr<IQBg> Shape(int32_t w, int32_t h) {
    ref_ptr<IQBg> bg = NewBg(w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Px(bg.Get(), x, y) = (x >= w / 3 && x < 2 * w / 3 && y >= h / 3 && y < 2 * h / 3) ? 0xFF808080u : 0;
    return bg;
}

EffectColour Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    EffectColour c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = a;
    return c;
}

TEST_F(EffectorTest, CanvasAndPositions) {
    auto fx = Make();
    ref_ptr<IQBg> pic = Shape(9, 9);
    ImageEffectSettings s;
    s.faceMode = 0;
    s.edgeMode = 1;
    s.edgeWidth = 2;
    s.edgeColour1 = Colour(255, 0, 0, 255);
    s.shadowMode = 1;
    s.shadowDx = 3;
    s.shadowDy = -4;
    s.shadowColour1 = Colour(0, 0, 255, 255);
    ref_ptr<IQBg> out = Apply(fx.Get(), s, pic.Get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetSizePtr()->cx, 9 + 7);
    EXPECT_EQ(out->GetSizePtr()->cy, 9 + 8);
    EXPECT_TRUE(out->HasAlpha());
    // The face (the picture itself, mode 0) sits at (2, 6): its opaque middle third
    // is at picture (3..5, 3..5).
    EXPECT_EQ(Px(out.Get(), 2 + 4, 6 + 4), 0xFF808080u);
    // The edge block at (0, 4): mask (x, y) collects picture columns x - 4 .. x and
    // rows y - 4 .. y. Block pixel (2, 2) sees nothing of the shape, (3, 3) sees
    // picture pixel (3, 3): red over nothing.
    EXPECT_EQ(Px(out.Get(), 0 + 2, 4 + 2), 0u);
    EXPECT_EQ(Px(out.Get(), 0 + 3, 4 + 3), 0xFFFF0000u);
    EXPECT_EQ(Px(out.Get(), 0 + 4, 4 + 4), 0xFFFF0000u);
    // The shadow block at (3, 0): its pixel (9, 9) sees picture pixel (5, 5); at
    // canvas (12, 9) neither the edge nor the face reaches: blue.
    EXPECT_EQ(Px(out.Get(), 3 + 9, 0 + 9), 0xFF0000FFu);
}

TEST_F(EffectorTest, OpaqueFaceColourReplacesThePicture) {
    auto fx = Make();
    ref_ptr<IQBg> pic = Shape(6, 6);
    Px(pic.Get(), 2, 2) = 0x80808080u;  // half coverage
    ImageEffectSettings s;
    s.faceMode = 1;
    s.faceColour1 = Colour(0, 255, 0, 255);
    ref_ptr<IQBg> out = Apply(fx.Get(), s, pic.Get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetSizePtr()->cx, 6);
    EXPECT_EQ(Px(out.Get(), 3, 3), 0xFF00FF00u);
    EXPECT_EQ(Px(out.Get(), 0, 0), 0u);
    EXPECT_EQ(Px(out.Get(), 2, 2), GradientOverPixel(0, 0xFF00FF00u, 0x80));
    // A face colour that is not opaque blits the picture first.
    s.faceColour1 = Colour(0, 255, 0, 128);
    out = Apply(fx.Get(), s, pic.Get());
    ASSERT_TRUE(out);
    EXPECT_EQ(Px(out.Get(), 3, 3), GradientOverPixel(0xFF808080u, 0x8000FF00u, 255));
}

TEST_F(EffectorTest, FailuresAndHostileSettings) {
    auto fx = Make();
    ref_ptr<IQBg> pic = Shape(6, 6);
    ImageEffectSettings s;
    s.edgeMode = 1;
    s.edgeWidth = -5;  // counts as 0
    ref_ptr<IQBg> out = Apply(fx.Get(), s, pic.Get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetSizePtr()->cx, 6);
    s.shadowMode = 1;
    s.shadowDx = INT32_MIN;
    Apply(fx.Get(), s, pic.Get(), QLIB_E_EFFECT_NO_BG);
    ref_ptr<IQBg> empty = MakeRef<QLibBg>();
    Apply(fx.Get(), ImageEffectSettings{}, empty.Get(), QLIB_E_FAIL);
    IQBg* none = nullptr;
    EXPECT_EQ(fx->Apply(nullptr, pic.Get(), &none), QLIB_E_FAIL);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
