/*
 * Fades by laying differently blurred copies of a scene over one another. SetNewScene does the
 * heavy work once, running a chain of box blurs that leaves three buffers; Update turns the
 * elapsed time into a stage number, an opacity within the stage and an overall opacity; Draw only
 * combines pictures from those numbers. The buffers are drawn at (-5, -5) so that their margins
 * fall outside the picture, and a margin has to be filled before its buffer is blurred again.
 */
#include "stage/shading_off_fade.h"

#include <cmath>
#include <cstring>

#include "core/diagnostics.h"

namespace {

ref_ptr<IQBg> NewBuffer(int32_t w, int32_t h) { return CreateBg(w + 11, h + 11, false, false); }

// Null pictures and opacity 0 are skipped, so Draw can pass Buffer(i) without checking it.
void Blit(IQBg* dest, IQBg* src, int32_t x, int32_t y, uint8_t opacity) {
    if (dest && src && opacity) dest->Blt(src, x, y, opacity, nullptr, nullptr, nullptr, 0);
}

}  // namespace

// One step of the blur chain from a into d: one pass at the first step, otherwise
// `pairs` double passes through b (each pass preceded by a margin fill).
static void BlurStep(IQBg* a, IQBg* b, IQBg* d, int32_t step, int pairs) {
    if (step == 0) {
        SfShadingOffFade::BoxBlur(d, a);
        return;
    }
    // The picture goes from a to b to d, then from d to b to d, so the result ends in d and only
    // a's pixels are the starting point. The last pass leaves the margin of d unfilled; BlurChain
    // fills it when d becomes the next a.
    IQBg* from = a;
    for (int i = 0; i < pairs; ++i) {
        SfShadingOffFade::BoxBlur(b, from);
        SfShadingOffFade::FillMargins(b);
        SfShadingOffFade::BoxBlur(d, b);
        if (i + 1 < pairs) {
            SfShadingOffFade::FillMargins(d);
            from = d;
        }
    }
}

void SfShadingOffFade::FillMargins(IQBg* b) {
    if (!b || !b->GetPixels()) return;
    const int32_t w = b->GetSizePtr()->cx, h = b->GetSizePtr()->cy;
    // Margins of 5 and 6 pixels and one interior pixel make 12. At w = 12 column 5 is the only
    // interior column and feeds both sides.
    if (w < 12 || h < 12) return;
    const int32_t pitch = b->GetPitch() / 4;
    uint32_t* p = b->GetPixels();
    auto row = [&](int32_t y) { return p + static_cast<size_t>(y) * pitch; };
    // Left and right margins repeat the interior's outer columns, on the interior rows.
    for (int32_t y = 5; y < h - 6; ++y) {
        uint32_t* r = row(y);
        for (int32_t x = 0; x < 5; ++x) r[x] = r[5];
        for (int32_t x = w - 6; x < w; ++x) r[x] = r[w - 7];
    }
    // Top and bottom margins repeat the (now widened) outer rows.
    for (int32_t y = 0; y < 5; ++y) std::memcpy(row(y), row(5), static_cast<size_t>(w) * 4);
    for (int32_t y = h - 6; y < h; ++y) std::memcpy(row(y), row(h - 7), static_cast<size_t>(w) * 4);
}

// dest must not be src: a row's old values are subtracted from the column sums after its place in
// dest has been written.
void SfShadingOffFade::BoxBlur(IQBg* dest, IQBg* src) {
    if (!fade::SameSize(dest, src)) return;
    const int32_t w = src->GetSizePtr()->cx, h = src->GetSizePtr()->cy;
    if (w < 12 || h < 12) return;
    const int32_t sp = src->GetPitch() / 4, dp = dest->GetPitch() / 4;
    const uint32_t* s = src->GetPixels();
    uint32_t* d = dest->GetPixels();
    // Column sums of the eleven rows in the window, one per channel (sized by the width).
    std::vector<uint32_t> col(static_cast<size_t>(w) * 4, 0);
    auto addRow = [&](int32_t y, int sign) {
        const uint32_t* r = s + static_cast<size_t>(y) * sp;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = r[x];
            uint32_t* c = &col[static_cast<size_t>(x) * 4];
            if (sign > 0) {
                c[0] += v & 0xff, c[1] += (v >> 8) & 0xff, c[2] += (v >> 16) & 0xff, c[3] += v >> 24;
            } else {
                c[0] -= v & 0xff, c[1] -= (v >> 8) & 0xff, c[2] -= (v >> 16) & 0xff, c[3] -= v >> 24;
            }
        }
    };
    for (int32_t y = 0; y < 11; ++y) addRow(y, 1);
    for (int32_t y = 5; y < h - 6; ++y) {
        if (y > 5) {
            // Moving to row y drops row y - 6 and adds row y + 5: for y = 6, row 0 goes and row 11
            // comes. The last output row, h - 7, reads down to row h - 2.
            addRow(y - 6, -1);
            addRow(y + 5, 1);
        }
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int32_t x = 0; x < 11; ++x)
            for (int k = 0; k < 4; ++k) sum[k] += col[static_cast<size_t>(x) * 4 + k];
        uint32_t* out = d + static_cast<size_t>(y) * dp;
        for (int32_t x = 5; x < w - 6; ++x) {
            // The difference can be negative; unsigned arithmetic wraps around and the sum still
            // comes out right.
            if (x > 5)
                for (int k = 0; k < 4; ++k)
                    sum[k] += col[static_cast<size_t>(x + 5) * 4 + k] - col[static_cast<size_t>(x - 6) * 4 + k];
            // 541 / 65536 is slightly less than 1 / 121, so no channel can pass 255 and spill into
            // the next one. A window full of 255 sums to 30855 and gives 254, so a flat area loses
            // one level per pass.
            out[x] = ((sum[0] * 541) >> 16) | ((sum[1] * 541) >> 16) << 8 | ((sum[2] * 541) >> 16) << 16 |
                     ((sum[3] * 541) >> 16) << 24;
        }
    }
}

