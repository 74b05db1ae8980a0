// Screenshots compared with approved pictures kept in tests/data/approved/<set>/.
//
// Each screenshot states how close it must be: a per-pixel tolerance (the largest
// difference of any colour channel still taken as equal) and the share of pixels allowed
// beyond it. Screens drawn only by our own code (pictures, fades, the engine's blending)
// are compared exactly (0, 0). Screens with glyphs from the system's fonts allow the
// anti-aliased edges to differ: a font package or FreeType update moves them by a shade or
// a pixel, never a whole picture.
//
// With QLIB_APPROVE_SHOTS=1 in the environment the comparison approves instead: the
// captured picture is copied over the approved one (scripts/approve-player-shots runs the
// tests that way). Look at the pictures before committing them.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/xvfb_util.h"
#include "tools/window_check_util.h"

namespace approval {

namespace fs = std::filesystem;

struct Closeness {
    int tolerance = 0;        // per colour channel
    double allowedShare = 0;  // of all pixels, beyond the tolerance
};
constexpr Closeness kExact{0, 0.0};
// Text of the system's fonts: edges may shift by a shade or a pixel.
constexpr Closeness kGlyphs{24, 0.004};

inline bool Approving() {
    const char* v = std::getenv("QLIB_APPROVE_SHOTS");
    return v && std::string(v) == "1";
}

inline fs::path ApprovedFolder(const std::string& set) { return fs::path(QLIB_TEST_DATA) / "approved" / set; }

// Compares out/<name>_window.png (the window as read back: the game's picture with the
// dialogs over it) with the approved <name>.png of the set (or approves it). On a
// mismatch a picture of the differing pixels goes to out/<name>_diff.png.
inline void CheckShot(const fs::path& out, const std::string& set, const std::string& name, Closeness closeness) {
    SCOPED_TRACE(name);
    const fs::path captured = out / (name + "_window.png");
    const fs::path approved = ApprovedFolder(set) / (name + ".png");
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
    size_t beyond = 0;
    int worst = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = xvfb::At(shot.Get(), x, y), b = xvfb::At(good.Get(), x, y);
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            worst = std::max(worst, d);
            const bool over = d > closeness.tolerance;
            beyond += over;
            // Differing pixels red over a dimmed copy of the approved picture.
            diff->GetPixels()[size_t(y) * size_t(diff->GetPitch() / 4) + size_t(x)] =
                over ? 0xFFFF0000u : 0xFF000000u | ((b >> 2) & 0x3F3F3Fu);
        }
    }
    const double share = double(beyond) / double(size_t(w) * size_t(h));
    if (share > closeness.allowedShare) {
        windowcheck::SavePng(diff.Get(), (out / (name + "_diff.png")).string());
        ADD_FAILURE() << beyond << " pixels (" << share * 100 << " %) differ by more than " << closeness.tolerance
                      << " (largest difference " << worst << "), allowed " << closeness.allowedShare * 100
                      << " %; see " << (out / (name + "_diff.png"))
                      << "; if the new picture is right, approve it with scripts/approve-player-shots";
    }
}

}  // namespace approval
