// The bytes of every fade's frames, recorded once from the per-pixel blit loops and
// checked under each kernel tier: with the processor's own kernels, with SSE2 only
// and with the portable kernels. A change of the quad, stretch or strip drawing that
// moves a single byte of a frame shows here.
#include <cstdio>
#include <random>
#include <string>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"
#include "stage/block_fade.h"
#include "stage/panel_fade.h"
#include "stage/rotate_fade.h"
#include "stage/wipe.h"
#include "stage_fakes.h"

namespace {

// Neither side divides by the block sizes 7, 10, 30 or 60 used below, so edge blocks are partial.
// 241 is also one more than a multiple of 8, so loops that take pixels in groups have one left
// over.
constexpr int32_t kW = 241, kH = 183;

// The seed alone fixes the picture, since mt19937 gives the same numbers on every standard
// library. The lambda ignores its coordinates, so the pixels depend on the order in which
// MakePicture asks for them.
ref_ptr<IQBg> Noise(uint32_t seed, bool alpha) {
    std::mt19937 rng(seed);
    return MakePicture(
        kW, kH,
        [&](int32_t, int32_t) {
            uint32_t p = rng();
            // The top byte modulo 3 picks the kind of alpha: 0x42 (66) gives 0, 0x40 (64) gives
            // 255 and 0x41 (65) stays 65.
            if (alpha) {
                // Alpha 0, 255 and values between, as pictures with alpha have them.
                const uint32_t a = (p >> 24) % 3 == 0 ? 0u : ((p >> 24) % 3 == 1 ? 255u : (p >> 24));
                // The colour is not scaled by the alpha, so even a pixel of alpha 0 keeps its
                // random colour.
                p = (p & 0x00FFFFFFu) | a << 24;
            } else {
                p &= 0x00FFFFFFu;
            }
            return p;
        },
        alpha);
}

struct FadeBytesCase {
    const char* name;
    // Returns a new fade, which FrameHash puts into a ref_ptr at once. The zoom cases build their
    // planes from the two pictures and the others ignore them.
    std::function<IQFaderPlugin*(IQBg* old, IQBg* cur)> make;
    uint64_t expected;  // FNV-1a of every frame's bytes, in order
};

ZoomPlane Plane(IQBg* picture, float zoom, int32_t x, int32_t y) {
    ZoomPlane p;
    p.picture.Reset(picture);
    p.zoomX = zoom;
    // The axes scale differently, so a mix-up of the two changes the hash: zoom 1.5 is 1.35 down
    // the picture.
    p.zoomY = zoom * 0.9f;
    p.x = x;
    p.y = y;
    return p;
}

// Continues from h, so calls chain row after row and n = 0 returns h as it came. n counts pixels,
// and each is taken lowest byte first whatever the machine's byte order.
uint64_t Fnv(uint64_t h, const uint32_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 32; k += 8) h = (h ^ ((p[i] >> k) & 255)) * 0x100000001b3ull;
    return h;
}

// Draws the case's frames at ten points of the fade (both ends included) onto a
// screen that starts grey, and hashes them.
uint64_t FrameHash(const FadeBytesCase& c) {
    const ref_ptr<IQBg> old = Noise(1, false), cur = Noise(2, false);
    const ref_ptr<IQBg> oldAlpha = Noise(3, true), curAlpha = Noise(4, true);
    // The name is more than a label: "alpha" in it hands the alpha pictures to make, so renaming a
    // case can change its frames. The scene calls below get the opaque pair either way.
    const bool alphaPlanes = std::string(c.name).find("alpha") != std::string::npos;
    ref_ptr<IQFaderPlugin> f(
        c.make(alphaPlanes ? oldAlpha.Get() : old.Get(), alphaPlanes ? curAlpha.Get() : cur.Get()));
    // Never cleared between frames, so whatever a frame leaves undrawn carries over into the next
    // one's hash.
    const ref_ptr<IQBg> dest = Solid(kW, kH, 0x00808080u);
    constexpr uint32_t kTotal = 900;
    f->SetOldScene(kTotal, old.Get());
    f->Update(kTotal, 0, cur.Get());
    f->SetNewScene(kTotal, old.Get(), cur.Get());
    uint64_t h = 0xcbf29ce484222325ull;
    // Steps of 100 give 0, 100 up to 900. kTotal must stay a multiple of 9 for the last frame to
    // be the exact end: 1000 would step by 111 and stop at 999.
    for (uint32_t e = 0; e <= kTotal; e += kTotal / 9) {
        f->Update(kTotal, e, cur.Get());
        f->Draw(dest.Get(), nullptr, cur.Get());
        // The pitch is in bytes, hence the division by 4. Only kW pixels of a row are hashed,
        // which keeps any padding out.
        for (int32_t y = 0; y < kH; ++y) h = Fnv(h, dest->GetPixels() + size_t(y) * (dest->GetPitch() / 4), kW);
    }
    return h;
}

