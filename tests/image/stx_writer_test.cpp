// Stand files written by QLibStxWriter read back through QLibStxFile: the stand
// rectangle, cloths, faces of one and of several layers, options and pixels.
#include <gtest/gtest.h>

#include "image/stx_file.h"
#include "image/stx_writer.h"

namespace {

ref_ptr<IQBg> Solid(int w, int h, uint32_t colour) {
    ref_ptr<IQBg> bg = CreateBg(w, h, true, false);
    EXPECT_TRUE(bg);
    if (bg) bg->Fill(colour, nullptr);
    return bg;
}

ref_ptr<QLibMemStream> Written(QLibStxWriter& w) {
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    EXPECT_EQ(w.Save(out.Get()), QLIB_S_OK);
    out->Seek(0);
    return out;
}

TEST(StxWriter, RoundTripsThroughTheReader) {
    QLibStxWriter w;
    w.SetRect(RECT{0, 0, 40, 60});
    ASSERT_TRUE(w.AddLayer("body", Solid(20, 30, 0xFF404040).Get(), RECT{10, 20, 30, 50}));
    ASSERT_TRUE(w.AddLayer("coat", Solid(20, 30, 0xFF102080).Get(), RECT{10, 20, 30, 50}));
    ASSERT_TRUE(w.AddLayer("smile", Solid(4, 2, 0xFFFF0000).Get(), RECT{14, 24, 18, 26}, "eye"));
    ASSERT_TRUE(w.AddLayer("eyes", Solid(6, 2, 0xFF00FF00).Get(), RECT{12, 22, 18, 24}));
    w.SetCloth(0, "uniform", "body");
    w.SetCloth(0, "coat", "coat");
    w.SetFace(1, 0, {"smile"});
    w.SetFace(2, 0, {"smile", "eyes"});
    ref_ptr<QLibMemStream> file = Written(w);

    QLibStxFile stx;
    ASSERT_EQ(stx.Open(file.Get()), QLIB_S_OK);
    EXPECT_EQ(stx.GetRect().right, 40);
    EXPECT_EQ(stx.GetRect().bottom, 60);
    EXPECT_EQ(stx.GetLayerOption("smile"), "eye");
    EXPECT_EQ(stx.GetLayerOption("eyes"), "");

    // One face layer: drawn onto a copy of the cloth, at its place relative to the cloth.
    StxStandData one;
    ASSERT_EQ(stx.GetData("uniform", 1, &one, false), QLIB_S_OK);
    ASSERT_TRUE(one.base);
    EXPECT_EQ(one.baseRect.left, 10);
    EXPECT_EQ(one.base->GetRows()[4][4], 0xFFFF0000u);
    EXPECT_EQ(one.base->GetRows()[0][0], 0xFF404040u);
    EXPECT_EQ(one.option, "eye");

    StxStandData coat;
    ASSERT_EQ(stx.GetData("coat", 2, &coat, false), QLIB_S_OK);
    EXPECT_EQ(coat.base->GetRows()[0][0], 0xFF102080u);
    ASSERT_EQ(coat.layers.size(), 2u);
    EXPECT_EQ(coat.layers[1].rect.left, 12);
    EXPECT_EQ(coat.layers[1].picture->GetRows()[0][0], 0xFF00FF00u);

    // A cloth or face that was not written is not there.
    EXPECT_NE(stx.GetData("swimsuit", 1, &one, false), QLIB_S_OK);
    EXPECT_NE(stx.GetData("uniform", 7, &one, false), QLIB_S_OK);
}

TEST(StxWriter, ALayerWithoutAPictureFailsTheSave) {
    QLibStxWriter w;
    w.SetRect(RECT{0, 0, 4, 4});
    EXPECT_FALSE(w.AddLayer("body", nullptr, RECT{0, 0, 4, 4}));
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    EXPECT_NE(w.Save(out.Get()), QLIB_S_OK);
}

}  // namespace
