/*
 * Makes and places the pictures of the stage planes and reads the small texts that describe them.
 * The functions share no state: the picture makers leave their source alone and return a new
 * picture, the source itself or an empty reference, while FitPlaneSprite changes the sprite it is
 * given. Numbers read from text or plane data are cut to a range before they are used for
 * placement, so that odd input cannot overflow the arithmetic.
 */
#include "stage/plane_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/if_singleton.h"
#include "core/sjis.h"
#include "image/bg_resize.h"
#include "image/defocus.h"
#include "image/lanczos.h"
#include "shell/display.h"
#include "sprite/font.h"
#include "sprite/root_job.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_matrix.h"

void GetStageScreenSize(int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    if (IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay)) display->GetLogicalSize(&w, &h, nullptr);
    // If either side is unusable both are dropped, so width and height come from the same source.
    // With no source the result is 0 x 0, for which NeedsScreenFit answers false.
    if (w <= 0 || h <= 0) {
        w = h = 0;
        if (QLibRootJob* root = QLibGetRootJob())
            if (const SIZE* s = root->GetScreenSize()) w = s->cx, h = s->cy;
    }
    *width = w;
    *height = h;
}

bool NeedsScreenFit(IQBg* picture, int32_t width, int32_t height) {
    if (!picture || width <= 0 || height <= 0) return false;
    int32_t w = 0, h = 0;
    picture->GetSize(&w, &h);
    // Compares the shapes without fractions: 640 x 480 fits an 800 x 600 screen since 480 * 800 /
    // 600 = 640, while 640 x 360 gives 480 and is left alone. The product is taken in 64 bits so
    // that it cannot overflow.
    return w < width && int64_t(h) * width / height == w;
}

ref_ptr<IQBg> FitPictureToScreen(IQBg* picture, int32_t width, int32_t height) {
    // Starts as the given picture, so a failure further down falls back to it.
    ref_ptr<IQBg> result(picture);
    if (!NeedsScreenFit(picture, width, height)) return result;
    ref_ptr<IQBg> fitted = CreateBg(width, height, false, false);
    if (fitted && LanczosResizeBg(picture, fitted.Get()) == QLIB_S_OK) result = fitted;
    return result;
}

ref_ptr<IQBg> MakeFocusOutBg(IQBg* picture) {
    ref_ptr<IQBg> none;
    int32_t w = 0, h = 0;
    if (!picture || picture->GetSize(&w, &h) != QLIB_S_OK || w < 2 || h < 2) return none;
    // The factor is 3/13, half of it cut from each side. A picture 800 x 600 loses 92 columns left
    // and right and 69 rows above and below.
    const int32_t left = int32_t(float(w) * 0.23076922f * 0.5f);
    const int32_t top = int32_t(float(h) * 0.23076922f * 0.5f);
    const RECT crop{left, top, w - left, h - top};
    ref_ptr<IQBg> half = CreateBg(w / 2, h / 2, false, false);
    if (!half) return none;
    const SIZE halfSize{w / 2, h / 2};
    half->Blt(picture, 0, 0, 255, &crop, &halfSize, nullptr, BgBltMode::Alpha);
    ref_ptr<IQBg> blurred = CreateBg(w / 2, h / 2, false, false);
    if (!blurred) return none;
    // Blurs at half size, which means a quarter of the pixels, and a radius of 7 here spreads
    // about 14 pixels in the full-size result.
    BgFocusOutFilter(half.Get(), 7).Apply(blurred.Get());
    const SIZE full{w, h};
    IQBg* raw = nullptr;
    if (ShrinkBgAverage(blurred.Get(), &full, &raw) != QLIB_S_OK) return none;
    return AdoptRef(raw);
}

std::string InsertViewPostfix(const std::string& file, const char* postfix) {
    if (!postfix || !*postfix) return file;
    // A bytewise search is enough here: "." lies below the range of Shift-JIS trail bytes, so it
    // cannot be half of a character. "bg/room.png" with "_n" becomes "bg/room_n.png".
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return file;
    return file.substr(0, dot) + postfix + file.substr(dot);
}

