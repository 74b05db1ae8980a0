/*
 * Checks how the director compares and applies the picture planes of a page (background, event
 * picture, stands, overlay and zoom bands) and which fade it starts between pages. The fixture
 * puts small solid-colour pictures in a background manager and pairs the director with a scene
 * fader that only records. A test builds pages as node trees, hands a page and its predecessor to
 * the director, then reads back the layers, the stand manager, the fader's log and the player's
 * error list. A recorded fade runs down through the fixture's onFrame hook, so a test that
 * replaces this hook must not wait for a fade.
 */
#include <string>
#include <typeinfo>
#include <vector>

#include "common/temp_folder.h"
#include "core/diagnostics.h"
#include "core/string_util.h"
#include "director_fixture.h"
#include "image/bg_mng.h"
#include "image/stx_fixture.h"
#include "sprite/box_sprite.h"
#include "sprite/sprite_bg.h"
#include "sprite/stx_sprite.h"
#include "stage/block_fade.h"
#include "stage/cross_fade.h"
#include "stage/panel_fade.h"
#include "stage/plane_pictures.h"
#include "stage/raster_fade.h"
#include "stage/rotate_fade.h"
#include "stage/shading_off_fade.h"
#include "stage/stand_mng.h"
#include "stage/wipe.h"
#include "storage/stream_mng.h"

using namespace directortest;

