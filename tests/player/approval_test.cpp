// The screenshot approval on pictures made here: exact outside the text areas, the glyph
// tolerance inside them, the picture of the differences, and approving.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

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
    // Every text pixel a shade off, and a few (under 5 % of the area) quite different.
    Capture([](uint32_t* p, int32_t pitch, int32_t) {
        for (int32_t y = 10; y < 30; ++y)
            for (int32_t x = 10; x < 50; ++x) p[y * pitch + x] = 0xFFE0E0E0u;
        for (int32_t x = 0; x < 100; ++x) p[35 * pitch + (x % 60)] = 0xFF000000u;  // 60 of 2400
    });
    approval::CheckShot(out, approved, "shot", closeness);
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