// Blurs a copy of src step by step (1 pass at step 0, 1 pair of passes at step 1,
// `pairs` pairs from step 2) and hands each step's new buffer to keep(step, buffer).
template <class Keep>
static void BlurChain(IQBg* src, int32_t steps, int pairs, Keep keep) {
    const int32_t W = src->GetSizePtr()->cx, H = src->GetSizePtr()->cy;
    ref_ptr<IQBg> a = NewBuffer(W, H), b = NewBuffer(W, H);
    if (!a || !b) return;
    Blit(a.Get(), src, 5, 5, 255);
    for (int32_t k = 0; k < steps; ++k) {
        SfShadingOffFade::FillMargins(a.Get());
        ref_ptr<IQBg> d = NewBuffer(W, H);
        // When a buffer cannot be made the chain ends early, and Draw notices it by the number of
        // buffers.
        if (!d) return;
        BlurStep(a.Get(), b.Get(), d.Get(), k, k == 1 ? 1 : pairs);
        // keep runs before d becomes the source of the next step, so whatever it draws into d is
        // blurred on with it. The mixed chain carries the new scene forward this way.
        keep(k, d);
        a = d;
    }
}

void SfShadingOffFade::BuildBuffers(IQBg* src) {
    m_buffers.clear();
    if (!src || !src->GetPixels()) return;
    // Passes per step 1, 2, 4, 4, 4, 4: the odd steps hold 3, 11 and 19 passes.
    BlurChain(src, 6, 2, [this](int32_t k, const ref_ptr<IQBg>& d) {
        if (k % 2 == 1) m_buffers.push_back(d);
    });
}

void SfShadingOffFade::BuildMixedBuffers(IQBg* current, IQBg* old) {
    BuildBuffers(current);
    // The new scene's copies are moved out first, because the mixed pictures go into the same
    // m_buffers.
    std::vector<ref_ptr<IQBg>> n = std::move(m_buffers);
    m_buffers.clear();
    if (n.size() != 3 || !old || !old->GetPixels()) return;
    // 1, 2 and 6 passes of the old scene, each with a blurred new scene over it.
    BlurChain(old, 3, 3, [this, &n](int32_t k, const ref_ptr<IQBg>& d) {
        // Step 0 gets the most blurred new scene at opacity 63, step 1 the middle one at 127 and
        // step 2 the least blurred one at 191.
        Blit(d.Get(), n[2 - k].Get(), 0, 0, static_cast<uint8_t>((k + 1) * 255 / 4));
        m_buffers.push_back(d);
    });
}

// The blurred copies show current as it looks at this call; later changes on the stage appear only
// where Draw uses its own current.
void SfShadingOffFade::SetNewScene(uint32_t, IQBg* oldScene, IQBg* current) {
    ref_ptr<IQBg> keep(oldScene);
    m_old = keep;
    m_buffers.clear();
    if (m_mode == 0)
        BuildBuffers(oldScene);
    else if (m_mode == 1)
        BuildBuffers(current);
    else if (m_mode == 2)
        BuildMixedBuffers(current, oldScene);
}

