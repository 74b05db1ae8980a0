/*
 * Two scene changes, each steered by one progress value. Update turns the elapsed time into an
 * eased progress from 0 to 1, and Draw derives the angles, scales, rectangle and opacity from it,
 * so a frame moves on only after a new Update. The rotating fade draws the kept old scene and then
 * the current one over it, each with its own turn and scale. The zoom fade draws the pictures of
 * its two planes into one shared rectangle and takes only a size from the current layer. Both
 * paint band by band, with all the layers of a band in order.
 */
#include "stage/rotate_fade.h"

#include <cmath>
#include <cstdlib>

#include "stage/plane_pictures.h"

namespace {
constexpr float kPi = 3.141592f;

// A null text reads as 0, which matches none of the letters, so a missing parameter sets no flag.
char First(const char* s) { return s ? s[0] : 0; }

// The zoom fade's bands are taller than the other fades': each band's two smooth
// stretches set up their taps and first source rows anew.
constexpr int32_t kZoomBandRows = 64;
}  // namespace

// Only the first letter counts, in either case: p picks the old scene, n the new one, b both. Zoom
// "both" with rotate "new" gives 0x20 | 0x10 | 1 = 0x31.
int32_t SfRotateFade::ParseFlags(const char* zoom, const char* rotate, const char* reverse, const char* interpol) {
    int32_t f = 0;
    switch (First(zoom)) {
        case 'p':
        case 'P': f |= RotateFlags::ZoomOld; break;
        case 'n':
        case 'N': f |= RotateFlags::ZoomNew; break;
        case 'b':
        case 'B': f |= RotateFlags::ZoomOld | RotateFlags::ZoomNew; break;
        default: break;
    }
    switch (First(rotate)) {
        case 'p':
        case 'P': f |= RotateFlags::TurnOld; break;
        case 'n':
        case 'N': f |= RotateFlags::TurnNew; break;
        case 'b':
        case 'B': f |= RotateFlags::TurnOld | RotateFlags::TurnNew; break;
        default: break;
    }
    if (First(reverse) == 't' || First(reverse) == 'T') f |= RotateFlags::Reverse;
    if (First(interpol) == 'b' || First(interpol) == 'B') f |= RotateFlags::Interpolate;
    return f;
}

void SfRotateFade::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    // A total of 0 always ends here, which keeps it out of the division below.
    if (m_elapsed >= total) {
        m_progress = 1.0f;
        return;
    }
    const float t = static_cast<float>(m_elapsed), d = static_cast<float>(total);
    // A parabola that starts fast and slows to a stop: halfway through the time the progress is
    // already 1 - 0.25 = 0.75.
    m_progress = 1.0f - (1.0f / (d * d)) * (t - d) * (t - d);
}

// Works in whole thousandths of the progress. The new scene's angle and extra scale shrink with
// the square of what is left: at 500 the square is 0.25, so it stands at a quarter of the full
// angle and at scale 1.25. The old scene's turn is spread over 1200 steps, of which a fade reaches
// 1000, so it ends at about 0.74 of the full angle.
void SfRotateFade::Geometry(float* r1, float* r2, float* s1, float* s2) const {
    const int32_t k = static_cast<int32_t>(m_progress * 1000.0f);
    const float A = m_turns * 3.141592f * 2.0f;
    const float kf = static_cast<float>(k);
    *r1 = (A == 0.0f || k < 0) ? 0.0f : (k >= 1200 ? A : A * (1.0f - std::cos(kf / 1200.0f * kPi * 0.5f)));
    *r2 = (A == 0.0f || k >= 1000) ? 0.0f : (k < 0 ? A : A * (kf - 1000.0f) * (kf - 1000.0f) * 0.000001f);
    if (m_flags & RotateFlags::Reverse) *r1 = -*r1, *r2 = -*r2;
    if (k >= 1000)
        *s1 = 2.0f;
    else if (k < 0)
        *s1 = 1.0f;
    else {
        // The weight c falls from 1 to 0 and blends scale 1 into scale 2; at 500 it is about
        // 0.707, giving a scale of about 1.29.
        const float c = std::cos(kf / 1000.0f * kPi * 0.5f);
        *s1 = c + (1.0f - c) * 2.0f;
    }
    if (k >= 1000)
        *s2 = 1.0f;
    else if (k < 0)
        *s2 = 2.0f;
    else {
        const float q = (kf - 1000.0f) * (kf - 1000.0f) * 0.000001f;
        *s2 = q * 2.0f + (1.0f - q);
    }
}