namespace {

// A scene fader that records Prepare and Start and fades for a few frames.
class RecordingFader : public QLibUnknown<IQSceneFader> {
public:
    // Prepare and Start write to the same log, so a test can read their order from it.
    void Prepare() override { log.push_back("prepare"); }
    // The time is logged but does not set the length of the fade: that is fadeFrames, counted in
    // frames. A cross fade of 1000 ms is logged as "cross 1000" and still lasts three frames by
    // default.
    void Start(IQFaderPlugin* plugin, uint32_t ms) override {
        ref_ptr<IQFaderPlugin> hold(plugin);
        last = hold;
        log.push_back(Kind(plugin) + " " + std::to_string(ms));
        // Nothing in this class counts remaining down. The fixture's onFrame takes one off per
        // frame, and without it IsFading would stay true until Stop.
        remaining = fadeFrames;
    }
    void Stop() override { remaining = 0; }
    bool IsPrepared() override { return false; }
    bool IsFading() override { return remaining > 0; }
    void SetDisplay(IQDisplay*) override {}
    // Names the plugin by its dynamic type. A null pointer fails each cast as well, so it gives
    // "?" like an unknown plugin.
    static std::string Kind(IQFaderPlugin* p) {
        if (dynamic_cast<SfCrossFade*>(p)) return "cross";
        if (dynamic_cast<SfShadingOffFade*>(p)) return "shadeoff";
        if (dynamic_cast<SfRotateFade*>(p)) return "rotate";
        if (dynamic_cast<SfZoomFade*>(p)) return "zoom";
        if (dynamic_cast<SfPanelFade*>(p)) return "panel";
        if (dynamic_cast<SfBlockFade*>(p)) return "block";
        if (dynamic_cast<SfWipe*>(p)) return "wipe";
        if (dynamic_cast<SfRasterFade*>(p)) return "raster";
        return "?";
    }
    std::vector<std::string> log;
    ref_ptr<IQFaderPlugin> last;
    int remaining = 0;
    int fadeFrames = 3;
};

class FaderDisplay : public FakeDisplay {
public:
    IQSceneFader* GetSceneFader() override { return fader; }
    // A plain pointer without a reference; the fixture's own fader member keeps the object alive.
    IQSceneFader* fader = nullptr;
};

// A director whose stand sprites are plain sprites; names in `missing` have no file.
class TestDirector : public QLibScDirector {
public:
    QLibSprite* CreateStandSprite(const char* name, const char* cloth, int32_t face, int32_t zoom, uint32_t) override {
        // The request is noted before the check for a missing file, so stands also lists requests
        // that end in null. The format is name/cloth/face/zoom, for example "A/uniform/0/1" for
        // stand A in zoom mode.
        stands.push_back(QLibFormatString("%s/%s/%d/%d", name, cloth, face, zoom));
        if (missing.count(name)) return nullptr;
        auto* s = new QLibSprite;
        s->SetSize(10, 20);
        return s;
    }
    using QLibScDirector::CreateSceneFadePlugin;
    std::vector<std::string> stands;
    std::set<std::string> missing;
};

class DirectorPlanesTest : public DirectorFixture {
protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        // The background manager and the display are installed before OpenDirector, so the
        // director already finds the test's objects while it opens.
        bgMng.Reset(new QLibBgMng);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, bgMng.Get());
        display->fader = fader.Get();
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, display.Get());
        // Several tests load missing pictures on purpose; the error channel stays off for them and
        // TearDown turns it on again. The tests read the reports from player->errors instead.
        QLibErrorChannel().SetEnabled(false);
        onFrame = [this](int) {
            if (fader->remaining > 0) --fader->remaining;
        };
        d = OpenDirector(new TestDirector);
        window.Reset(new FakeTextWindow);
        d->SetTextWindow(window.Get());
        // The order matters: tests compare sprites with pictures[0], which has to stay bg1.png.
        Picture("bg1.png", 64, 48, 0x00ff0000);
        Picture("bg2.png", 64, 48, 0x0000ff00);
        Picture("ev/cg5.png", 64, 48, 0x000000ff);
        Picture("ev/cg5_b.png", 64, 48, 0x00ffff00);
        Picture("ov/rain.png", 8, 8, 0x00ffffff);
        Row("bg/1/filename", "bg1.png");
        Row("bg/2/filename", "bg2.png");
        Row("cg/5/filename", "ev/cg5.png");
        // Two rows that must fail in different ways: number 6 names a picture that was not
        // registered, number 7 a path that leaves the picture folder.
        Row("cg/6/filename", "ev/missing.png");
        Row("cg/7/filename", "../outside.png");
    }
    void TearDown() override {
        // The window reference goes first, then the base fixture is torn down, and only then are
        // the singletons reset, so they stay in place during the base teardown. The bgMng member
        // still holds the manager, which allows the cache to be cleared last.
        window.Release();
        DirectorFixture::TearDown();
        QLibErrorChannel().SetEnabled(true);
        QLibIfSingleton<IQDisplay>::Set(IID_IQDisplay, nullptr);
        QLibIfSingleton<IQBgMng>::Set(IID_IQBgMng, nullptr);
        bgMng->ClearCache();
    }
    void Picture(const std::string& file, int32_t w, int32_t h, uint32_t colour) {
        ref_ptr<IQBg> bg = Solid(w, h, colour);
        // Registered under the path the director asks for, "pic/" plus the file name of the table
        // row, so the lookup succeeds without a file on disk.
        bgMng->Register(("pic/" + file).c_str(), bg.Get(), 5);
        pictures.push_back(bg);
    }
    void Row(const char* path, const char* text) { player->table->CreateString(path)->Set(text); }
    // A page with background or event picture and stands "name" per slot.
    ref_ptr<IQCDBNode> Page(int32_t bg, int32_t cg, const std::vector<std::pair<int32_t, const char*>>& stands = {},
                            int32_t zoom = 0) {
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        page->CreateLong("plane/bg/no")->Set(bg);
        page->CreateLong("plane/cg/no")->Set(cg);
        page->CreateLong("plane/zoom/mode")->Set(zoom);
        for (auto& [slot, name] : stands) {
            // The page is new, so GetNode has to create the path to the slot. The face is left
            // unset, which the director reads as 0: slot 0 with "A" is later requested as
            // "A/uniform/0/0".
            IQCDBNode* n = page->GetNode(QLibFormatString("plane/stand/%d", slot).c_str());
            n->CreateString("name")->Set(name);
            n->CreateString("cloth")->Set("uniform");
        }
        return page;
    }
    QLibScLayer* Layer(const char* name) { return dynamic_cast<QLibScLayer*>(d->GetLayer(name)); }
    // The picture the named layer's current sprite shows, or null.
    IQBg* Shown(const char* name) {
        // The named layer must exist, as the result of Layer is used unchecked. A layer without a
        // current sprite, or with one of another type, gives null.
        auto* s = dynamic_cast<QLibSpriteBg*>(Layer(name)->GetCurrent());
        if (!s) return nullptr;
        IQBg* raw = nullptr;
        if (s->GetBg(&raw, nullptr) != QLIB_S_OK) return nullptr;
        // GetBg hands out a reference, which is given back at once. The returned pointer is
        // borrowed and serves for comparing or reading while the sprite still holds the picture.
        raw->Release();
        return raw;
    }
    uint32_t ShownColour(const char* name) {
        IQBg* bg = Shown(name);
        // Samples the centre of a 64x48 picture without its alpha. The value for "no picture" has
        // bits above the low 24, so it can never equal a masked colour.
        return bg ? Px(bg, 32, 24) & 0xffffff : 0xdeadbeef;
    }
    // CreateString adds the value when it is absent, so this read can change the page. Where a
    // test must prove that a page was not written, it uses GetData instead.
    std::string Overlap(IQCDBNode* page) { return page->CreateString("plane/overlap/name")->Get(); }

    ref_ptr<QLibBgMng> bgMng;
    ref_ptr<RecordingFader> fader{new RecordingFader};
    ref_ptr<FaderDisplay> display{new FaderDisplay};
    TestDirector* d = nullptr;
    ref_ptr<FakeTextWindow> window;
    std::vector<ref_ptr<IQBg>> pictures;
};

}  // namespace

