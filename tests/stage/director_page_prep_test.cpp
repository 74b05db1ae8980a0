// Page pictures prepared ahead on the director's worker: what the worker makes (the
// screen fit, the blur of zoom mode, the band picture) is the same bytes as what the
// plane change would make on its own, it is what the planes show, and it is taken only
// for the picture and screen size it was made for.
#include <cstring>
#include <string>

#include "director_fixture.h"
#include "image/bg_mng.h"
#include "sprite/sprite_bg.h"
#include "stage/plane_pictures.h"

using namespace directortest;

namespace {

constexpr int32_t kScreenW = 640, kScreenH = 480;

// A display whose logical size is the stage's screen.
class SizedDisplay : public FakeDisplay {
public:
    HRESULT GetLogicalSize(int32_t* w, int32_t* h, int32_t*) override {
        *w = kScreenW;
        *h = kScreenH;
        return QLIB_S_OK;
    }
};

// Whether two pictures have the same size and the same bytes in every row.
bool SameBytes(IQBg* a, IQBg* b) {
    if (!a || !b) return false;
    int32_t aw = 0, ah = 0, bw = 0, bh = 0;
    a->GetSize(&aw, &ah);
    b->GetSize(&bw, &bh);
    if (aw != bw || ah != bh) return false;
    for (int32_t y = 0; y < ah; ++y)
        if (std::memcmp(a->GetRows()[y], b->GetRows()[y], size_t(aw) * 4) != 0) return false;
    return true;
}

class PagePrepTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        bgMng.Reset(new QLibBgMng);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, bgMng.Get());
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, sized.Get());
        d = OpenDirector();
        // Half the screen's size in its shape: fitted with Lanczos. A pattern with
        // edges, so that a resample or blur that differs shows.
        small = MakePicture(kScreenW / 2, kScreenH / 2, [](int32_t x, int32_t y) {
            return 0xff000000u | uint32_t((x * 37) ^ (y * 11)) << 16 | uint32_t(x * y & 0xff) << 8 | uint32_t(y * 5);
        });
        bgMng->Register("pic/small.png", small.Get(), 5);
        player->table->CreateString("bg/1/filename")->Set("small.png");
        player->table->CreateString("cg/5/filename")->Set("small.png");
    }
    void TearDown() override {
        DirectorFixture::TearDown();
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
        bgMng->ClearCache();
    }
    ref_ptr<IQCDBNode> Page(int32_t bg, int32_t cg, int32_t zoom) {
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        page->CreateLong("plane/bg/no")->Set(bg);
        page->CreateLong("plane/cg/no")->Set(cg);
        page->CreateLong("plane/zoom/mode")->Set(zoom);
        return page;
    }
    IQBg* Shown(const char* layer) {
        auto* l = dynamic_cast<QLibScLayer*>(d->GetLayer(layer));
        auto* s = l ? dynamic_cast<QLibSpriteBg*>(l->GetCurrent()) : nullptr;
        IQBg* raw = nullptr;
        if (!s || s->GetBg(&raw, nullptr) != QLIB_S_OK) return nullptr;
        raw->Release();
        return raw;
    }

    ref_ptr<QLibBgMng> bgMng;
    ref_ptr<SizedDisplay> sized{new SizedDisplay};
    QLibScDirector* d = nullptr;
    ref_ptr<IQBg> small;
};

}  // namespace

