// Runs tools/shot_check in a real X server (Xvfb): Print Screen in the player's window,
// with frames running back to back, writes one JPEG into the user folder's screenshot
// folder that shows the picture the window showed. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include "image/jpeg_loader.h"
#include "shell/xvfb_util.h"
#include "tools/window_check_util.h"

namespace {

using namespace xvfb;

TEST(XvfbScreenshot, PrintScreenSavesTheWindowsPicture) {
    const fs::path tool = XvfbTool("shot_check");
    ASSERT_FALSE(tool.empty());
    const fs::path out = OutputFolder("qlib_xvfb_shot_");
    const int status = RunTool(tool, out);
    ASSERT_TRUE(RanCleanly(status, out));

    fs::path shot;
    for (const auto& e : fs::directory_iterator(out / "screenshot")) shot = e.path();
    ASSERT_EQ(shot.filename().string().substr(0, 3), "cap");
    ASSERT_EQ(shot.extension(), ".jpg");
    ref_ptr<QLibFileStream> file(new QLibFileStream);
    ASSERT_TRUE(file->Open(shot.c_str(), "rb"));
    IQBg* decoded = nullptr;
    ASSERT_EQ(ref_ptr<QLibJPEGLoader>(new QLibJPEGLoader)->Load(file.Get(), &decoded, false), QLIB_S_OK);
    ref_ptr<IQBg> picture;
    picture.Attach(decoded);
    // Kept beside the back buffer for a look at a failure.
    windowcheck::SavePng(picture.Get(), (out / "screenshot.png").string());

    ref_ptr<IQBg> back = LoadPng(out / "backbuffer.png");
    ASSERT_TRUE(back);
    ASSERT_EQ(picture->GetSizePtr()->cx, back->GetSizePtr()->cx);
    ASSERT_EQ(picture->GetSizePtr()->cy, back->GetSizePtr()->cy);
    // A JPEG of quality 80: every pixel near, on the whole very near.
    size_t far = 0;
    for (int32_t y = 0; y < back->GetSizePtr()->cy; ++y)
        for (int32_t x = 0; x < back->GetSizePtr()->cx; ++x)
            far += !Near(At(picture.Get(), x, y), At(back.Get(), x, y), 12);
    EXPECT_LT(far, size_t(back->GetSizePtr()->cx) * size_t(back->GetSizePtr()->cy) / 100);
    if (!HasFailure()) fs::remove_all(out);
}

}  // namespace
