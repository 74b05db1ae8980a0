/*
 * Checks helpers that prepare pictures for the screen: fitting, blurring, naming, reading overlay
 * and zoom texts, placing, and drawing black bands. Most tests use a 64x48 screen, so that scaled
 * sizes and edges can be worked out by hand and read back pixel by pixel. Tables of cases pair an
 * input with its expected result, and each test builds its own pictures, so no order between tests
 * matters.
 */
#include "stage/plane_pictures.h"

#include <string>

#include "sprite/sprite_bg.h"
#include "stage_fakes.h"

namespace {

class PlanePicturesTest : public StageFixture {};

// Neither size helper checks for null, so a test asserts the picture first.
int32_t Width(IQBg* bg) { return bg->GetSizePtr()->cx; }
int32_t Height(IQBg* bg) { return bg->GetSizePtr()->cy; }

}  // namespace

// Same shape means equal cross products: 32*48 and 24*64 are both 1536, while 40*48 is 1920, so
// 40x24 stays as it is.
TEST_F(PlanePicturesTest, OnlySmallPicturesOfTheScreensShapeAreFitted) {
    struct Case {
        int32_t w, h;
        int32_t outW, outH;
    } cases[] = {
        {32, 24, 64, 48},  // screen shape, smaller: resampled
        {40, 24, 40, 24},  // another shape: as it is
        {80, 60, 80, 60},  // larger: never reduced
        {64, 48, 64, 48},  // the screen's size
    };
    for (const Case& c : cases) {
        ref_ptr<IQBg> picture = Solid(c.w, c.h, 0x00336699);
        ref_ptr<IQBg> fitted = FitPictureToScreen(picture.Get(), 64, 48);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(Width(fitted.Get()), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(Height(fitted.Get()), c.outH);
        // An unfitted picture must come back as the same object, not a copy. Comparing widths is
        // enough here, because the one resampled case changes its width.
        EXPECT_EQ(fitted.Get() == picture.Get(), c.outW == c.w);
    }
    // Resampling a single colour must keep that colour; the tolerance of 2 leaves room for
    // rounding in the filter.
    ref_ptr<IQBg> fitted = FitPictureToScreen(Solid(32, 24, 0x00336699).Get(), 64, 48);
    const uint32_t p = Px(fitted.Get(), 30, 20);
    EXPECT_NEAR(int((p >> 16) & 0xff), 0x33, 2);
    EXPECT_NEAR(int(p & 0xff), 0x99, 2);
}

// On 64x48 the crop takes about 7.4 pixels from the left and right and 5.5 from the top and
// bottom, so the blur also has some blue margin inside the 4-pixel frame.
TEST_F(PlanePicturesTest, BlurredBackgroundIsTheMagnifiedMiddle) {
    // A red frame of 4 pixels around a blue middle: the crop (3/26 of each side) cuts
    // the frame away, so no red reaches the result.
    ref_ptr<IQBg> picture = MakePicture(
        64, 48, [](int32_t x, int32_t y) { return x < 4 || y < 4 || x >= 60 || y >= 44 ? 0xff0000u : 0x0000ffu; });
    ref_ptr<IQBg> blurred = MakeFocusOutBg(picture.Get());
    ASSERT_TRUE(blurred);
    EXPECT_EQ(Width(blurred.Get()), 64);
    EXPECT_EQ(Height(blurred.Get()), 48);
    for (int32_t y = 0; y < 48; y += 7)
        for (int32_t x = 0; x < 64; x += 7) EXPECT_EQ((Px(blurred.Get(), x, y) >> 16) & 0xff, 0u) << x << "," << y;
    EXPECT_FALSE(MakeFocusOutBg(nullptr));
}

// The postfix goes before the dot of the extension, even when a directory name has a dot too. The
// close-up prefix goes before the file name, and a backslash separator comes out as a slash.
TEST_F(PlanePicturesTest, NamesOfPictureFiles) {
    EXPECT_EQ(InsertViewPostfix("ev/cg01.png", "_b"), "ev/cg01_b.png");
    EXPECT_EQ(InsertViewPostfix("a.b/cg01.png", "_b"), "a.b/cg01_b.png");
    EXPECT_EQ(InsertViewPostfix("cg01", "_b"), "cg01") << "no extension: no postfix";
    EXPECT_EQ(InsertViewPostfix("cg01.png", nullptr), "cg01.png");
    EXPECT_EQ(CloseUpStandPath("pic/st/aki.stx"), "pic/st/l_aki.stx");
    EXPECT_EQ(CloseUpStandPath("pic\\aki.stx"), "pic/l_aki.stx");
    EXPECT_EQ(CloseUpStandPath("aki.stx"), "l_aki.stx");
    // "ソ" ends in the byte of a backslash: no separator.
    EXPECT_EQ(CloseUpStandPath("pic/\x83\x5c.stx"), "pic/l_\x83\x5c.stx");
}

// Missing or empty fields keep their defaults of 0, 0 and 255, and blanks before a number are
// skipped. A text that starts with a comma is kept whole as the file name. Offsets are clamped to
// 1 << 24 either way.
TEST_F(PlanePicturesTest, OverlayTexts) {
    struct Case {
        const char* text;
        const char* file;
        int32_t x, y, alpha;
    } cases[] = {
        {"ov/rain.png", "ov/rain.png", 0, 0, 255},
        {"ov/rain.png,10, -20", "ov/rain.png", 10, -20, 255},
        {"ov/rain.png,\t1,2,128", "ov/rain.png", 1, 2, 128},
        {"ov/rain.png,5", "ov/rain.png", 5, 0, 255},
        {"ov/rain.png,,7", "ov/rain.png", 0, 7, 255},
        {",3,4", ",3,4", 0, 0, 255},
        {"", "", 0, 0, 255},
        {"a.png,99999999999,-99999999999", "a.png", 1 << 24, -(1 << 24), 255},
    };
    for (const Case& c : cases) {
        const OverlayPlace place = ParseOverlayText(c.text);
        EXPECT_EQ(place.file, c.file) << c.text;
        EXPECT_EQ(place.x, c.x) << c.text;
        EXPECT_EQ(place.y, c.y) << c.text;
        EXPECT_EQ(place.alpha, c.alpha) << c.text;
    }
}

// An empty or broken default zoom must not black the picture out.
TEST_F(PlanePicturesTest, DefaultZoomTexts) {
    EXPECT_EQ(ReadDefZoom("1.5"), 1.5f);
    EXPECT_EQ(ReadDefZoom(" 2"), 2.0f);
    EXPECT_EQ(ReadDefZoom("1e0x"), 1.0f);
    EXPECT_EQ(ReadDefZoom(""), 1.0f);
    EXPECT_EQ(ReadDefZoom("abc"), 1.0f);
    EXPECT_EQ(ReadDefZoom("0"), 1.0f);
    EXPECT_EQ(ReadDefZoom("-2"), 1.0f);
    EXPECT_EQ(ReadDefZoom(nullptr), 1.0f);
}

// The softness is the size of the range modulo 256, with 0 raised to 1: 300 gives 44, and 256
// gives 1. A negative range sets invert. INT32_MIN is in the table because its magnitude does not
// fit in an int32_t.
TEST_F(PlanePicturesTest, RuleSoftnessNeverZero) {
    struct Case {
        int32_t range;
        uint8_t softness;
        bool invert;
    } cases[] = {{32, 32, false}, {-40, 40, true}, {300, 44, false},    {0, 1, false},
                 {256, 1, false}, {-512, 1, true}, {INT32_MIN, 1, true}};
    for (const Case& c : cases) {
        // Starting from the opposite value proves that the call writes invert in both directions.
        bool invert = !c.invert;
        EXPECT_EQ(FadeSoftness(c.range, &invert), c.softness) << c.range;
        EXPECT_EQ(invert, c.invert) << c.range;
    }
}

TEST_F(PlanePicturesTest, PlacementOfPlanePictures) {
    // A background is not moved by its offset; an event picture is.
    PlaneInfo offset;
    offset.x = 10;
    offset.y = 20;
    ref_ptr<QLibSpriteBg> bg(new QLibSpriteBg);
    ref_ptr<IQBg> picture = Solid(64, 48, 0x00ff0000);
    bg->SetBg(picture.Get());
    FitPlaneSprite(bg.Get(), offset, 1.0f, false, 64, 48);
    IQBg* raw = nullptr;
    bg->GetBg(&raw, nullptr);
    // With no zoom and no move the sprite keeps the very same picture object.
    EXPECT_EQ(raw, picture.Get());
    raw->Release();

    ref_ptr<QLibSpriteBg> cg(new QLibSpriteBg);
    cg->SetBg(picture.Get());
    FitPlaneSprite(cg.Get(), offset, 1.0f, true, 64, 48);
    cg->GetBg(&raw, nullptr);
    // GetBg hands out a reference. The ref_ptr takes its own, so the raw one is released right
    // after.
    ref_ptr<IQBg> placed(raw);
    raw->Release();
    ASSERT_NE(placed.Get(), picture.Get());
    EXPECT_EQ(Px(placed.Get(), 9, 19) & 0xffffff, 0u) << "uncovered parts stay black";
    EXPECT_EQ(Px(placed.Get(), 10, 20) & 0xffffff, 0xff0000u);

    // Half zoom: the picture shrinks about the screen's centre.
    PlaneInfo half;
    // 4096 stands for full size, so 2048 halves 64x48 to 32x24, centred at x 16 to 47 and y 12 to
    // 35. The black pixels tested lie just outside two opposite corners.
    half.zoomX = half.zoomY = 2048;
    ref_ptr<QLibSpriteBg> small(new QLibSpriteBg);
    small->SetBg(picture.Get());
    FitPlaneSprite(small.Get(), half, 1.0f, false, 64, 48);
    small->GetBg(&raw, nullptr);
    ref_ptr<IQBg> shrunk(raw);
    raw->Release();
    EXPECT_EQ(Px(shrunk.Get(), 15, 11) & 0xffffff, 0u);
    EXPECT_EQ(Px(shrunk.Get(), 32, 24) & 0xffffff, 0xff0000u);
    EXPECT_EQ(Px(shrunk.Get(), 48, 36) & 0xffffff, 0u);
    int32_t w = 0, h = 0;
    small->GetSize(&w, &h);
    EXPECT_EQ(w, 64) << "the sprite keeps its size";

    // Values from page data far beyond any screen place nothing and break nothing.
    PlaneInfo wild;
    wild.x = INT32_MAX;
    wild.y = INT32_MIN;
    wild.zoomX = INT32_MAX;
    // A negative zoom must be survived as well as the extreme offsets; the result is still a
    // readable picture, black at its centre.
    wild.zoomY = -5;
    ref_ptr<QLibSpriteBg> far(new QLibSpriteBg);
    far->SetBg(picture.Get());
    FitPlaneSprite(far.Get(), wild, 1.0f, true, 64, 48);
    far->GetBg(&raw, nullptr);
    ref_ptr<IQBg> nothing(raw);
    raw->Release();
    EXPECT_EQ(Px(nothing.Get(), 32, 24) & 0xffffff, 0u);
}

TEST_F(PlanePicturesTest, ZoomBandPicture) {
    // Each band takes 3/8 of the height: of 200 rows, 0 to 74 and 125 to 199 are opaque black,
    // leaving 50 clear rows. The rows on both sides of each edge are tested.
    ref_ptr<IQBg> bands = MakeZoomBandPicture(64, 200);
    ASSERT_TRUE(bands);
    EXPECT_TRUE(bands->HasAlpha());
    EXPECT_EQ(Px(bands.Get(), 5, 0), 0xff000000u);
    EXPECT_EQ(Px(bands.Get(), 5, 74), 0xff000000u);
    EXPECT_EQ(Px(bands.Get(), 5, 75) >> 24, 0u) << "transparent between the bands";
    EXPECT_EQ(Px(bands.Get(), 5, 124) >> 24, 0u);
    EXPECT_EQ(Px(bands.Get(), 5, 125), 0xff000000u);
    EXPECT_EQ(Px(bands.Get(), 63, 199), 0xff000000u);
}