void SfShadingOffFade::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    const uint32_t T = total, x = m_elapsed;
    const float u = T ? static_cast<float>(x) / static_cast<float>(T) : 1.0f;
    const float Tf = static_cast<float>(T);
    const float pi = fade::kPi;
    uint32_t p = 0;
    float alpha = 0.0f;
    const float sq = T ? (static_cast<float>(x) - Tf) * (static_cast<float>(x) - Tf) / (Tf * Tf) : 0.0f;
    switch (m_mode) {
        case 0:
            // Slow at first: at 450 of 900 ms p is 263, which with q = 300 gives stage 0 at
            // opacity 223, while the new scene is already at 127.
            p = static_cast<uint32_t>(Tf * (1.0f - std::cos(u * pi / 2.0f)));
            alpha = 255.0f * (1.0f + std::cos(pi - u * pi)) / 2.0f;
            break;
        case 1:
            // Fast at first: at 450 of 900 ms sq is 0.25 and p is 675, which gives stage 2 at
            // opacity 63 and m_alpha 191.
            p = static_cast<uint32_t>(Tf * (1.0f - sq));
            alpha = 255.0f * (1.0f - sq);
            break;
        default:
            p = static_cast<uint32_t>(Tf * (1.0f + std::cos(pi - u * pi)) / 2.0f);
            // The buffers of mode 2 already contain both scenes, so the overall opacity keeps its
            // value.
            alpha = static_cast<float>(m_alpha);
            break;
    }
    if (T == 0) p = 0;
    // Rounding in the curve could leave p just below T at the end.
    if (x >= T) p = T;
    // Mode 2 has a fourth stage, from the last buffer to the new scene. The division rounds down,
    // so the stage after the last can come before the end: a total of 1000 gives q = 333, and p =
    // 999 is already stage 3.
    const uint32_t q = m_mode == 2 ? (T >> 2) : T / 3;
    if (q == 0) {
        // Too short for stages: the fade shows its last picture.
        m_stage = m_mode == 2 ? 4 : 3;
        m_stageAlpha = 0;
        m_alpha = 255;
        return;
    }
    m_stage = p / q;
    m_stageAlpha = ((p % q) * 255) / q;
    if (m_mode != 2) m_alpha = x >= T ? 255 : static_cast<int32_t>(alpha);
}

void SfShadingOffFade::End() {
    m_old.Release();
    m_buffers.clear();
}

void SfShadingOffFade::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (m_buffers.size() != 3 && fade::SameSize(dest, m_old.Get(), current) && !AtEnd() && !AtStart()) {
        // Without blurred pictures (mode outside 0 to 2, no memory) the fade is a plain
        // cross fade.
        ReportMisuse("ぼかした画像がありません");
        fade::CopyScene(dest, m_old.Get(), nullptr);
        Blit(dest, current, 0, 0, static_cast<uint8_t>(Ease(0, m_total, m_elapsed, 0, 255)));
        return;
    }
    (void)clip;  // every frame covers the whole picture
    if (DrawEnds(dest, nullptr, current)) return;
    const uint32_t n = 3, s = m_stage;
    const uint8_t a = static_cast<uint8_t>(m_stageAlpha);
    IQBg* old = m_old.Get();
    switch (m_mode) {
        case 0:
            if (s == 0) {
                Blit(dest, old, 0, 0, 255);
                Blit(dest, Buffer(0), -5, -5, a);
            } else if (s < n) {
                // The lower picture is the one the previous stage brought to nearly full opacity,
                // so the change of stage shows no jump.
                Blit(dest, Buffer(s - 1), -5, -5, 255);
                Blit(dest, Buffer(s), -5, -5, a);
            } else {
                // Past the last stage the most blurred picture stays under the new scene.
                Blit(dest, Buffer(n - 1), -5, -5, 255);
            }
            Blit(dest, current, 0, 0, static_cast<uint8_t>(m_alpha));
            break;
        case 1:
            // The buffers run backwards, from blurred to sharp: stage 0 lays buffer 1 over 2,
            // stage 1 lays 0 over 1, and stage 2 lays the new scene itself over 0.
            if (s < n - 1) {
                Blit(dest, Buffer(n - 1 - s), -5, -5, 255);
                Blit(dest, Buffer(n - 2 - s), -5, -5, a);
            } else if (s == n - 1) {
                Blit(dest, Buffer(0), -5, -5, 255);
                Blit(dest, current, 0, 0, a);
            } else {
                Blit(dest, current, 0, 0, 255);
            }
            // The old scene lies on top and thins out: with m_alpha at 191 it is drawn at 64.
            Blit(dest, old, 0, 0, static_cast<uint8_t>(255 - m_alpha));
            break;
        default:
            if (s == 0) {
                Blit(dest, old, 0, 0, 255);
                Blit(dest, Buffer(0), -5, -5, a);
            } else if (s < n) {
                Blit(dest, Buffer(s - 1), -5, -5, 255);
                Blit(dest, Buffer(s), -5, -5, a);
            } else if (s == n) {
                Blit(dest, Buffer(n - 1), -5, -5, 255);
                Blit(dest, current, 0, 0, a);
            } else {
                Blit(dest, current, 0, 0, 255);
            }
            break;
    }
}