// Corners are taken relative to the centre, turned, scaled and moved back. With y running down, a
// positive angle turns clockwise. Unturned at scale 2, the bottom-right corner of an 800 x 600
// picture lands at (1200, 900). The output order must match the source corners in Draw.
void SfRotateFade::Corners(int32_t w, int32_t h, float angle, float scale, POINT out[4]) {
    const int32_t hw = w / 2, hh = h / 2;
    const int32_t kx[4] = {-hw, hw, -hw, hw}, ky[4] = {-hh, -hh, hh, hh};
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(kx[i]), y = static_cast<float>(ky[i]);
        out[i].x = static_cast<int32_t>((c * x - s * y) * scale + 0.5f + static_cast<float>(hw));
        out[i].y = static_cast<int32_t>((c * y + s * x) * scale + 0.5f + static_cast<float>(hh));
    }
}

void SfRotateFade::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (DrawEnds(dest, clip, current)) return;
    const int32_t w = dest->GetSizePtr()->cx, h = dest->GetSizePtr()->cy;
    float r1, r2, s1, s2;
    Geometry(&r1, &r2, &s1, &s2);
    // The quad blit reads source row j + 1 for destination row j: the source corners
    // go up one row so that an unturned scene lands where it is.
    const POINT src[4] = {{0, -1}, {w, -1}, {0, h - 1}, {w, h - 1}};
    // A turn already includes the scale, so the zoom flag matters only for a scene that does not
    // turn. Without either flag the scene is drawn in place.
    auto draw = [&](IQBg* scene, bool turn, bool zoom, float angle, float scale, uint8_t opacity, const RECT* band) {
        if (!opacity) return;
        if (turn) {
            POINT dst[4];
            Corners(w, h, angle, scale, dst);
            dest->BltQuad(scene, src, dst, opacity, band, false, 0);
        } else if (zoom) {
            const SIZE size{static_cast<int32_t>(static_cast<float>(w) * scale),
                            static_cast<int32_t>(static_cast<float>(h) * scale)};
            // Half the scaled size is taken off the centre: 800 wide at scale 1.25 becomes 1000
            // wide and starts at -100.
            dest->Blt(scene, w / 2 - size.cx / 2, h / 2 - size.cy / 2, opacity, nullptr, &size, band, 0);
        } else {
            dest->Blt(scene, 0, 0, opacity, nullptr, nullptr, band, 0);
        }
    };
    const uint8_t opacity = static_cast<uint8_t>(m_progress * 255.0f);
    fade::ForEachBand(fade::DrawArea(dest, clip), [&](const RECT& band) {
        // The old scene goes first at full opacity, because the new one is blended over what is
        // already in the band.
        draw(m_old.Get(), m_flags & RotateFlags::TurnOld, m_flags & RotateFlags::ZoomOld, r1, s1, 255, &band);
        draw(current, m_flags & RotateFlags::TurnNew, m_flags & RotateFlags::ZoomNew, r2, s2, opacity, &band);
    });
}

void SfZoomFade::Update(uint32_t total, uint32_t elapsed, IQBg*) {
    Track(total, elapsed);
    if (m_elapsed >= total) {
        m_progress = 1.0f;
        return;
    }
    const float u = static_cast<float>(m_elapsed) / static_cast<float>(total);
    // Half a cosine wave, slow at both ends: a quarter of the time gives about 0.15, half gives
    // 0.5.
    m_progress = (std::cos(3.141592f - u * 3.141592f) + 1.0f) * 0.5f;
}