std::vector<FadeBytesCase> Cases() {
    using R = SfRotateFade;
    return {
        {"block rotate right", [](IQBg*, IQBg*) { return new SfBlockFade(10, 100, 20, 0.5f, true, "right"); },
         0x6b78bce6ecf1832ull},
        {"block rotate up, odd size", [](IQBg*, IQBg*) { return new SfBlockFade(7, 30, 9, 0.9f, true, "up"); },
         0xa10d4a85c6cffd2aull},
        {"block rotate, large blocks", [](IQBg*, IQBg*) { return new SfBlockFade(60, 0, 40, 0.7f, true, ""); },
         0x15bc42af7d351148ull},
        {"block flat", [](IQBg*, IQBg*) { return new SfBlockFade(10, 100, 20, 0.5f, false, "right"); },
         0xe0a1d8806630a77eull},
        {"wipe down", [](IQBg*, IQBg*) { return new SfWipe(kW, "down", 0); }, 0xc6de3815937c3bdull},
        {"wipe blind both_h", [](IQBg*, IQBg*) { return new SfWipe(20, "both_h", 16); }, 0xf519f48ea788fe73ull},
        {"wipe blind both_v", [](IQBg*, IQBg*) { return new SfWipe(9, "both_v", 7); }, 0x2ce2c1cf95e78579ull},
        {"wipe blind both_h2", [](IQBg*, IQBg*) { return new SfWipe(13, "both_h2", 5); }, 0x9a51a2deceef2e3aull},
        {"wipe left, bands", [](IQBg*, IQBg*) { return new SfWipe(30, "left", 11); }, 0xd3b8bfeb036d2deaull},
        {"wipe, no direction", [](IQBg*, IQBg*) { return new SfWipe(25, "", 4); }, 0xbb6c7d50783b8787ull},
        {"panel 0", [](IQBg*, IQBg*) { return new SfPanelFade(0); }, 0x7d5fd7a7a2f140bull},
        {"panel 2", [](IQBg*, IQBg*) { return new SfPanelFade(2); }, 0xefbbd4eca1c965c5ull},
        {"rotate old", [](IQBg*, IQBg*) { return new SfRotateFade(R::ParseFlags("n", "n", "f", "n"), 0.5f); },
         0x81b797a2d67ebb6cull},
        {"rotate both", [](IQBg*, IQBg*) { return new SfRotateFade(R::ParseFlags("b", "b", "f", "n"), 0.5f); },
         0xd0fae516e0c4ce49ull},
        {"rotate, zoom only", [](IQBg*, IQBg*) { return new SfRotateFade(R::ParseFlags("b", "x", "t", "n"), 1.0f); },
         0x3ea74b748cc0af45ull},
        {"rotate, turn both ways",
         [](IQBg*, IQBg*) { return new SfRotateFade(R::ParseFlags("p", "b", "t", "n"), 2.0f); }, 0x2c3e46756cc7725ull},
        {"zoom in and across",
         [](IQBg* o, IQBg* c) { return new SfZoomFade(Plane(o, 1.0f, 0, 0), Plane(c, 1.5f, 40, -13)); },
         0xb7ad9d299c20b005ull},
        {"zoom out", [](IQBg* o, IQBg* c) { return new SfZoomFade(Plane(o, 1.3f, -7, 5), Plane(c, 0.6f, 11, 0)); },
         0x31630ea3442c6a76ull},
        {"zoom alpha planes",
         [](IQBg* o, IQBg* c) { return new SfZoomFade(Plane(o, 0.8f, 3, 3), Plane(c, 1.7f, -20, 9)); },
         0x6b27b50e24905fa8ull},
    };
}

// The word counts only when forced is set: the 0 of "machine" is ignored, while the 0 of
// "portable" is forced as a processor without features.
struct Tier {
    const char* name;
    bool forced;
    uint32_t word;
};

class FadeBytes : public ::testing::TestWithParam<Tier> {
protected:
    void SetUp() override {
        // Must come before the restart, which is what makes the kernels follow the forced word.
        if (GetParam().forced) SetForcedCpuFeatures(GetParam().word);
        RestartPixelKernels();
    }
    void TearDown() override {
        // Undone for every tier, so that later tests in this process run on the machine's own
        // kernels again.
        ClearForcedCpuFeatures();
        RestartPixelKernels();
    }
};

}  // namespace

TEST_P(FadeBytes, EveryFrameKeepsItsRecordedBytes) {
    for (const FadeBytesCase& c : Cases()) {
        const uint64_t h = FrameHash(c);
        // EXPECT rather than ASSERT lets the remaining cases run. All tiers share one expected
        // value, so a failure under a single tier points to its kernels, and one under all three
        // to the drawing code.
        EXPECT_EQ(h, c.expected) << c.name << ": frames hash to 0x" << std::hex << h;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiers, FadeBytes,
                         ::testing::Values(Tier{"machine", false, 0}, Tier{"sse2", true, CPUF_SSE | CPUF_SSE2},
                                           Tier{"portable", true, 0}),
                         [](const ::testing::TestParamInfo<Tier>& i) { return std::string(i.param.name); });
