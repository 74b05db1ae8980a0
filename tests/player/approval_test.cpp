// The screenshot approval on pictures made here: exact outside the text areas, the glyph
// tolerance inside them (shades, and a text moved by a pixel or so as hinting and
// anti-aliasing move it, but no text moved farther, missing or new), the picture of the
// differences, and approving.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "approval.h"

namespace {

namespace fs = std::filesystem;

class Approval : public ::testing::Test {
protected:
    void SetUp() override {
        out = xvfb::OutputFolder("qlib_approval_");
        approved = out / "approved";
        fs::create_directories(approved);
        Write(approved / "shot.png", [](uint32_t*, int32_t, int32_t) {});
    }
    void TearDown() override {
        fs::remove_all(out);
        unsetenv("QLIB_APPROVE_SHOTS");
    }
    // A 100 x 80 picture: a blue ground with a white "text" block at (10, 10)-(50, 30),
    // changed by edit.
    template <class Edit>
    void Write(const fs::path& path, Edit edit) {
        ref_ptr<IQBg> bg(new QLibBg);
        ASSERT_EQ(bg->Create(100, 80, false, false), QLIB_S_OK);
        const RECT text{10, 10, 50, 30};
        bg->Fill(0xFF204080u, nullptr);
        bg->Fill(0xFFF0F0F0u, &text);
        edit(bg->GetPixels(), bg->GetPitch() / 4, 80);
        ASSERT_TRUE(windowcheck::SavePng(bg.Get(), path.string()));
    }
    template <class Edit>
    void Capture(Edit edit) {
        Write(out / "shot_window.png", edit);
    }
    const approval::Closeness closeness{0, {RECT{0, 0, 60, 40}}};
    fs::path out, approved;
};

TEST_F(Approval, SamePicturePasses) {
    Capture([](uint32_t*, int32_t, int32_t) {});
    approval::CheckShot(out, approved, "shot", closeness);
    EXPECT_FALSE(fs::exists(out / "shot_diff.png"));
}

TEST_F(Approval, OnePixelOutsideTheTextFails) {
    Capture([](uint32_t* p, int32_t pitch, int32_t) { p[70 * pitch + 90] = 0xFF204081u; });
    EXPECT_NONFATAL_FAILURE(approval::CheckShot(out, approved, "shot", closeness), "outside the text");
    EXPECT_TRUE(fs::exists(out / "shot_diff.png"));
}

TEST_F(Approval, TextAreaTakesShadesAndAFewPixels) {
    // Every text pixel a shade off, and a few stray pixels quite different.
    Capture([](uint32_t* p, int32_t pitch, int32_t) {
        for (int32_t y = 10; y < 30; ++y)
            for (int32_t x = 10; x < 50; ++x) p[y * pitch + x] = 0xFFE0E0E0u;
        for (int32_t i = 0; i < int32_t(approval::kTextStrayPixels); ++i)
            p[(32 + i / 30) * pitch + (i % 30) * 2] = 0xFF000000u;
    });
    approval::CheckShot(out, approved, "shot", closeness);
}

// Two lines of a made-up text: strokes with anti-aliased edges (each pixel covered by the
// part of the stroke over it), light on a dark ground, the first line's left edge at x
// (a fraction moves the shades of every edge, as hinting does), its top at y.
void DrawText(uint32_t* p, int32_t pitch, double x, double y, bool secondLine = true) {
    auto cover = [](double a0, double a1, int32_t px) {
        return std::max(0.0, std::min(a1, double(px + 1)) - std::max(a0, double(px)));
    };
    auto stroke = [&](double left, double top, double width, double height) {
        for (int32_t py = int32_t(top); py <= int32_t(top + height); ++py)
            for (int32_t px = int32_t(left); px <= int32_t(left + width); ++px) {
                const double c = cover(left, left + width, px) * cover(top, top + height, py);
                if (c <= 0 || px < 0 || px >= 400 || py < 0 || py >= 200) continue;
                uint32_t& d = p[py * pitch + px];
                uint32_t out = 0xFF000000u;
                for (int k = 0; k < 3; ++k) {
                    const double g = double((d >> (8 * k)) & 0xFF), t = double((0xF0E0D0u >> (8 * k)) & 0xFF);
                    out |= uint32_t(g + (t - g) * std::min(1.0, c) + 0.5) << (8 * k);
                }
                d = out;
            }
    };
    for (int line = 0; line < (secondLine ? 2 : 1); ++line)
        for (int ch = 0; ch < 12; ++ch) {  // a character: a post, a bar and a short foot, each its own
            const int k = ch + line * 5;
            const double cx = x + ch * 11.0, cy = y + line * 30.0;
            stroke(cx + (k * 37 % 7) * 0.9, cy, 1.6, 16.0);
            stroke(cx, cy + 2.0 + (k * 5 % 9) * 1.3, 8.5, 1.5);
            stroke(cx + (k * 3 % 6) * 1.1, cy + 12.0, 1.4, 4.5);
        }
}

// A text that moves by up to kTextShift pixels, or takes other shades on its edges (a
// fraction of a pixel), matches; moved by 10 pixels, either way, or a line missing or
// added, it fails, however small its share of the text area.
TEST(ApprovalText, TextMayMoveAPixelOrSoButNoLineMovesOrGoes) {
    const fs::path out = xvfb::OutputFolder("qlib_approval_text_");
    const fs::path approved = out / "approved";
    fs::create_directories(approved);
    auto write = [](const fs::path& path, double x, double y, bool secondLine) {
        ref_ptr<IQBg> bg(new QLibBg);
        ASSERT_EQ(bg->Create(400, 200, false, false), QLIB_S_OK);
        bg->Fill(0xFF203048u, nullptr);
        DrawText(bg->GetPixels(), bg->GetPitch() / 4, x, y, secondLine);
        ASSERT_TRUE(windowcheck::SavePng(bg.Get(), path.string()));
    };
    write(approved / "text.png", 20.0, 20.0, true);
    struct Case {
        const char* what;
        double x, y;
        bool secondLine, matches;
    };
    const Case cases[] = {
        {"the same", 20.0, 20.0, true, true},
        {"other shades on the edges (0.4 px)", 20.4, 20.0, true, true},
        {"moved 1 px across", 21.0, 20.0, true, true},
        {"moved 1 px down and back a fraction", 19.7, 21.0, true, true},
        {"moved 2 px", 22.0, 18.0, true, true},
        {"moved 10 px across", 30.0, 20.0, true, false},
        {"moved 10 px down", 20.0, 30.0, true, false},
        {"moved 5 px across", 25.0, 20.0, true, false},
        {"the second line missing", 20.0, 20.0, false, false},
    };
    const approval::Closeness closeness{0, {RECT{0, 0, 400, 200}}};  // the text a small part of it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(out / "text_window.png", c.x, c.y, c.secondLine);
        if (c.matches)
            approval::CheckShot(out, approved, "text", closeness);
        else
            EXPECT_NONFATAL_FAILURE(approval::CheckShot(out, approved, "text", closeness), "text area 0");
    }
    // A line added: the approved picture without the second line, the capture with it.
    write(approved / "text.png", 20.0, 20.0, false);
    write(out / "text_window.png", 20.0, 20.0, true);
    EXPECT_NONFATAL_FAILURE(approval::CheckShot(out, approved, "text", closeness), "text area 0");
    fs::remove_all(out);
}

TEST_F(Approval, TextMovedFails) {
    Capture([](uint32_t* p, int32_t pitch, int32_t) {
        for (int32_t y = 10; y < 30; ++y) {
            for (int32_t x = 10; x < 15; ++x) p[y * pitch + x] = 0xFF204080u;
            for (int32_t x = 50; x < 55; ++x) p[y * pitch + x] = 0xFFF0F0F0u;
        }
    });
    EXPECT_NONFATAL_FAILURE(approval::CheckShot(out, approved, "shot", closeness), "text area 0");
}

TEST_F(Approval, ApprovingCopiesTheCapture) {
    Capture([](uint32_t* p, int32_t pitch, int32_t) { p[70 * pitch + 90] = 0xFF00FF00u; });
    setenv("QLIB_APPROVE_SHOTS", "1", 1);
    approval::CheckShot(out, approved, "shot", closeness);
    unsetenv("QLIB_APPROVE_SHOTS");
    approval::CheckShot(out, approved, "shot", closeness);  // now the same
}

}  // namespace