TEST_F(DirectorPlanesTest, EventPicturesLoadWithPostfixAndMarkOnlyWhatWasShown) {
    IQCDBNode* global = player->global.Get();
    // The postfix goes in front of the extension: "ev/cg5.png" with "_b" becomes "ev/cg5_b.png",
    // the yellow picture.
    EXPECT_EQ(Px(d->LoadCgPicture(5, false, "_b").Get(), 0, 0) & 0xffffff, 0xffff00u);
    EXPECT_EQ(GetCDBLong(global, "cg/5"), nullptr) << "no mark without markSeen";
    EXPECT_TRUE(d->LoadCgPicture(5, true, nullptr));
    ASSERT_NE(GetCDBLong(global, "cg/5"), nullptr);
    EXPECT_EQ(GetCDBLong(global, "cg/5")->Get(), 1);

    EXPECT_FALSE(d->LoadCgPicture(6, true, nullptr));
    EXPECT_FALSE(d->LoadCgPicture(6, true, nullptr));
    EXPECT_EQ(GetCDBLong(global, "cg/6"), nullptr) << "a picture that did not load is not seen";
    EXPECT_FALSE(d->LoadCgPicture(9, true, nullptr));
    EXPECT_EQ(GetCDBLong(global, "cg/9"), nullptr);
    EXPECT_FALSE(d->LoadCgPicture(9, false, nullptr));
    EXPECT_FALSE(d->LoadCgPicture(7, true, nullptr)) << "names leaving the picture folder are refused";
    // Five loads failed: number 6 twice, number 9 twice and number 7 once. With one report per
    // name that makes three, in the order of the first failures.
    ASSERT_EQ(player->errors.size(), 3u) << "each name is reported once";
    EXPECT_NE(player->errors[0].find("pic/ev/missing.png"), std::string::npos);
    EXPECT_NE(player->errors[1].find("cg/9"), std::string::npos);
    EXPECT_NE(player->errors[2].find("../outside.png"), std::string::npos);

    ref_ptr<QLibSprite> sprite(d->CreateCgSprite(6, false, nullptr));
    ASSERT_TRUE(sprite) << "a sprite without picture all the same";
    IQBg* raw = nullptr;
    EXPECT_NE(dynamic_cast<QLibSpriteBg*>(sprite.Get())->GetBg(&raw, nullptr), QLIB_S_OK);
}

TEST_F(DirectorPlanesTest, BlurredBackgroundsAreCachedPerNumberAndBlur) {
    // The second argument is the blur. With 0 the sprite shows the registered picture itself; 1
    // and 2 each give a picture of their own.
    ref_ptr<QLibSprite> plain(d->CreateBgSprite(1, 0));
    ref_ptr<QLibSprite> a(d->CreateBgSprite(1, 1));
    ref_ptr<QLibSprite> b(d->CreateBgSprite(1, 1));
    ref_ptr<QLibSprite> c(d->CreateBgSprite(1, 2));
    auto shown = [](QLibSprite* s) {
        IQBg* raw = nullptr;
        dynamic_cast<QLibSpriteBg*>(s)->GetBg(&raw, nullptr);
        if (raw) raw->Release();
        return raw;
    };
    EXPECT_EQ(shown(plain.Get()), pictures[0].Get());
    EXPECT_NE(shown(a.Get()), pictures[0].Get());
    EXPECT_EQ(shown(a.Get()), shown(b.Get())) << "the second request reuses the cached picture";
    EXPECT_NE(shown(a.Get()), shown(c.Get()));
    IQBg* cached = nullptr;
    // The cache key is built from the background number and the blur. Both are 1 here, so this
    // lookup does not tell which of the two comes first.
    ASSERT_EQ(bgMng->Lookup("boke_bg:1:1", &cached), QLIB_S_OK);
    cached->Release();
}