TEST_F(PagePrepTest, PreparedPicturesAreTheBytesOfTheDirectOnes) {
    const ref_ptr<IQBg> fitted = FitPictureToScreen(small.Get(), kScreenW, kScreenH);
    ASSERT_NE(fitted.Get(), small.Get()) << "the picture is one that is fitted";
    const ref_ptr<IQBg> blurred = MakeFocusOutBg(fitted.Get());
    ASSERT_TRUE(blurred);

    struct Case {
        const char* what;
        int32_t bg, cg, zoom;
        bool blur;
    };
    for (const Case& c : {Case{"background", 1, 0, 0, false}, Case{"blurred background", 1, 0, 1, true},
                          Case{"event picture", 0, 5, 0, false}}) {
        bgMng->ClearCache();
        bgMng->Register("pic/small.png", small.Get(), 5);
        ref_ptr<IQCDBNode> page = Page(c.bg, c.cg, c.zoom);
        d->PreparePagePictures(page.Get(), nullptr);
        d->AwaitPagePictures();
        const ref_ptr<IQBg> prepared = d->ScreenFittedPicture(small.Get(), kScreenW, kScreenH);
        EXPECT_EQ(prepared.Get(), d->ScreenFittedPicture(small.Get(), kScreenW, kScreenH).Get())
            << c.what << ": the prepared picture is handed out, not a new one";
        EXPECT_TRUE(SameBytes(prepared.Get(), fitted.Get())) << c.what;
        if (c.blur) {
            const ref_ptr<IQBg> preparedBlur = d->FocusOutPicture(prepared.Get());
            EXPECT_EQ(preparedBlur.Get(), d->FocusOutPicture(prepared.Get()).Get()) << c.what;
            EXPECT_TRUE(SameBytes(preparedBlur.Get(), blurred.Get())) << c.what;
            // Zoom mode's band picture: made once for the screen size and kept.
            const ref_ptr<IQBg> bands = d->ZoomBandPicture(kScreenW, kScreenH);
            EXPECT_EQ(bands.Get(), d->ZoomBandPicture(kScreenW, kScreenH).Get()) << c.what;
            EXPECT_TRUE(SameBytes(bands.Get(), MakeZoomBandPicture(kScreenW, kScreenH).Get())) << c.what;
        }
        // Another size is not what was prepared: made anew.
        const ref_ptr<IQBg> other = d->ScreenFittedPicture(small.Get(), kScreenW * 2, kScreenH * 2);
        int32_t w = 0, h = 0;
        other->GetSize(&w, &h);
        EXPECT_EQ(w, kScreenW * 2) << c.what;
        d->DropPagePictures();
        EXPECT_NE(d->ScreenFittedPicture(small.Get(), kScreenW, kScreenH).Get(), prepared.Get())
            << c.what << ": dropped with the page";
    }
}

TEST_F(PagePrepTest, APlayedPageShowsThePreparedPicturesAsTheDirectPathMakesThem) {
    const ref_ptr<IQBg> fitted = FitPictureToScreen(small.Get(), kScreenW, kScreenH);
    const ref_ptr<IQBg> blurred = MakeFocusOutBg(fitted.Get());
    // Both ways of a scene fade (waiting for the window or not), after a page without
    // pictures, and with and without frames to step while the worker works.
    for (int32_t nonwait : {0, 1})
        for (bool frames : {true, false}) {
            const std::string what = "nonwait " + std::to_string(nonwait) + (frames ? " with frames" : " without");
            bgMng->ClearCache();
            bgMng->Register("pic/small.png", small.Get(), 5);
            if (!frames) UnregisterApp();
            player->prevPage = Page(0, 0, 0);
            player->page = Page(1, 0, 1);
            player->page->CreateLong("page_setting/scene_fade/nonwait")->Set(nonwait);
            EXPECT_EQ(d->PlayPage(), QLIB_SC_SEQ_CONTINUE) << what;
            EXPECT_TRUE(SameBytes(Shown("bg"), blurred.Get())) << what << ": the blurred background";
            player->prevPage = player->page;
            player->page = Page(0, 5, 0);
            player->page->CreateLong("page_setting/scene_fade/nonwait")->Set(nonwait);
            EXPECT_EQ(d->PlayPage(), QLIB_SC_SEQ_CONTINUE) << what;
            EXPECT_TRUE(SameBytes(Shown("cg"), fitted.Get())) << what << ": the fitted event picture";
            if (!frames) RegisterCurrentApp(app.Get());
        }
}
