// Helpers of the stage tests: small pictures, a display that only hands out a root
// job, and a fixture with the stage classes' factories.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "image/bg.h"
#include "shell/display.h"
#include "sprite/sprite_fakes.h"
#include "stage/scene_fader.h"

// A new picture filled pixel by pixel from f(x, y).
inline ref_ptr<IQBg> MakePicture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& f,
                                 bool alpha = false) {
    ref_ptr<IQBg> bg(new QLibBg);
    EXPECT_EQ(bg->Create(w, h, alpha, false), QLIB_S_OK);
    uint32_t* p = bg->GetPixels();
    const int32_t pitch = bg->GetPitch() / 4;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p[y * pitch + x] = f(x, y);
    return bg;
}
inline ref_ptr<IQBg> Solid(int32_t w, int32_t h, uint32_t colour) {
    return MakePicture(w, h, [colour](int32_t, int32_t) { return colour; });
}
inline uint32_t Px(IQBg* bg, int32_t x, int32_t y) { return bg->GetPixels()[y * (bg->GetPitch() / 4) + x]; }
// Number of pixels where a and b differ.
inline int32_t DiffCount(IQBg* a, IQBg* b) {
    int32_t w = a->GetSizePtr()->cx, h = a->GetSizePtr()->cy, n = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) n += (Px(a, x, y) & 0xffffff) != (Px(b, x, y) & 0xffffff);
    return n;
}

class FakeDisplay : public QLibUnknown<IQDisplay> {
public:
    HRESULT Init(IQWindow*, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t, int32_t, int32_t) override {
        return QLIB_S_OK;
    }
    HRESULT Shutdown() override { return QLIB_S_OK; }
    HRESULT SetMode(int32_t, int32_t, int32_t, uint8_t) override { return QLIB_S_OK; }
    HRESULT SetLogicalSize(int32_t, int32_t, int32_t) override { return QLIB_S_OK; }
    HRESULT SetSourceRect(const RECT*) override { return QLIB_S_OK; }
    HRESULT GetSourceRect(RECT*) override { return QLIB_S_OK; }
    HRESULT GetMode(int32_t*, int32_t*, int32_t*, uint8_t*) override { return QLIB_S_OK; }
    HRESULT GetLogicalSize(int32_t*, int32_t*, int32_t*) override { return QLIB_S_OK; }
    HRESULT Invalidate(const RECT*) override { return QLIB_S_OK; }
    IQWindow* GetWindow() override { return nullptr; }
    HRESULT CopyScreen(IQBg*) override { return QLIB_S_OK; }
    HRESULT Update(uint8_t) override { return QLIB_S_OK; }
    QLibFrameRoot* GetRootJob() override { return root; }
    IQDrawTarget* GetDrawTarget() override { return nullptr; }
    IQSceneFader* GetSceneFader() override { return nullptr; }
    QLibFrameRoot* root = nullptr;
};

// The stage rows are added before any fixture's interface manager starts.
inline const int kStageRowsAdded = (QLibAddStageFactoryRows(), 0);

using StageFixture = SpriteFixture;