TEST_F(DirectorPlanesTest, StandSpritesWithoutFile) {
    QLibScDirector* base = d;
    // The qualified call goes past the override in TestDirector and runs the director's own stand
    // loading.
    ref_ptr<QLibSprite> none(base->QLibScDirector::CreateStandSprite("Nobody", "default", 0, 0, 0));
    EXPECT_TRUE(none) << "no table row: a stand sprite without file";
    Row("stand/Aki/stx", "st/aki.stx");
    // The table row exists but its file does not, so the result is null, unlike the case without a
    // row. Two calls in zoom mode still leave a single report.
    EXPECT_EQ(base->QLibScDirector::CreateStandSprite("Aki", "default", 0, 1, 0), nullptr);
    EXPECT_EQ(base->QLibScDirector::CreateStandSprite("Aki", "default", 0, 1, 0), nullptr);
    ASSERT_EQ(player->errors.size(), 1u);
    EXPECT_NE(player->errors[0].find("pic/st/aki.stx"), std::string::npos) << "the normal path is named";
}

// A stand file on disk: the close-up file is tried first in zoom mode and its absence
// falls back to the normal one without a report; the face map picks the face.
TEST_F(DirectorPlanesTest, StandSpritesFromAStandFile) {
    qlibtest::TempFolder folder;
    ASSERT_FALSE(folder.Root().empty());
    std::filesystem::create_directories(folder.Path("pic/st"));
    const std::vector<uint8_t> bytes = pftest::BytesOf(stxtest::BuildStx().Get());
    FILE* f = std::fopen(folder.Path("pic/st/aki.stx").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    IQStreamMng* streams = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
    ASSERT_NE(streams, nullptr);
    // With "pic" mounted on the temporary folder, the director's path "pic/st/aki.stx" leads to
    // the file written above.
    streams->SetMount("pic", folder.Path("pic").c_str());
    Row("stand/Aki/stx", "st/aki.stx");
    Row("stand/Aki/default_cloth", "casual");
    // Face 7 of the page stands for face 0 of the file when the cloth is "casual". Face 8 has no
    // entry, which the second half of the test relies on.
    player->table->CreateLong("stand/Aki/face_map/casual/7")->Set(0);

    QLibScDirector* base = d;
    ref_ptr<QLibSprite> sprite(base->QLibScDirector::CreateStandSprite("Aki", "default", 7, 1, 0));
    auto* stand = dynamic_cast<QLibStxSprite*>(sprite.Get());
    ASSERT_NE(stand, nullptr);
    EXPECT_NE(stand->GetBody(), nullptr) << "cloth \"default\" is the row's default cloth";
    EXPECT_TRUE(player->errors.empty()) << "a missing close-up file is no error";

    ref_ptr<QLibSprite> noFace(base->QLibScDirector::CreateStandSprite("Aki", "casual", 8, 0, 0));
    stand = dynamic_cast<QLibStxSprite*>(noFace.Get());
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->GetBody(), nullptr) << "a face missing from the map: no picture";
    // The stream manager is a singleton shared with other tests, so the mount must not go on
    // pointing into the temporary folder.
    streams->SetMount("pic", "");
}

TEST_F(DirectorPlanesTest, APreviousPageWithoutPlanesIsStillAPreviousPage) {
    // Pages with no "plane" node at all: the previous one shows no picture, so an
    // empty page after it changes nothing, unlike a first page.
    ref_ptr<IQCDBNode> previous = CreateCDBNode(), page = CreateCDBNode();
    EXPECT_EQ(d->ComparePlanes(page.Get(), previous.Get()), 0u);
    EXPECT_EQ(previous->FindNode("plane"), nullptr) << "the previous page is only read";
    // The mask keeps this check to the two lowest plane bits; a first page may set others as well.
    EXPECT_EQ(d->ComparePlanes(page.Get(), nullptr) & 0x03, 0x03u);
    // Against that previous page a background counts as new, an empty event picture does not.
    auto bg = Page(3, 0);
    // Background 3 has no table row. That does not matter here, because the comparison works on
    // the numbers in the pages and loads no picture.
    EXPECT_EQ(d->ComparePlanes(bg.Get(), previous.Get()) & 0x03, uint32_t(kPlaneChangeBg));
}

