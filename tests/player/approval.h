// Screenshots compared with approved pictures kept in tests/data/approved/<set>/.
//
// Each screenshot states how close it must be. Pixels drawn by our own code (pictures,
// fades, the engine's blending) must match exactly, or within a small per-pixel tolerance
// where a system library decodes them (JPEG). Inside the rectangles that hold text of the
// system's fonts a font package or FreeType update may move the anti-aliased edges by a
// shade or a pixel, never a whole text: there each pixel of either picture must lie, each
// colour channel within kGlyphTolerance (and half the range where the range is wide: a
// stroke's shades), between the darkest and the lightest values of the other picture within
// kTextShift pixels around it. A text may so move by up to kTextShift
// pixels and change its edges' shades; a text moved farther, or missing, or new, leaves
// pixels with nothing like them nearby, and beyond kTextStrayPixels of them in one area the
// comparison fails.
//
// With QLIB_APPROVE_SHOTS=1 in the environment the comparison approves instead: the
// captured picture is copied over the approved one (scripts/approve-player-shots runs the
// tests that way). Look at the pictures before committing them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/xvfb_util.h"
#include "tools/window_check_util.h"

namespace approval {

namespace fs = std::filesystem;

// Per colour channel, beyond the range of the shades nearby.
constexpr int kGlyphTolerance = 24;
// How far (in pixels, across and down) a text may move: hinting and anti-aliasing.
constexpr int32_t kTextShift = 2;
// Pixels of a text area that may find nothing like them nearby: a glyph's new stroke end,
// or the wait cursor (a mark of 16 x 12 pixels at the end of a page's text), which
// animates on its own and so stands in another of its frames in some captures.
constexpr size_t kTextStrayPixels = 64;

struct Closeness {
    int tolerance = 0;             // per colour channel outside the glyph areas
    std::vector<RECT> glyphAreas;  // where the system's fonts draw text
};

inline bool Inside(const RECT& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

inline bool Approving() {
    const char* v = std::getenv("QLIB_APPROVE_SHOTS");
    return v && std::string(v) == "1";
}

inline fs::path ApprovedFolder(const std::string& set) { return fs::path(QLIB_TEST_DATA) / "approved" / set; }

// Whether the colour c lies, each channel within kGlyphTolerance and half the range, between
// the lowest and the highest values of the picture's pixels within kTextShift of (x, y).
inline bool NearbyRangeHolds(IQBg* picture, int32_t x, int32_t y, uint32_t c) {
    const int32_t w = picture->GetSizePtr()->cx, h = picture->GetSizePtr()->cy;
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int32_t ny = std::max(0, y - kTextShift); ny <= std::min(h - 1, y + kTextShift); ++ny)
        for (int32_t nx = std::max(0, x - kTextShift); nx <= std::min(w - 1, x + kTextShift); ++nx) {
            const uint32_t n = xvfb::At(picture, nx, ny);
            for (int k = 0; k < 3; ++k) {
                const int v = int((n >> (8 * k)) & 0xFF);
                low[k] = std::min(low[k], v);
                high[k] = std::max(high[k], v);
            }
        }
    // A thin stroke's brightest pixel depends on where the stroke falls within the pixels
    // (a 1.5-pixel stroke covers one pixel fully, or two three-quarters): the range widens
    // by half of itself where it has a stroke, and not at all where there is none.
    for (int k = 0; k < 3; ++k) {
        const int v = int((c >> (8 * k)) & 0xFF), margin = kGlyphTolerance + (high[k] - low[k]) / 2;
        if (v < low[k] - margin || v > high[k] + margin) return false;
    }
    return true;
}

// Compares out/<name>_window.png (the window as read back: the game's picture with the
// dialogs over it) with the approved <name>.png in the folder approved (or approves it). On a
// mismatch a picture of the differing pixels goes to out/<name>_diff.png.
inline void CheckShot(const fs::path& out, const fs::path& approvedFolder, const std::string& name,
                      const Closeness& closeness) {
    SCOPED_TRACE(name);
    const fs::path captured = out / (name + "_window.png");
    const fs::path approved = approvedFolder / (name + ".png");
    ASSERT_TRUE(fs::exists(captured)) << "no capture " << captured;
    if (Approving()) {
        std::error_code ec;
        fs::create_directories(approved.parent_path(), ec);
        fs::copy_file(captured, approved, fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << "approving " << approved << ": " << ec.message();
        std::printf("approved %s\n", approved.c_str());
        return;
    }
    ref_ptr<IQBg> shot = xvfb::LoadPng(captured);
    ref_ptr<IQBg> good = xvfb::LoadPng(approved);
    ASSERT_TRUE(shot) << captured;
    ASSERT_TRUE(good) << approved << " missing: run scripts/approve-player-shots and look at the pictures";
    const int32_t w = good->GetSizePtr()->cx, h = good->GetSizePtr()->cy;
    ASSERT_EQ(shot->GetSizePtr()->cx, w);
    ASSERT_EQ(shot->GetSizePtr()->cy, h);
    ref_ptr<IQBg> diff(new QLibBg);
    ASSERT_EQ(diff->Create(w, h, false, false), QLIB_S_OK);
    // Pixels beyond their tolerance: outside the glyph areas (none allowed), and in each
    // glyph area (the first area a pixel lies in counts it).
    size_t outside = 0;
    std::vector<size_t> inArea(closeness.glyphAreas.size()), areaPixels(closeness.glyphAreas.size());
    int worst = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = xvfb::At(shot.Get(), x, y), b = xvfb::At(good.Get(), x, y);
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            worst = std::max(worst, d);
            size_t area = 0;
            while (area < closeness.glyphAreas.size() && !Inside(closeness.glyphAreas[area], x, y)) ++area;
            bool over = false;
            if (area < closeness.glyphAreas.size()) {
                ++areaPixels[area];
                // The captured pixel among the approved shades nearby, and the approved one
                // among the captured: a text moved away or missing fails the one, a new
                // text the other.
                over = d > kGlyphTolerance &&
                       (!NearbyRangeHolds(good.Get(), x, y, a) || !NearbyRangeHolds(shot.Get(), x, y, b));
                inArea[area] += over;
            } else {
                over = d > closeness.tolerance;
                outside += over;
            }
            // Differing pixels red over a dimmed copy of the approved picture.
            diff->GetPixels()[size_t(y) * size_t(diff->GetPitch() / 4) + size_t(x)] =
                over ? 0xFFFF0000u : 0xFF000000u | ((b >> 2) & 0x3F3F3Fu);
        }
    }
    std::string why;
    if (outside > 0)
        why += std::to_string(outside) + " pixels outside the text differ by more than " +
               std::to_string(closeness.tolerance) + "; ";
    for (size_t i = 0; i < inArea.size(); ++i)
        if (inArea[i] > kTextStrayPixels)
            why += std::to_string(inArea[i]) + " of " + std::to_string(areaPixels[i]) + " pixels of text area " +
                   std::to_string(i) + " have no shade like them within " + std::to_string(kTextShift) +
                   " pixels (a text moved farther, missing or new); ";
    if (!why.empty()) {
        windowcheck::SavePng(diff.Get(), (out / (name + "_diff.png")).string());
        ADD_FAILURE() << why << "largest difference " << worst << "; see " << (out / (name + "_diff.png"))
                      << "; if the new picture is right, approve it with scripts/approve-player-shots";
    }
}

}  // namespace approval
