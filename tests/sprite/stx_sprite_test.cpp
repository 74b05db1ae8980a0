// The stand sprite: children, blink timeline on the frame clock, tint without touching
// a shared picture, and a second SetStand replacing the body.
#include <gtest/gtest.h>

#include "image/stx_fixture.h"
#include "sprite/stx_sprite.h"
#include "sprite_fakes.h"

namespace {

uint32_t At(IQBg* bg, int x, int y) { return bg->GetRows()[y][x]; }

// Picture loader that hands out one shared body picture, as the image manager's cache
// does for a file opened by path.
ref_ptr<IQBg> g_sharedBody;
HRESULT SharingLoader(IQStream* s, const char* key, int32_t value, IQBg** out) {
    const HRESULT hr = QLibStxFile::LoadPictureDirect(s, key, value, out);
    if (hr < 0 || (*out)->GetSizePtr()->cx != 8) return hr;
    if (!g_sharedBody) g_sharedBody.Reset(*out);
    (*out)->Release();
    g_sharedBody->AddRef();
    *out = g_sharedBody.Get();
    return hr;
}

class StxSpriteTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        InitRoot(120, 220);
        stream = stxtest::BuildStx();
        file.Reset(new QLibStxFile);
        ASSERT_EQ(file->Open(stream.Get()), QLIB_S_OK);
    }
    void TearDown() override {
        QLibStxFile::SetPictureLoader(nullptr);
        g_sharedBody.Release();
        SpriteFixture::TearDown();
    }
    QLibStxSprite* Stand() {
        auto* s = Add(root.Get(), new QLibStxSprite);
        EXPECT_EQ(s->SetFile(file.Get()), QLIB_S_OK);
        s->SetRandom([]() { return 1000u; });
        return s;
    }
    ref_ptr<QLibMemStream> stream;
    ref_ptr<QLibStxFile> file;
};

}  // namespace

TEST_F(StxSpriteTest, SetFileTakesTheFilesRectangle) {
    ref_ptr<QLibStxSprite> s(new QLibStxSprite);
    EXPECT_EQ(s->SetFile(nullptr), QLIB_E_FAIL);
    ref_ptr<QLibStxFile> closed(new QLibStxFile);
    EXPECT_EQ(s->SetFile(closed.Get()), QLIB_E_FAIL);
    ASSERT_EQ(s->SetFile(file.Get()), QLIB_S_OK);
    int32_t w, h;
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 200);
}

TEST_F(StxSpriteTest, OneLayerFaceHasOnlyTheBody) {
    auto* s = Stand();
    s->SetStand("casual", 0, 0, 0);
    Frame();
    Frame();
    EXPECT_EQ(s->GetChildCount(), 1u);
    EXPECT_EQ(s->GetEye(), nullptr);
    ASSERT_NE(s->GetBody(), nullptr);
    EXPECT_EQ(s->GetBody()->GetPosition()[0], 10.0f);
    // A one-layer face with the option "eye" still builds a timeline, but shows no patch.
    EXPECT_EQ(s->GetBlinkFrames().size(), 14u);
}

TEST_F(StxSpriteTest, BlinkTimelineSwapsThePatches) {
    auto* s = Stand();
    s->SetStand("casual", 1, 0, 0);
    // r = 1000: gaps 3000, 6000, 3000, 5000; blinks of 50 and 120 ms.
    const std::vector<int32_t> durations{3000, 50, 120, 6000, 120, 50, 120, 3000, 50, 120, 5000, 50, 120, 0};
    std::vector<int32_t> got;
    for (const auto& f : s->GetBlinkFrames()) got.push_back(f.duration);
    EXPECT_EQ(got, durations);
    EXPECT_EQ(s->GetBlinkCycle(), 17800);
    Frame(0);
    ASSERT_NE(s->GetEye(), nullptr);
    const StxStandData& d = s->GetStandData();
    IQBg* shown = nullptr;
    s->GetEye()->GetBg(&shown, nullptr);
    EXPECT_EQ(shown, d.layers[0].picture.Get());
    shown->Release();
    const auto patchAt = [&](uint32_t advance) {
        Frame(advance);
        IQBg* p = nullptr;
        s->GetEye()->GetBg(&p, nullptr);
        p->Release();
        for (size_t i = 0; i < d.layers.size(); ++i)
            if (d.layers[i].picture.Get() == p) return int(i);
        return -1;
    };
    EXPECT_EQ(patchAt(2999), 0);
    EXPECT_EQ(patchAt(1), 1);
    EXPECT_EQ(patchAt(50), 2);
    EXPECT_EQ(patchAt(120), 0);
    EXPECT_EQ(patchAt(17800 - 3170), 0);  // the cycle starts again
    EXPECT_EQ(patchAt(3000), 1);
    EXPECT_EQ(s->GetEye()->GetPosition()[0], 14.0f);  // patch 1 sits at its layer rectangle
}

TEST_F(StxSpriteTest, TintNeverChangesASharedPicture) {
    QLibStxFile::SetPictureLoader(SharingLoader);
    auto* plain = Stand();
    auto* tinted = Stand();
    plain->SetStand("casual", 1, 0, 0);
    tinted->SetStand("casual", 1, 0, 0x0000FFFFu);  // blue, opaque
    ASSERT_TRUE(g_sharedBody);
    EXPECT_EQ(At(g_sharedBody.Get(), 0, 0), 0xFF404040u);
    EXPECT_EQ(plain->GetStandData().base.Get(), g_sharedBody.Get());
    EXPECT_NE(tinted->GetStandData().base.Get(), g_sharedBody.Get());
    EXPECT_NE(At(tinted->GetStandData().base.Get(), 0, 0), 0xFF404040u);
    // Tint opacity 0 draws nothing.
    auto* faint = Stand();
    faint->SetStand("casual", 1, 0, 0x0000FF00u);
    EXPECT_EQ(At(faint->GetStandData().base.Get(), 0, 0), 0xFF404040u);
}

TEST_F(StxSpriteTest, SetStandAgainReplacesTheBodyAndStaleBlinks) {
    auto* s = Stand();
    s->SetStand("casual", 1, 0, 0);
    Frame();
    s->SetStand("casual", 4, 0, 0);  // a face without layers and without "eye"
    Frame();
    Frame();
    EXPECT_EQ(s->GetChildCount(), 1u);  // the new body only; the old one and the eye are gone
    EXPECT_TRUE(s->GetBlinkFrames().empty());
}