TEST_F(DirectorPlanesTest, ComparisonOfPages) {
    auto first = Page(1, 0, {{0, "A"}});
    EXPECT_EQ(d->ComparePlanes(first.Get(), nullptr) & 0x07, 0x07u) << "a first page changes every plane";
    d->ApplyPlanes(first.Get(), nullptr, 0);
    auto same = Page(1, 0, {{0, "A"}});
    EXPECT_EQ(d->ComparePlanes(same.Get(), first.Get()), 0u);

    same->CreateLong("page_setting/window/hide")->Set(1);
    EXPECT_EQ(d->ComparePlanes(same.Get(), first.Get()), uint32_t(kPlaneChangeWindow));
    player->local->CreateLong("system/history/active")->Set(1);
    EXPECT_EQ(d->ComparePlanes(same.Get(), first.Get()), 0u) << "the backlog never counts the window";
    player->local->CreateLong("system/history/active")->Set(0);

    // While an event picture shows, background and stands are not compared.
    auto cg = Page(2, 5, {{0, "B"}}, 1);
    auto cg2 = Page(1, 5, {{0, "C"}}, 0);
    // Both pages show event picture 5, so the result is 0 although background, stand and even zoom
    // mode differ.
    EXPECT_EQ(d->ComparePlanes(cg2.Get(), cg.Get()), 0u);
    auto bgAgain = Page(2, 0);
    // Both pages name background 2, yet it counts as changed: it was not visible behind the event
    // picture and has to be built again.
    EXPECT_TRUE(d->ComparePlanes(bgAgain.Get(), cg.Get()) & kPlaneChangeBg) << "leaving an event picture";
}