std::string CloseUpStandPath(const std::string& path) {
    size_t sep = std::string::npos;
    for (size_t i = 0; i < path.size();) {
        // The second byte of a Shift-JIS character can be 0x5C, the code of the backslash.
        // Two-byte characters are skipped whole so that such a byte is not taken for a separator.
        if (sjis::IsLeadByte(path[i]) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (path[i] == '/' || path[i] == '\\') sep = i;
        ++i;
    }
    if (sep == std::string::npos) return "l_" + path;
    // The separator found is written back as "/", so "a\b.png" becomes "a/l_b.png".
    return path.substr(0, sep) + "/l_" + path.substr(sep + 1);
}

OverlayPlace ParseOverlayText(const char* text) {
    OverlayPlace place;
    std::string_view rest = text ? text : "";
    size_t comma = rest.find(',');
    // An empty first field leaves the whole text as the name.
    if (comma == std::string_view::npos || comma == 0) {
        place.file = std::string(rest);
        return place;
    }
    place.file = std::string(rest.substr(0, comma));
    int32_t* fields[] = {&place.x, &place.y, &place.alpha};
    // An empty field keeps its default: "a.png,10,,128" gives x 10, y 0 and alpha 128. Fields
    // after the fourth are ignored.
    for (int32_t* field : fields) {
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
        while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
        comma = rest.find(',');
        // Copied because strtol needs a terminated string and a view has none. Alpha goes through
        // the same wide cut as the offsets, so it is not limited to 0..255 here.
        const std::string value(rest.substr(0, comma));
        // Offsets far beyond any screen are cut so that placing the overlay cannot overflow.
        if (!value.empty())
            *field = int32_t(std::clamp(std::strtol(value.c_str(), nullptr, 10), -(1L << 24), 1L << 24));
    }
    return place;
}

float ReadDefZoom(const char* text) {
    if (!text) return 1.0f;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Written as !(v > 0.0) so that NaN is turned away along with zero and negatives. Text after
    // the number is ignored: "1.5x" reads as 1.5.
    if (end == text || !(v > 0.0) || v > 64.0) return 1.0f;
    return float(v);
}

void FitPlaneSprite(QLibSprite* sprite, const PlaneInfo& info, float defZoom, bool offsetMoves, int32_t screenWidth,
                    int32_t screenHeight) {
    if (!sprite) return;
    const bool trigger =
        info.zoomX != 4096 || info.zoomY != 4096 || defZoom != 1.0f || (offsetMoves && (info.x != 0 || info.y != 0));
    if (!trigger) return;
    int32_t w = 0, h = 0;
    sprite->GetSize(&w, &h);
    // Sizes from page data are cut to what a picture can have before they become integers.
    auto side = [](float v) { return int32_t(std::clamp(v, -float(1 << 24), float(1 << 24))); };
    // Zoom values are fixed point with 4096 as 1.0, and the constant is 1 / 4096. A width of 800
    // at zoom 2048 and default zoom 1.5 gives 600.
    const int32_t zw = side(float(w) * defZoom * (float(info.zoomX) * 0.000244140625f));
    const int32_t zh = side(float(h) * defZoom * (float(info.zoomY) * 0.000244140625f));
    if (auto* pictureSprite = dynamic_cast<QLibSpriteBg*>(sprite)) {
        IQBg* raw = nullptr;
        pictureSprite->GetBg(&raw, nullptr);
        ref_ptr<IQBg> picture = AdoptRef(raw);
        if (!picture || w <= 0 || h <= 0) return;
        ref_ptr<IQBg> placed = CreateBg(w, h, false, false);
        if (!placed) return;
        const SIZE size{zw, zh};
        if (zw > 0 && zh > 0) {
            // Centres on the screen: 400 - 300 = 100 for a width of 600 on 800. The sum is 64-bit
            // because x and y come from page data and could overflow 32 bits before the cut below.
            const int64_t x = screenWidth / 2 - zw / 2 + (offsetMoves ? int64_t(info.x) : 0);
            const int64_t y = screenHeight / 2 - zh / 2 + (offsetMoves ? int64_t(info.y) : 0);
            const int64_t limit = 1 << 24;
            placed->Blt(picture.Get(), int32_t(std::clamp(x, -limit, limit)), int32_t(std::clamp(y, -limit, limit)),
                        255, nullptr, &size, nullptr, BgBltMode::Smooth);
        }
        // The scaled picture replaces the sprite's own, so a second call would scale it once more.
        pictureSprite->SetBg(placed.Get());
        return;
    }
    // The pivot in the middle keeps the centre in place while the matrix scales. The x and y
    // offsets are not applied on this path.
    sprite->SetPivot(w / 2, h / 2, 0);
    QLibSpriteMatrix matrix;
    matrix.SetScale(float(info.zoomX) * defZoom / 4096.0f, float(info.zoomY) * defZoom / 4096.0f);
    matrix.Build(sprite);
}

ref_ptr<IQBg> MakeZoomBandPicture(int32_t width, int32_t height) {
    ref_ptr<IQBg> bands = CreateBg(width, height, true, true);
    if (!bands) return bands;
    // On a height of 600 the bands cover rows 0 to 74 and 525 to 599.
    const RECT top{0, 0, width, kZoomBandHeight};
    const RECT bottom{0, height - kZoomBandHeight, width, height};
    bands->FillRect(0, 255, &top, nullptr, 0);
    bands->FillRect(0, 255, &bottom, nullptr, 0);
    return bands;
}

uint8_t FadeSoftness(int32_t range, bool* invert) {
    *invert = range < 0;
    // Negated as unsigned because the lowest int32_t has no positive counterpart. A range of -300
    // gives 300, whose low byte is 44, with invert set; 256 has a low byte of 0 and ends up as 1.
    const uint32_t width = range < 0 ? 0u - uint32_t(range) : uint32_t(range);
    // A width of 0 would leave the rule without an edge to move (and divide by it).
    const uint8_t low = uint8_t(width & 0xff);
    return low == 0 ? 1 : low;
}
