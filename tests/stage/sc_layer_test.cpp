/*
 * Checks a layer that shows one picture and changes to the next over a given time. The alpha
 * curves are tested as plain arithmetic; the other tests hand pictures to a layer in a 64 x 48
 * sprite tree. SetSprite starts a change and Frame(ms) moves it on, so calls and frames alternate
 * before alphas, parents and places are read back. Detaching a replaced picture takes a further
 * frame.
 */
#include "stage/sc_layer.h"

#include "stage_fakes.h"

namespace {

class ScLayerTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        InitRoot(64, 48);
        layer = Add(root.Get(), new QLibScLayer);
        Frame();
    }
    // The reference kept in pictures lets a test go on using the returned raw pointer after the
    // layer has dropped the sprite.
    QLibSprite* Picture(uint8_t alpha = 255, int32_t w = 10, int32_t h = 8) {
        auto* s = new QLibSprite;
        s->SetSize(w, h);
        s->SetAlpha(alpha);
        pictures.push_back(ref_ptr<QLibSprite>(s));
        return s;
    }
    QLibScLayer* layer = nullptr;
    std::vector<ref_ptr<QLibSprite>> pictures;
};

}  // namespace

TEST(ScLayerCurves, AlphasOfAThousandMillisecondChange) {
    struct Row {
        int32_t e;
        uint8_t current, incoming;
    };
    // The outgoing picture holds until 300 ms, is gone from 800 ms; the incoming one is
    // opaque from 535 ms.
    const Row rows[] = {{0, 255, 0},     {150, 255, 92}, {300, 255, 169}, {534, 189, 254},
                        {535, 188, 255}, {799, 0, 255},  {800, 0, 255},   {1000, 0, 255}};
    // The two curves do not add up to 255: at 535 ms the incoming picture has 255 while the
    // outgoing one still has 188.
    for (const Row& r : rows) {
        EXPECT_EQ(QLibScLayer::CurrentAlphaAt(1000, r.e, 255), r.current) << r.e;
        EXPECT_EQ(QLibScLayer::IncomingAlphaAt(1000, r.e, 255), r.incoming) << r.e;
    }
    // A picture handed over with alpha 0 stays at 0; a 1 ms change jumps to the ends.
    EXPECT_EQ(QLibScLayer::IncomingAlphaAt(1000, 400, 0), 0);
    EXPECT_EQ(QLibScLayer::IncomingAlphaAt(1, 0, 200), 200);
    EXPECT_EQ(QLibScLayer::CurrentAlphaAt(1, 0, 200), 0);
    // A partly transparent picture never goes above its own alpha.
    for (int32_t e = 0; e <= 1000; e += 50) EXPECT_LE(QLibScLayer::IncomingAlphaAt(1000, e, 128), 128);
}

TEST_F(ScLayerTest, TimedChangeRunsByFrames) {
    QLibSprite* a = Picture();
    QLibSprite* b = Picture();
    layer->SetSprite(a, 0);
    Frame();
    EXPECT_EQ(layer->GetCurrent(), a);
    EXPECT_EQ(a->GetParent(), layer);

    layer->SetSprite(b, 1000);
    EXPECT_TRUE(layer->IsChanging());
    // Still inside the outgoing picture's 300 ms hold.
    Frame(150);
    EXPECT_EQ(a->GetAlpha(), 255);
    Frame(650);  // 800 ms
    EXPECT_EQ(a->GetAlpha(), 0);
    EXPECT_EQ(b->GetAlpha(), 255);
    // Both alphas have reached their ends at 800 ms, yet the change lasts until its full time: 150
    // + 650 + 199 = 999 ms is still too early.
    EXPECT_TRUE(layer->IsChanging());
    Frame(199);
    EXPECT_TRUE(layer->IsChanging());
    Frame(1);  // 1000 ms: the change completes
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetCurrent(), b);
    EXPECT_EQ(layer->GetIncoming(), nullptr);
    Frame();
    EXPECT_FALSE(a->IsAttached());
}

TEST_F(ScLayerTest, NewChangeCompletesTheRunningOne) {
    QLibSprite* a = Picture();
    // The picture's alpha at the handover, 200, is the value its fade must end at, not 255.
    QLibSprite* b = Picture(200);
    QLibSprite* c = Picture();
    layer->SetSprite(a, 0);
    layer->SetSprite(b, 1000);
    Frame(100);
    EXPECT_LT(b->GetAlpha(), 200);
    layer->SetSprite(c, 500);
    EXPECT_EQ(layer->GetCurrent(), b);
    EXPECT_EQ(b->GetAlpha(), 200) << "the earlier incoming picture is current at its full alpha";
    EXPECT_EQ(layer->GetIncoming(), c);
    // Handing over the picture that fades in completes the change and does no more.
    layer->SetSprite(c, 700);
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetCurrent(), c);
    // The 700 ms are dropped: no second change starts from c to itself.
    EXPECT_EQ(layer->GetChangeTime(), 0u);
}