TEST_F(DirectorPlanesTest, ApplyingBackgroundEventPictureAndStands) {
    auto first = Page(1, 0, {{0, "A"}, {3, "B"}});
    EXPECT_EQ(d->ApplyPlanes(first.Get(), nullptr, 0) & 0x07,
              uint32_t(kPlaneChangeCg | kPlaneChangeBg | kPlaneChangeStand));
    EXPECT_EQ(ShownColour("bg"), 0xff0000u);
    EXPECT_EQ(Layer("cg")->GetCurrent(), nullptr);
    EXPECT_EQ(d->stands, (std::vector<std::string>{"A/uniform/0/0", "B/uniform/0/0"}));
    QLibStandMng* stands = d->GetStandMng();
    EXPECT_NE(d->GetLayer("st3"), nullptr);

    // An event picture empties the background and queues every stand to leave.
    auto cg = Page(1, 5, {{0, "A"}});
    // The page still names background 1 and stand A, but the event picture hides them. The
    // returned mask has just the event picture's bit, although the background layer is emptied and
    // the stands are sent away.
    EXPECT_EQ(d->ApplyPlanes(cg.Get(), first.Get(), 0) & 0x07, uint32_t(kPlaneChangeCg));
    EXPECT_EQ(ShownColour("cg"), 0x0000ffu);
    EXPECT_EQ(Layer("bg")->GetCurrent(), nullptr);
    EXPECT_EQ(stands->GetLeaving(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(stands->GetLayer(0)->IsVisible());

    // Back to the background with the same stand: rebuilt, and the stands change with
    // the scene.
    d->stands.clear();
    auto back = Page(1, 0, {{0, "A"}});
    // Resets the stand mode, so that kScene below can only come from the following ApplyPlanes.
    stands->ResetMode();
    d->ApplyPlanes(back.Get(), cg.Get(), 0);
    EXPECT_EQ(d->stands, (std::vector<std::string>{"A/uniform/0/0"}));
    EXPECT_EQ(stands->GetMode(), QLibStandMng::kScene);
    EXPECT_EQ(Layer("cg")->GetCurrent(), nullptr);
}

// An empty or broken default zoom in the table must not black the background out.
TEST_F(DirectorPlanesTest, BrokenDefaultZoomLeavesThePictureVisible) {
    Row("bg/1/defzoom", "");
    Row("bg/2/defzoom", "0.5");
    auto page = Page(1, 0);
    d->ApplyPlanes(page.Get(), nullptr, 0);
    EXPECT_EQ(ShownColour("bg"), 0xff0000u);
    auto half = Page(2, 0);
    d->ApplyPlanes(half.Get(), page.Get(), 0);
    EXPECT_EQ(ShownColour("bg"), 0x00ff00u);
    // At 0.5 the 64x48 picture shrinks to 32x24 around the centre. The point (32, 24) still shows
    // green, while (2, 2) lies outside and is black.
    EXPECT_EQ(Px(Shown("bg"), 2, 2) & 0xffffff, 0u) << "a real zoom of 0.5 shrinks the picture";
}

TEST_F(DirectorPlanesTest, ZoomModeShowsSlotZeroOnly) {
    auto first = Page(1, 0, {{0, "A"}, {3, "B"}});
    d->ApplyPlanes(first.Get(), nullptr, 0);
    d->stands.clear();
    auto zoom = Page(1, 0, {{0, "A"}, {3, "B"}}, 1);
    d->ApplyPlanes(zoom.Get(), first.Get(), 0);
    // The list was cleared before, so it holds the requests of the zoom page alone: slot 0 with
    // zoom 1. Slot 3 is not requested, and its stand B leaves.
    EXPECT_EQ(d->stands, (std::vector<std::string>{"A/uniform/0/1"}));
    EXPECT_EQ(d->GetStandMng()->GetLeaving(), (std::vector<std::string>{"B"}));
    EXPECT_NE(Shown("bg"), pictures[0].Get()) << "the blurred background";
}

// A stand whose file does not open is never handed to the stand manager: a new one
// does not appear, a known one keeps its picture.
TEST_F(DirectorPlanesTest, StandWithoutFileKeepsWhatWasShown) {
    auto first = Page(1, 0, {{0, "A"}});
    d->ApplyPlanes(first.Get(), nullptr, 0);
    QLibSprite* shown = static_cast<QLibScLayer*>(d->GetLayer("st0"))->GetCurrent();
    ASSERT_NE(shown, nullptr);
    d->missing = {"A", "Ghost"};
    auto next = Page(1, 0, {{0, "A"}, {1, "Ghost"}});
    // The new face makes stand A differ from the first page, so a sprite is requested and fails.
    // Without it the old sprite could stay simply because nothing had changed.
    next->GetNode("plane/stand/0")->CreateLong("face")->Set(3);
    d->ApplyPlanes(next.Get(), first.Get(), 0);
    EXPECT_EQ(static_cast<QLibScLayer*>(d->GetLayer("st0"))->GetCurrent(), shown);
    EXPECT_EQ(d->GetStandMng()->FindRecord("Ghost"), nullptr);
    EXPECT_TRUE(d->GetStandMng()->GetLeaving().empty());
}

TEST_F(DirectorPlanesTest, OverlayPlacedFromItsText) {
    auto page = Page(1, 0);
    // The text holds file name, x, y and alpha; the blank before -20 must not disturb the parsing.
    page->CreateString("plane/overlap/name")->Set("ov/rain.png,10, -20,128");
    EXPECT_TRUE(d->ApplyPlanes(page.Get(), nullptr, 0) & kPlaneChangeOverlap);
    QLibSprite* ov = Layer("ov")->GetCurrent();
    ASSERT_NE(ov, nullptr);
    int32_t x = 0, y = 0;
    ov->GetPosition(&x, &y);
    // The offsets count from the centre (32, 24) to the centre of the 8x8 overlay, hence the 4
    // taken off: x is 38 and y is 0.
    EXPECT_EQ(x, 32 + 10 - 4);
    EXPECT_EQ(y, 24 - 20 - 4);
    EXPECT_EQ(ov->GetAlpha(), 128);

    auto missing = Page(1, 0);
    missing->CreateString("plane/overlap/name")->Set("ov/none.png");
    d->ApplyPlanes(missing.Get(), page.Get(), 0);
    // Applying the page again over itself must not add a second report.
    d->ApplyPlanes(missing.Get(), missing.Get(), 0);
    EXPECT_NE(Layer("ov")->GetCurrent(), nullptr);
    EXPECT_EQ(Shown("ov"), nullptr) << "a missing overlay shows nothing";
    EXPECT_EQ(player->errors.size(), 1u);

    auto escape = Page(1, 0);
    escape->CreateString("plane/overlap/name")->Set("../../etc/x.png,1,2");
    d->ApplyPlanes(escape.Get(), missing.Get(), 0);
    EXPECT_EQ(Shown("ov"), nullptr);
    ASSERT_EQ(player->errors.size(), 2u);

    auto none = Page(1, 0);
    d->ApplyPlanes(none.Get(), escape.Get(), 0);
    // A page without an overlay empties the layer, whereas a missing file leaves a sprite without
    // a picture in it.
    EXPECT_EQ(Layer("ov")->GetCurrent(), nullptr);
}

// The band overlay of zoom mode stays from page to page, and the previous page (which
// the player may keep as a saved page) is not written.
TEST_F(DirectorPlanesTest, ZoomBandsStayOnConsecutiveZoomPages) {
    auto first = Page(1, 0, {}, 1);
    d->ApplyPlanes(first.Get(), nullptr, 0);
    EXPECT_EQ(Overlap(first.Get()), "#obi");
    QLibSprite* bands = Layer("ov")->GetCurrent();
    ASSERT_NE(bands, nullptr) << "a first zoom page shows its bands at once";
    ASSERT_NE(Shown("ov"), nullptr);
    EXPECT_EQ(Px(Shown("ov"), 1, 0), 0xff000000u);

    auto second = Page(1, 0, {}, 1);
    // Compared before it is applied: the second page has no overlay text yet, while the first was
    // given "#obi" by ApplyPlanes.
    EXPECT_TRUE(d->ComparePlanes(second.Get(), first.Get()) & kPlaneChangeOverlap)
        << "every zoom page after the first counts as changed";
    d->ApplyPlanes(second.Get(), first.Get(), 0);
    // The same sprite pointer shows that the bands were kept and not rebuilt, even though the
    // comparison reports a change.
    EXPECT_EQ(Layer("ov")->GetCurrent(), bands) << "the bands do not vanish";

    auto saved = Page(1, 0, {}, 1);  // a page restored from a save, never applied
    auto third = Page(1, 0, {}, 1);
    d->ApplyPlanes(third.Get(), saved.Get(), 0);
    EXPECT_EQ(saved->GetData("plane/overlap/name"), nullptr) << "the previous page is left as it was";
    EXPECT_EQ(saved->FindNode("plane/bg/plane_info"), nullptr);
    EXPECT_EQ(Layer("ov")->GetCurrent(), bands);
}

TEST_F(DirectorPlanesTest, ZoomTransitionMovesTheBands) {
    auto normal = Page(1, 0);
    auto zoom = Page(1, 0, {}, 1);
    const int before = frames;
    d->ZoomTransition(zoom.Get(), nullptr);
    d->ZoomTransition(zoom.Get(), zoom.Get());
    EXPECT_EQ(frames, before) << "no previous page, or the same mode: nothing";

    // Sets the counter directly, as if a fade had been started earlier. The transition must let
    // these four frames run out before its own movement, hence more than four frames below.
    fader->remaining = 4;  // a scene fade is running
    window->SetVisible(true);
    d->ZoomTransition(zoom.Get(), normal.Get());
    EXPECT_GT(frames, before + 4);
    ASSERT_NE(Shown("ov"), nullptr) << "the band picture takes the bands' place";
    EXPECT_EQ(Px(Shown("ov"), 1, 47), 0xff000000u);
    EXPECT_TRUE(Shown("ov")->HasAlpha());
    EXPECT_EQ(window->GetParent(), d->GetStageSprite());
    EXPECT_EQ(window->GetPriority(), 100);
    EXPECT_NE(std::find(fader->log.begin(), fader->log.end(), "prepare"), fader->log.end());
    EXPECT_EQ(fader->log.back(), "cross 0");
    int boxes = 0;
    QLibJobEnum* e = root->BeginEnum();
    while (QLibJob* j = root->NextEnum(e)) boxes += dynamic_cast<QLibSpriteBox*>(j) != nullptr;
    root->EndEnum(e);
    EXPECT_EQ(boxes, 0) << "the moving bands are closed";

    // ZoomTransition is called here without ApplyPlanes, so the test writes the band overlay into
    // both pages itself. When zoom mode ends, the transition clears the text in the new page.
    zoom->CreateString("plane/overlap/name")->Set("#obi");
    auto back = Page(1, 0);
    back->CreateString("plane/overlap/name")->Set("#obi");
    d->ZoomTransition(back.Get(), zoom.Get());
    EXPECT_EQ(Overlap(back.Get()), "");
    ASSERT_NE(Layer("ov")->GetCurrent(), nullptr);
    EXPECT_EQ(Shown("ov"), nullptr) << "zoom ends: a sprite without picture";
}

// With time 0 the fade takes 1000 ms, or 400 ms if 0x04 is the only changed bit; 0x05 gives 1000
// again. Under "high" the 400 become 200. The rows "cross" and "Cross" have the same inputs
// otherwise but expect 0 and 700, so the case of the type name matters. The effect "none" makes
// two starts, a cross fade of 0 ms and then the usual one.
TEST_F(DirectorPlanesTest, SceneFadeChoosesPluginAndTime) {
    struct Case {
        const char* type;
        int32_t time;
        uint32_t mask;
        const char* effect;
        const char* expect;
    } cases[] = {
        {"", 0, 0x07, "normal", "cross 1000"},
        {"", 0, 0x04, "normal", "cross 400"},
        {"", 0, 0x05, "normal", "cross 1000"},
        {"", 0, 0x04, "high", "cross 200"},
        {"cross", 1, 0x07, "high", "cross 0"},
        {"Cross", 1, 0x07, "high", "cross 700"},
        {"none", 0, 0x07, "", "cross 1000"},
        {"shadeoff", 0, 0x07, "", "shadeoff 1000"},
        {"rotate", 300, 0x07, "", "rotate 300"},
        {"zoom", 0, 0x07, "", "zoom 1000"},
        {"panel", 0, 0x07, "", "panel 1000"},
        {"block", 0, 0x07, "", "block 1000"},
        {"wipe", 0, 0x07, "", "wipe 1000"},
        {"raster", 0, 0x07, "", "raster 1000"},
        {"cross", 0, 0x07, "none", "cross 0|cross 1000"},
    };
    for (const Case& c : cases) {
        auto page = Page(1, 0);
        page->CreateString("page_setting/scene_fade/type")->Set(c.type);
        page->CreateLong("page_setting/scene_fade/time")->Set(c.time);
        // With nonwait set, the call returns without waiting for the end of the fade.
        page->CreateLong("page_setting/scene_fade/nonwait")->Set(1);
        player->config->CreateString("view/screen_effect")->Set(c.effect);
        fader->log.clear();
        EXPECT_EQ(d->SceneFade(page.Get(), c.mask), QLIB_S_OK);
        std::string got;
        for (auto& l : fader->log) got += (got.empty() ? "" : "|") + l;
        EXPECT_EQ(got, c.expect) << c.type << " " << c.effect;
    }
}

TEST_F(DirectorPlanesTest, SceneFadeWaitsOrNot) {
    auto page = Page(1, 0);
    page->CreateLong("page_setting/scene_fade/nonwait")->Set(0);
    fader->fadeFrames = 10;
    int before = frames;
    d->SceneFade(page.Get(), 0x07);
    EXPECT_GE(frames - before, 10) << "waits for the end of the fade";
    EXPECT_FALSE(fader->IsFading());

    page->CreateLong("page_setting/scene_fade/nonwait")->Set(1);
    before = frames;
    d->SceneFade(page.Get(), 0x07);
    // Two of the ten frames have passed, so eight remain and the fader still reports a fade.
    EXPECT_EQ(frames - before, 2);
    EXPECT_TRUE(fader->IsFading());
    page->CreateString("page_setting/scene_fade/type")->Set("shadeoff");
    before = frames;
    d->SceneFade(page.Get(), 0x07);
    EXPECT_EQ(frames - before, 5) << "three more frames for the shading-off fade";
}

TEST_F(DirectorPlanesTest, TextWindowFades) {
    window->SetVisible(false);
    const int before = frames;
    // The first argument is true to hide and false to show. With a time of 0 the change happens at
    // once and no frame is stepped.
    d->ShowTextWindow(false, 0);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetAlpha(), 255);
    EXPECT_EQ(frames, before);
    window->SetAlpha(200);
    d->ShowTextWindow(true, 0);
    EXPECT_FALSE(window->IsVisible());
    // Hiding at once leaves the window's own alpha alone, unlike the timed fade below, which ends
    // at 0.
    EXPECT_EQ(window->GetAlpha(), 200);

    window->SetVisible(true);
    window->SetAlpha(255);
    std::vector<int> alphas;
    // This replaces the hook that counts fades down, which is possible because no scene fade is
    // started in this test.
    onFrame = [&](int) { alphas.push_back(window->GetAlpha()); };
    d->ShowTextWindow(true, 100);
    EXPECT_FALSE(window->IsVisible());
    ASSERT_GE(alphas.size(), 5u);
    // The alpha may never rise from one frame to the next; the first and the last sample are left
    // out of the comparison.
    for (size_t i = 2; i + 1 < alphas.size(); ++i) EXPECT_LE(alphas[i], alphas[i - 1]);
    EXPECT_EQ(window->GetAlpha(), 0);
}