// Blends in steps of a ten-thousandth. Equal values and the finished state return the given number
// itself, so no rounding creeps into a resting plane.
float SfZoomFade::Mix(float a, float b) const {
    const int32_t k = static_cast<int32_t>(m_progress * 10000.0f);
    if (a == b) return a;
    if (k >= 10000) return b;
    if (k < 0) return a;
    const float q = static_cast<float>(k) / 10000.0f;
    return (1.0f - q) * a + q * b;
}

// An 800 x 600 layer on a 1280 x 720 screen, halfway from zoom 2 to 1 without offsets, has zoom
// 1.5 and size 1200 x 900, so its rectangle runs from (40, -90) to (1240, 810).
RECT SfZoomFade::Frame(int32_t w, int32_t h, int32_t sw, int32_t sh) const {
    const float zx = Mix(m_from.zoomX, m_to.zoomX), zy = Mix(m_from.zoomY, m_to.zoomY);
    const int32_t x = static_cast<int32_t>(Mix(static_cast<float>(m_from.x), static_cast<float>(m_to.x)));
    const int32_t y = static_cast<int32_t>(Mix(static_cast<float>(m_from.y), static_cast<float>(m_to.y)));
    const int32_t W = static_cast<int32_t>(static_cast<float>(w) * zx),
                  H = static_cast<int32_t>(static_cast<float>(h) * zy);
    const int32_t X = sw / 2 - W / 2 + x, Y = sh / 2 - H / 2 + y;
    return RECT{X, Y, X + W, Y + H};
}

void SfZoomFade::Draw(IQBg* dest, const RECT* clip, IQBg* current) {
    if (!dest || !dest->GetPixels()) return;
    int32_t w = 0, h = 0;
    if (current) current->GetSize(&w, &h);
    // The rectangle travels around the centre of the logical screen, whatever the size of
    // the picture drawn into (the target picture only when no display tells the size).
    int32_t sw = 0, sh = 0;
    GetStageScreenSize(&sw, &sh);
    if (sw <= 0 || sh <= 0) sw = dest->GetSizePtr()->cx, sh = dest->GetSizePtr()->cy;
    // With no layer, or one without a size, the rectangle is scaled from the screen's size.
    if (w <= 0 || h <= 0) w = sw, h = sh;
    const RECT r = Frame(w, h, sw, sh);
    const SIZE size{r.right - r.left, r.bottom - r.top};
    const int32_t k = static_cast<int32_t>(m_progress * 10000.0f);
    uint8_t opacity = 255;
    // Without an old picture there is nothing to fade from, so the new one keeps opacity 255 from
    // the first frame.
    if (m_from.picture && k < 10000)
        opacity = k < 0 ? 0 : static_cast<uint8_t>(static_cast<float>(k) / 10000.0f * 255.0f);
    const bool draws = size.cx > 0 && size.cy > 0;
    if (draws && !m_to.picture) ReportMisuse("ズームの新しい面に画像がありません");
    // The zoom fade draws both planes' pictures itself onto black (the whole picture,
    // whatever the clip); the layer gives only its size.
    const RECT whole = fade::DrawArea(dest, nullptr);
    const RECT area = fade::DrawArea(dest, clip);
    fade::ForEachBand(
        whole,
        [&](const RECT& band) {
            // Clearing comes before the early returns, so rows outside the clip or without
            // pictures still turn black.
            dest->Fill(0, &band);
            if (!draws) return;
            RECT part = band;
            if (part.top < area.top) part.top = area.top;
            if (part.bottom > area.bottom) part.bottom = area.bottom;
            part.left = area.left;
            part.right = area.right;
            if (part.bottom <= part.top || part.right <= part.left) return;
            if (m_from.picture) dest->Blt(m_from.picture.Get(), r.left, r.top, 255, nullptr, &size, &part, 2);
            if (m_to.picture) dest->Blt(m_to.picture.Get(), r.left, r.top, opacity, nullptr, &size, &part, 2);
        },
        kZoomBandRows);
}
