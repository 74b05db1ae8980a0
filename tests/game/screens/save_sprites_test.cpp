// The save screen's decorations: the title's zoom, the thumbnail's enlarged view and its
// timing, the conceal overlay, the sort buttons and the folder name plate.
#include "game/screens/save_sprites.h"

#include <cmath>
#include <filesystem>
#include <thread>

#include "save_widget_fixture.h"

namespace {
using namespace savewidget;

using SaveSprites = SaveWidgetTest;

// A list's workers resize the thumbnails of its entries, several at once: a resize stays on
// its thread, starting no threads of its own (a team of helpers kept for every worker
// would hold a heap each).
TEST_F(SaveSprites, AThumbnailIsResizedOnTheCallingThreadAlone) {
    // Each entry of /proc/self/task is one thread of the whole process. When the directory can't
    // be opened the loop never runs and the count stays 0, which the check on before tells apart
    // from a real count.
    const auto threads = [] {
        std::error_code ec;
        int32_t count = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++count;
        return count;
    };
    ref_ptr<IQBg> saved = CreateBg(AvgSaveThumbSprite::kSavedWidth, AvgSaveThumbSprite::kSavedHeight, false, false);
    ASSERT_TRUE(saved);
    int32_t before = 0, after = 0;
    bool resized = false;
    std::thread worker([&] {
        // Both counts are taken on the worker itself, so it is included in each. Helper threads
        // still alive after the resize would make after the larger one.
        before = threads();
        resized = bool(AvgSaveThumbSprite::Resized(saved.Get(), 160, 120));
        after = threads();
    });
    // The worker writes plain variables, so they may be read only after the join.
    worker.join();
    ASSERT_GT(before, 0) << "/proc/self/task could not be read";
    EXPECT_TRUE(resized);
    EXPECT_EQ(after, before);
}

TEST_F(SaveSprites, TitleZoomsInEachTimeItIsAttached) {
    // The scale follows a quarter sine over the first 400: halfway it is 3 - 2 * sin(45°) = 3 -
    // 1.414 = 1.586, and at 400 it is 1.
    EXPECT_NEAR(AvgSaveTitleSprite::ScaleAt(200), 3.0 - 2.0 * std::sin(3.141592 / 4), 1e-4);
    EXPECT_NEAR(AvgSaveTitleSprite::ScaleAt(200), 1.586, 1e-3);
    // Alpha rises evenly in the same stretch, from 80 to 150: 80 + 70 * 200 / 400 = 115.
    EXPECT_EQ(AvgSaveTitleSprite::AlphaAt(200), 115);
    EXPECT_EQ(AvgSaveTitleSprite::ScaleAt(400), 1.0f);
    EXPECT_EQ(AvgSaveTitleSprite::AlphaAt(400), 150);
    EXPECT_EQ(AvgSaveTitleSprite::AlphaAt(1000), 255);
    // A negative time is held at the start values; the sine carried on would give slightly more
    // than 3.
    EXPECT_EQ(AvgSaveTitleSprite::ScaleAt(-1), 3.0f);
    EXPECT_EQ(AvgSaveTitleSprite::AlphaAt(-1), 80);

    ref_ptr<AvgSaveTitleSprite> title = MakeRef<AvgSaveTitleSprite>(true);
    EXPECT_EQ(bgMng->loads.back(), "parts/save2/title_load.png");
    root->AddChild(title.Get(), 0);
    Frame();
    EXPECT_EQ(title->GetPhase(), 0);
    EXPECT_LT(title->GetPictureSprite()->GetAlpha(), 255);
    // Runs past 1000, by which time AlphaAt has reached 255.
    Run(1100);
    EXPECT_EQ(title->GetPhase(), 1);
    EXPECT_EQ(title->GetPictureSprite()->GetAlpha(), 255);
    title->Close();
    Frame();
    // The same object is attached again after its Close, so phase 0 can only come from the zoom
    // being restarted.
    root->AddChild(title.Get(), 0);
    Frame();
    EXPECT_EQ(title->GetPhase(), 0);
}

TEST_F(SaveSprites, EnlargedViewOpensAfterRestingAndClosesAfterLeaving) {
    EXPECT_EQ(AvgSaveThumbSprite::FadeInAlpha(0), 0);
    // Both fades are quadratic: halfway in, 255 * (1 - 0.5 * 0.5) = 191.25 gives 191; halfway out,
    // 255 * 0.5 * 0.5 = 63.75 gives 63.
    EXPECT_EQ(AvgSaveThumbSprite::FadeInAlpha(150), 191);
    EXPECT_EQ(AvgSaveThumbSprite::FadeInAlpha(300), 255);
    EXPECT_EQ(AvgSaveThumbSprite::FadeOutAlpha(0), 255);
    EXPECT_EQ(AvgSaveThumbSprite::FadeOutAlpha(100), 63);
    EXPECT_EQ(AvgSaveThumbSprite::FadeOutAlpha(200), 0);

    InitRoot(1600, 1200);
    ref_ptr<AvgSaveThumbSprite> thumb = MakeRef<AvgSaveThumbSprite>(true);
    // The view takes 95% of the 1600 x 1200 root on each axis.
    EXPECT_EQ(thumb->GetZoomSize().cx, 1520);
    EXPECT_EQ(thumb->GetZoomSize().cy, 1140);
    thumb->SetPosition(100, 100, 0);
    thumb->SetThumbSize(80, 60);
    ref_ptr<IQBg> source = CreateBg(800, 600, false, false);
    thumb->SetThumbnail(source.Get(), 0);
    int32_t w = 0, h = 0;
    // The set thumbnail size counts, not the 800 x 600 of the source.
    thumb->GetSize(&w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    root->AddChild(thumb.Get(), 0);

    // Inside the thumbnail, which covers 100 to 180 across and 100 to 160 down.
    Point(120, 120);
    // The two runs bracket the resting time: still hidden after 700, fading in within the next 48.
    Run(700);
    EXPECT_EQ(thumb->GetZoomPhase(), AvgSaveThumbSprite::Hidden);
    Run(48);
    EXPECT_EQ(thumb->GetZoomPhase(), AvgSaveThumbSprite::FadingIn);
    Frame();
    int32_t x = 0, y = 0;
    thumb->GetZoomPicture()->GetPosition(&x, &y);
    // Centred in the root: (1600 - 1520) / 2 = 40 and (1200 - 1140) / 2 = 30.
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(thumb->GetZoomPicture()->GetParent(), root.Get());
    int32_t bw = 0, bh = 0;
    // The bands fill the margin round the picture. Band 0 spans the full width, while band 2 is
    // only as tall as the picture, so the corners aren't covered twice.
    thumb->GetBand(0)->GetSize(&bw, &bh);
    EXPECT_EQ(bw, 1600);
    EXPECT_EQ(bh, 30);
    thumb->GetBand(2)->GetSize(&bw, &bh);
    EXPECT_EQ(bw, 40);
    EXPECT_EQ(bh, 1140);
    Run(320);
    EXPECT_EQ(thumb->GetZoomPhase(), AvgSaveThumbSprite::Shown);
    EXPECT_EQ(thumb->GetZoomPicture()->GetAlpha(), 255);

    // Outside both the thumbnail and the enlarged picture, whose corner is at (40, 30). The view
    // outlasts the leaving by at least 190 before its fade of 200 begins.
    Point(5, 5);
    Run(190);
    EXPECT_EQ(thumb->GetZoomPhase(), AvgSaveThumbSprite::Shown);
    Run(48);
    EXPECT_EQ(thumb->GetZoomPhase(), AvgSaveThumbSprite::FadingOut);
    Run(240);
    EXPECT_EQ(thumb->GetZoomPhase(), AvgSaveThumbSprite::Hidden);
    EXPECT_FALSE(thumb->GetZoomPicture()->IsVisible());

    // Released, the view leaves the root job.
    ref_ptr<QLibSpriteBg> view(thumb->GetZoomPicture());
    // These references keep the sprites alive after the thumbnail is gone, so that their parents
    // can still be asked for.
    ref_ptr<QLibSpriteBox> band(thumb->GetBand(1));
    thumb->Close();
    thumb.Reset();
    Frames(2);
    EXPECT_EQ(view->GetParent(), nullptr);
    EXPECT_EQ(band->GetParent(), nullptr);
}

TEST_F(SaveSprites, ListThumbnailHidesAConcealedCgButTheViewDoesNot) {
    // The 7 in the key is the CG number given to SetThumbnail below.
    player->GetTableCDB()->CreateString("cg/7/conceal")->Set("parts/save2/conceal.png");
    AddPicture("pic/parts/save2/conceal.png",
               PartsPicture(800, 600).Colour([](int32_t, int32_t) { return 0xFF0000FFu; }).Build());
    // Green source against blue conceal picture, so one pixel tells which is shown; the mask below
    // drops its alpha.
    ref_ptr<IQBg> source = PartsPicture(800, 600).Colour([](int32_t, int32_t) { return 0xFF00FF00u; }).Build();
    ref_ptr<AvgSaveThumbSprite> thumb = MakeRef<AvgSaveThumbSprite>(true);
    thumb->SetThumbSize(40, 30);
    thumb->SetThumbnail(source.Get(), 7);
    IQBg* shown = nullptr;
    ASSERT_EQ(thumb->GetBg(&shown, nullptr), QLIB_S_OK);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetRows()[10][10] & 0xFFFFFF, 0x0000FFu);
    // GetBg hands out a reference that the caller must release.
    shown->Release();
    EXPECT_EQ(thumb->GetSource(), source.Get());
    // Without a conceal entry (or another CG) the picture shows as it is.
    thumb->SetThumbnail(source.Get(), 8);
    ASSERT_EQ(thumb->GetBg(&shown, nullptr), QLIB_S_OK);
    EXPECT_EQ(shown->GetRows()[10][10] & 0xFFFFFF, 0x00FF00u);
    shown->Release();
}

TEST_F(SaveSprites, SortButtonCodesAndPushes) {
    ref_ptr<AvgSaveSortButton> button = MakeRef<AvgSaveSortButton>("update", "update_r", false);
    // The codes go in pairs, even for the normal order and odd for the reverse: default from 0,
    // update from 2, name from 4.
    EXPECT_EQ(button->GetSortCode(), 3);
    button->SetNormalOrder(true);
    EXPECT_EQ(button->GetSortCode(), 2);
    EXPECT_EQ(MakeRef<AvgSaveSortButton>("default", "default_r", true)->GetSortCode(), 0);
    EXPECT_EQ(MakeRef<AvgSaveSortButton>("name", "name_r", false)->GetSortCode(), 5);
    // The name must match whole: "names" isn't taken for "name" and falls back to 0.
    EXPECT_EQ(MakeRef<AvgSaveSortButton>("names", "x", true)->GetSortCode(), 0);
    // A release with the first argument true doesn't count as a push. Once set, the push stays
    // until ClearPushed.
    button->OnRelease(true, true);
    EXPECT_FALSE(button->IsPushed());
    button->OnRelease(false, true);
    EXPECT_TRUE(button->IsPushed());
    button->ClearPushed();
    EXPECT_FALSE(button->IsPushed());
}

TEST_F(SaveSprites, NamePlates) {
    ref_ptr<FoldenameWin> autoPlate = MakeRef<FoldenameWin>(store, -11);
    EXPECT_EQ(autoPlate->GetName(), "オートセーブ");
    EXPECT_EQ(bgMng->loads.back(), "parts/save2/foldername_sys.png");
    EXPECT_EQ(MakeRef<FoldenameWin>(store, -10)->GetName(), "クイックセーブ");
    // A folder without a name file gets the folder list's default, also on disk.
    std::filesystem::create_directories(Folder("SAVEDATA04"));
    // Folder numbers count from 0, so 3 is SAVEDATA04.
    ref_ptr<FoldenameWin> plate = MakeRef<FoldenameWin>(store, 3);
    EXPECT_EQ(plate->GetName(), "フォルダ04");
    EXPECT_TRUE(savetest::Exists(Folder("SAVEDATA04") + "/inf.dat"));
    // This second plate finds the inf.dat written by the first and must read the same name back.
    EXPECT_EQ(MakeRef<FoldenameWin>(store, 3)->GetName(), "フォルダ04");
    int32_t x = 0, y = 0;
    plate->GetText()->GetPosition(&x, &y);
    // The top left corner of the "%text" layer in the fixture's foldername.png.
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);
}

}  // namespace
