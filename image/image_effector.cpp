/*
 * Builds the decorated picture on one new canvas, back to front, so that later layers cover
 * earlier ones. Apply first works out in 64 bits how large the canvas must be and where each layer
 * starts, then turns the picture's alpha into one coverage mask. Shadow and edge are both painted
 * through that mask and differ only in colours and position. The face takes its coverage from the
 * picture itself.
 */
#include "image/image_effector.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "image/gradient.h"

namespace {

// The end colour of a pass: the first colour again in mode 1.
uint32_t EndColour(int32_t mode, const EffectColour& c1, const EffectColour& c2) {
    return mode == 2 ? c2.Word() : c1.Word();
}

// mask(x, y) = min(255, sum of the picture's alpha over (x + i, y + j), i and j in
// -2e .. 0, inside the picture), for the W1 x H1 mask; a summed-area table gives the
// same sums as the square walk.
void DilateAlpha(IQBg* picture, int32_t e, int32_t W1, int32_t H1, std::vector<uint8_t>* mask) {
    const int32_t w = picture->GetSizePtr()->cx, h = picture->GetSizePtr()->cy;
    uint32_t** rows = picture->GetRows();
    std::vector<int64_t> sat(size_t(w + 1) * size_t(h + 1), 0);
    const size_t sw = size_t(w) + 1;
    for (int32_t y = 0; y < h; ++y) {
        int64_t run = 0;
        for (int32_t x = 0; x < w; ++x) {
            run += rows[y][x] >> 24;
            // Each entry is the row's sum so far plus the entry above, so it holds the alpha total
            // of the rectangle from the origin. Row 0 and column 0 stay 0.
            sat[size_t(y + 1) * sw + size_t(x + 1)] = sat[size_t(y) * sw + size_t(x + 1)] + run;
        }
    }
    auto S = [&](int64_t x, int64_t y) {  // sum over [0, x) x [0, y), clamped
        x = std::clamp<int64_t>(x, 0, w);
        y = std::clamp<int64_t>(y, 0, h);
        return sat[size_t(y) * sw + size_t(x)];
    };
    for (int32_t y = 0; y < H1; ++y)
        for (int32_t x = 0; x < W1; ++x) {
            // The window reaches back 2e because, with an edge on, the picture is later drawn e
            // further right and down: with e = 2, source column 0 fills mask columns 0 to 4 and is
            // itself drawn at column 2.
            const int64_t x0 = int64_t(x) - 2 * int64_t(e), x1 = int64_t(x) + 1;
            const int64_t y0 = int64_t(y) - 2 * int64_t(e), y1 = int64_t(y) + 1;
            const int64_t sum = S(x1, y1) - S(x0, y1) - S(x1, y0) + S(x0, y0);
            (*mask)[size_t(y) * size_t(W1) + size_t(x)] = uint8_t(std::min<int64_t>(sum, 255));
        }
}

}  // namespace

HRESULT QLibImageEffector::Apply(const ImageEffectSettings* settings, IQBg* picture, IQBg** out) {
    if (!settings || !picture || !out || !picture->GetPixels()) return QLIB_E_FAIL;
    const ImageEffectSettings& s = *settings;
    const int64_t w = picture->GetSizePtr()->cx, h = picture->GetSizePtr()->cy;
    const int64_t e = std::max<int32_t>(s.edgeWidth, 0);

    // Canvas and positions.
    int64_t W1 = w, H1 = h, ox = 0, oy = 0;
    if (s.edgeMode != 0) {
        W1 = w + 2 * e;
        H1 = h + 2 * e;
        ox = oy = e;
    }
    int64_t cw = W1, ch = H1, bx = 0, by = 0;
    const int64_t dx = s.shadowDx, dy = s.shadowDy;
    if (s.shadowMode != 0) {
        cw = W1 + std::llabs(dx);
        ch = H1 + std::llabs(dy);
        // A negative offset would put the shadow outside the canvas, so the other layers move
        // instead: dx = -3 starts the shadow at column 0 and the edge at 3, while dx = 3 starts
        // them at 3 and 0.
        if (dx < 0) ox -= dx;
        if (dy < 0) oy -= dy;
        bx = std::max<int64_t>(-dx, 0);
        by = std::max<int64_t>(-dy, 0);
    }
    // Checked before the sizes are narrowed to 32 bits and before the canvas and mask are
    // allocated.
    if (cw > kMaxPictureSide || ch > kMaxPictureSide) return QLIB_E_EFFECT_NO_BG;

    ref_ptr<IQBg> canvas = CreateBg(int32_t(cw), int32_t(ch), true, false);
    if (!canvas) return QLIB_E_EFFECT_NO_BG;

    // Coverage mask of W1 x H1.
    std::vector<uint8_t> mask(size_t(W1) * size_t(H1), 0);
    if (e == 0) {
        uint32_t** rows = picture->GetRows();
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) mask[size_t(y * W1 + x)] = uint8_t(rows[y][x] >> 24);
    } else {
        DilateAlpha(picture, int32_t(e), int32_t(W1), int32_t(H1), &mask);
    }

    uint32_t** dst = canvas->GetRows();
    const int32_t pitch = canvas->GetPitch();
    if (s.shadowMode == 1 || s.shadowMode == 2)
        GradientOverMask8(dst[std::max<int64_t>(dy, 0)] + std::max<int64_t>(dx, 0), pitch, mask.data(), int32_t(W1),
                          int32_t(H1), s.shadowColour1.Word(),
                          EndColour(s.shadowMode, s.shadowColour1, s.shadowColour2));
    if (s.edgeMode == 1 || s.edgeMode == 2)
        GradientOverMask8(dst[by] + bx, pitch, mask.data(), int32_t(W1), int32_t(H1), s.edgeColour1.Word(),
                          EndColour(s.edgeMode, s.edgeColour1, s.edgeColour2));

    // A translucent face lets the picture's own colours show through, so the picture goes
    // underneath; a fully opaque face replaces them.
    const bool blitFirst = s.faceMode == 0 || (s.faceMode == 1 && s.faceColour1.alpha < 255) ||
                           (s.faceMode == 2 && (s.faceColour1.alpha < 255 || s.faceColour2.alpha < 255));
    if (blitFirst) canvas->Blt(picture, int32_t(ox), int32_t(oy), 255, nullptr, nullptr, nullptr, BgBltMode::Alpha);
    if (s.faceMode == 1 || s.faceMode == 2) {
        const uint32_t a = s.faceColour1.Word(), b = EndColour(s.faceMode, s.faceColour1, s.faceColour2);
        uint32_t* face = dst[oy] + ox;
        // A picture without alpha may hold alpha bytes of 0, as the JPEG reader leaves them, and
        // used as coverage they would draw nothing.
        if (picture->HasAlpha())
            GradientOverMask32Pitch(face, pitch, picture->GetPixels(), picture->GetPitch(), int32_t(w), int32_t(h), a,
                                    b);
        else
            GradientOver(face, pitch, int32_t(w), int32_t(h), a, b);
    }

    *out = canvas.Get();
    (*out)->AddRef();
    return QLIB_S_OK;
}