TEST_F(ScLayerTest, RemovingThePicture) {
    QLibSprite* a = Picture();
    layer->SetSprite(a, 0);
    Frame();
    layer->SetSprite(a, 0);  // the same picture: nothing
    EXPECT_FALSE(layer->IsChanging());
    // A null picture makes the current one fade out with nothing coming in; at 500 ms it is past
    // its hold, at 1000 ms the layer is empty.
    layer->SetSprite(nullptr, 1000);
    Frame(500);
    EXPECT_LT(a->GetAlpha(), 255);
    Frame(500);
    EXPECT_EQ(layer->GetCurrent(), nullptr);
    Frame();
    EXPECT_FALSE(a->IsAttached());

    QLibSprite* b = Picture();
    layer->SetSprite(b, 0);
    Frame();
    layer->SetSprite(nullptr, 0);
    Frame();
    EXPECT_FALSE(b->IsAttached());
    EXPECT_EQ(layer->GetCurrent(), nullptr);
}

TEST_F(ScLayerTest, PlaneInfoPlacesFromTheBottomEdge) {
    PlaneInfo info;
    info.x = 5;
    info.y = -3;
    info.alpha = 0x1c0;          // only the low byte counts
    layer->SetPlaneInfo(&info);  // empty layer: stored only
    EXPECT_EQ(layer->GetPlaneInfo(), info);

    QLibSprite* a = Picture(255, 10, 8);
    layer->SetSprite(a, 0);
    layer->SetPlaneInfo(&info);
    int32_t x = 0, y = 0;
    a->GetPosition(&x, &y);
    EXPECT_EQ(x, 5);
    // 48 is the root's height and 8 the picture's, so y = 0 would stand the picture on the bottom
    // edge; -3 lifts it to 37.
    EXPECT_EQ(y, -3 + 48 - 8);
    EXPECT_EQ(a->GetAlpha(), 0xc0);

    PlaneInfo zoomed = info;
    // A zoom of 4096 is scale 1, so 8192 gives 2.0 in x while y keeps 1.0.
    zoomed.zoomX = 8192;
    layer->SetPlaneInfo(&zoomed);
    EXPECT_FLOAT_EQ(a->GetTransform()[0], 2.0f);
    EXPECT_FLOAT_EQ(a->GetTransform()[5], 1.0f);
    PlaneInfo other;
    EXPECT_NE(other, info);
    other = info;
    // 0x1c0 and 0xc0 share their low byte, so the two compare equal.
    other.alpha = 0xc0;
    EXPECT_EQ(other, info);
}

TEST_F(ScLayerTest, RejoiningLayerReattachesItsPicture) {
    QLibSprite* a = Picture();
    layer->SetSprite(a, 0);
    Frame();
    // The picture leaves the tree but stays the layer's current one, which is what the layer
    // attaches again when it rejoins the root.
    a->Close();
    Frame();
    EXPECT_FALSE(a->IsAttached());
    // Keeps the layer alive while it is out of the tree.
    ref_ptr<QLibScLayer> hold(layer);
    layer->Close();
    Frame();
    root->AddChild(layer, 0);
    Frame();
    EXPECT_EQ(a->GetParent(), layer);
}

TEST_F(ScLayerTest, PlaneInfoDuringAChangeGoesToTheIncomingPicture) {
    QLibSprite* a = Picture(255, 10, 8);
    QLibSprite* b = Picture(255, 10, 8);
    layer->SetSprite(a, 0);
    PlaneInfo first;
    first.x = 1;
    layer->SetPlaneInfo(&first);
    layer->SetSprite(b, 1000);
    PlaneInfo second;
    second.x = 20;
    // Replaces 255 as the alpha the running fade aims at.
    second.alpha = 100;
    layer->SetPlaneInfo(&second);
    int32_t x = 0, y = 0;
    a->GetPosition(&x, &y);
    EXPECT_EQ(x, 1) << "the outgoing picture keeps its place";
    b->GetPosition(&x, &y);
    EXPECT_EQ(x, 20);
    Frame(1000);
    EXPECT_EQ(layer->GetCurrent(), b);
    EXPECT_EQ(b->GetAlpha(), 100) << "the incoming picture ends at the plane's alpha";
}
