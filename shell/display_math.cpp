/*
 * Does the arithmetic of showing the picture without touching a window or device: rectangles,
 * display settings and changed areas come in as plain values and the results go back out, with no
 * state kept between calls. Rectangles are half open, so right minus left is the width. For a
 * resize, SizingRect calls AspectRect, which calls AspectClientSize, and DraggedEdge supplies an
 * edge code when only the rectangles before and after are known. ChooseDisplaySetting ranks depths
 * through DepthScore, and AddChangedPart keeps a short list of rectangles by joining near ones.
 */
#include "shell/display_math.h"

#include <algorithm>
#include <cmath>

#include "platform/window_messages.h"

namespace {

// Turns an empty or inverted rectangle into all zeros, so a band with nothing to cover has a
// single form.
RECT Band(const RECT& r) { return r.left < r.right && r.top < r.bottom ? r : RECT{}; }

// Each extent is cut off at 0 before multiplying; otherwise two negative extents would give a
// positive area.
int64_t Area(const RECT& r) { return int64_t(std::max(0, r.right - r.left)) * int64_t(std::max(0, r.bottom - r.top)); }

}  // namespace

// Fits W:H into the client area with the menu's rows added back, centres it, then takes those rows
// off the bottom. An 800x600 picture in 1920x1080 without a menu gives fitW 1440, so the result is
// 240,0 to 1680,1080.
RECT LetterboxRect(int32_t W, int32_t H, int32_t clientWidth, int32_t clientHeight, int32_t menuHeight) {
    if (W <= 0 || H <= 0) return RECT{};
    const int64_t cw = clientWidth;
    const int64_t ch = int64_t(clientHeight) + menuHeight;
    // The products are 64-bit and multiplied before dividing, so they neither overflow nor lose
    // the fraction early.
    const int64_t fitW = int64_t(W) * ch / H;
    const int64_t fitH = int64_t(H) * cw / W;
    int64_t dw, dh;
    if (cw > fitW) {
        dw = fitW;
        dh = ch;
    } else {
        dw = cw;
        dh = fitH;
    }
    const int64_t x0 = (cw - dw) / 2, y0 = (ch - dh) / 2;
    return RECT{int32_t(x0), int32_t(y0), int32_t(x0 + dw), int32_t(y0 + dh - menuHeight)};
}

// S may stick out of the picture, as in a shake, and the bands are the strips it leaves uncovered.
// With S = {-8,-4,632,476} and 640x480, dl is 8 and dt is 4, giving bands {0,0,640,4} and
// {0,4,8,480}. A source of the picture's own size sticks out on at most one side per axis, so one
// band per axis is enough.
SourcePlacement PlaceSource(const RECT& S, int32_t W, int32_t H) {
    SourcePlacement p;
    const RECT F{0, 0, W, H};
    if (!IntersectRects(&p.visible, &S, &F)) return p;
    p.empty = false;
    const RECT& I = p.visible;
    p.dl = I.left - S.left;
    p.dt = I.top - S.top;
    p.dr = S.right - I.right;
    p.db = S.bottom - I.bottom;
    if (p.dt > 0)
        p.bands[0] = Band(RECT{0, 0, W, p.dt});
    else if (p.db > 0)
        p.bands[0] = Band(RECT{0, H - p.db, W, H});
    // The side band starts below the top band and ends above the bottom one, so the corner is not
    // covered twice.
    const int32_t t = std::max(p.dt, 0), b = std::max(p.db, 0);
    if (p.dl > 0)
        p.bands[1] = Band(RECT{0, t, p.dl, H - b});
    else if (p.dr > 0)
        p.bands[1] = Band(RECT{W - p.dr, t, W, H - b});
    return p;
}

// Stretches S to the whole W by H picture and finds where its part inside L lands. With S =
// {100,100,420,340}, L = {0,0,400,480} and 640x480, the scale is 2, x1 is (400-420)*2+640 = 600,
// and bands[3] covers columns 600 to 640.
ZoomPlacement PlaceZoomed(const RECT& S, const RECT& L, int32_t W, int32_t H) {
    ZoomPlacement z;
    if (!IntersectRects(&z.visible, &L, &S)) return z;
    z.empty = false;
    const RECT& I = z.visible;
    const float sx = float(W) / float(S.right - S.left);
    const float sy = float(H) / float(S.bottom - S.top);
    const int32_t x0 = int32_t(float(I.left - S.left) * sx);
    // The far edges are measured back from S's far edge, so an uncut side lands on W exactly. The
    // offset is zero or negative and the cast truncates toward zero, so a fractional edge rounds
    // outward, as x0 does.
    const int32_t x1 = int32_t(float(I.right - S.right) * sx) + W;
    const int32_t y0 = int32_t(float(I.top - S.top) * sy);
    const int32_t y1 = int32_t(float(I.bottom - S.bottom) * sy) + H;
    z.dest = RECT{x0, y0, x1, y1};
    const int32_t top = std::max(y0, 0), bottom = std::max(H - y1, 0);
    if (y0 > 0) z.bands[0] = Band(RECT{0, 0, W, y0});
    if (H - y1 > 0) z.bands[1] = Band(RECT{0, y1, W, H});
    if (x0 > 0) z.bands[2] = Band(RECT{0, top, x0, H - bottom});
    if (W - x1 > 0) z.bands[3] = Band(RECT{x1, top, W, H - bottom});
    return z;
}

// A higher score is a closer depth: a 16-bit target prefers 16, then 32, then 24. A target outside
// the three depths scores every setting 0, while an unlisted setting depth gives -1, which the
// caller skips.
int32_t DepthScore(int32_t target, int32_t setting) {
    if (target != 16 && target != 24 && target != 32) return 0;
    if (setting != 16 && setting != 24 && setting != 32) return -1;
    static const int32_t scores[3][3] = {{3, 1, 2}, {1, 3, 2}, {1, 2, 3}};
    const int t = target == 16 ? 0 : target == 24 ? 1 : 2;
    const int s = setting == 16 ? 0 : setting == 24 ? 1 : 2;
    return scores[t][s];
}

// Returns an index into settings, or -1 when none is large enough at a usable depth.
int32_t ChooseDisplaySetting(const std::vector<DisplaySetting>& settings, int32_t width, int32_t height,
                             int32_t bitsPerPixel) {
    int32_t chosen = -1;
    int64_t chosenSurplus = 0;
    int32_t chosenScore = 0;
    for (size_t i = 0; i < settings.size(); ++i) {
        const DisplaySetting& s = settings[i];
        // The depth test is needed here because DepthScore does not reject shallow settings when
        // the target depth is unlisted. The unsigned casts turn a negative request into a huge
        // size that ordinary settings cannot meet.
        if (s.bitsPerPixel <= 8 || uint32_t(s.width) < uint32_t(width) || uint32_t(s.height) < uint32_t(height))
            continue;
        const int32_t score = DepthScore(bitsPerPixel, s.bitsPerPixel);
        if (score < 0) continue;
        const int64_t surplus = int64_t(s.width) * s.height - int64_t(width) * height;
        if (chosen < 0 || (surplus <= chosenSurplus && score > chosenScore)) {
            chosen = int32_t(i);
            chosenSurplus = surplus;
            chosenScore = score;
        }
    }
    return chosen;
}

// Works on the outer window rectangle, client plus frame. It picks a monitor, shrinks a window too
// large for it, then shifts the window so that part of it stays within reach.
RECT PlaceOnMonitor(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y, int32_t frameW, int32_t frameH,
                    const std::vector<MonitorInfo>& monitors) {
    RECT WR{x, y, x + clientWidth + frameW, y + clientHeight + frameH};
    int32_t best = -1;
    int64_t bestOverlap = 0;
    int32_t primary = -1;
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary && primary < 0) primary = int32_t(i);
        RECT o;
        IntersectRects(&o, &WR, &monitors[i].rect);
        const int64_t overlap = Area(o);
        // Strictly greater, so the earlier monitor wins a tie and one without overlap is never
        // chosen.
        if (overlap > bestOverlap) {
            best = int32_t(i);
            bestOverlap = overlap;
        }
    }
    RECT M{};
    auto moveTo = [&WR](int32_t nx, int32_t ny) {
        WR = RECT{nx, ny, nx + (WR.right - WR.left), ny + (WR.bottom - WR.top)};
    };
    if (best >= 0) {
        M = monitors[best].rect;
    } else if (primary >= 0) {
        M = monitors[primary].rect;
        moveTo(M.left, M.top);
    } else {
        moveTo(0, 0);
        if (!monitors.empty()) M = monitors[0].rect;
    }
    // Keeps the window's top edge, where the title bar is, from starting above the monitor.
    if (WR.top < M.top) moveTo(WR.left, M.top);
    const int32_t mW = M.right - M.left, mH = M.bottom - M.top;
    // The client gets at most 90% of the monitor in its own aspect, and the frame is added
    // afterwards. A 1920x1200 client on a 1600x900 monitor has limits 1440 and 810, so cw is 1296
    // and the client becomes 1296x810. The aspect divisions need the positive client sizes tested
    // here.
    if ((WR.right - WR.left > mW || WR.bottom - WR.top > mH) && clientWidth > 0 && clientHeight > 0) {
        const int32_t mw = int32_t(double(mW) * 0.9), mh = int32_t(double(mH) * 0.9);
        const int64_t cw = int64_t(mh) * clientWidth / clientHeight;
        const int64_t ch = int64_t(mw) * clientHeight / clientWidth;
        int32_t nw, nh;
        if (mw >= cw) {
            nw = int32_t(cw);
            nh = mh;
        } else {
            nw = mw;
            nh = int32_t(ch);
        }
        WR.right = WR.left + nw + frameW;
        WR.bottom = WR.top + nh + frameH;
    }
    // At least 200 columns must reach into the monitor, and below at least 100 rows. With the
    // monitor ending at 1920 and the window starting at 1850, d is 130 and the window moves to
    // 1720. Both edges shift together, so the size holds.
    if (WR.right < M.left + 200) {
        const int32_t d = M.left + 200 - WR.right;
        WR.left += d;
        WR.right += d;
    } else if (M.right - WR.left < 200) {
        const int32_t d = 200 - (M.right - WR.left);
        WR.left -= d;
        WR.right -= d;
    }
    if (M.bottom - WR.top < 100) {
        const int32_t d = 100 - (M.bottom - WR.top);
        WR.top -= d;
        WR.bottom -= d;
    }
    return WR;
}

void AspectClientSize(uint32_t edge, int32_t proposedWidth, int32_t proposedHeight, int32_t W, int32_t H,
                      int32_t* clientWidth, int32_t* clientHeight) {
    // Starting from zero or more guarantees that the loops below end: at 0 both sides of the
    // comparison are 0.
    int32_t cw = std::max(proposedWidth, 0), ch = std::max(proposedHeight, 0);
    if (W <= 0 || H <= 0) {
        *clientWidth = cw;
        *clientHeight = ch;
        return;
    }
    switch (edge) {
        case WMSZ_LEFT:
        case WMSZ_RIGHT:
        case WMSZ_TOPLEFT:
        case WMSZ_TOPRIGHT:
        case WMSZ_BOTTOMLEFT:
        case WMSZ_BOTTOMRIGHT: {
            const float k = float(H) / float(W);
            ch = int32_t(k * float(cw));
            // Shrinks the width until the height comes out whole, so the aspect is exact. For
            // 800x600 and a proposed width of 1001 the height would be 750.75, so the result is
            // 1000x750. Corners follow the width too; the proposed height is ignored.
            while (double(cw) * H / W != double(ch)) {
                --cw;
                ch = int32_t(float(cw) * k);
            }
            break;
        }
        case WMSZ_TOP:
        case WMSZ_BOTTOM:
            cw = int32_t(float(ch) * float(W) / float(H));
            // Here the height leads: 700 rows at 800x600 would need 933.33 columns, so the result
            // is 932x699.
            while (double(ch) * W / H != double(cw)) {
                --ch;
                cw = int32_t(float(ch) * float(W) / float(H));
            }
            break;
        default: break;
    }
    *clientWidth = cw;
    *clientHeight = ch;
}

// The aspect applies to the client area, so the frame is taken off first and added back after. The
// edge or corner opposite the dragged one stays put; a side drag also keeps the top, and a top or
// bottom drag keeps the left. An unknown edge leaves the proposal unchanged.
RECT AspectRect(uint32_t edge, const RECT& proposed, int32_t frameW, int32_t frameH, int32_t W, int32_t H) {
    RECT r = proposed;
    int32_t cw, ch;
    AspectClientSize(edge, r.right - r.left - frameW, r.bottom - r.top - frameH, W, H, &cw, &ch);
    switch (edge) {
        case WMSZ_LEFT:
            r.left = r.right - cw - frameW;
            r.bottom = r.top + ch + frameH;
            break;
        case WMSZ_RIGHT:
            r.right = r.left + cw + frameW;
            r.bottom = r.top + ch + frameH;
            break;
        case WMSZ_TOP:
            r.top = r.bottom - ch - frameH;
            r.right = r.left + cw + frameW;
            break;
        case WMSZ_BOTTOM:
            r.bottom = r.top + ch + frameH;
            r.right = r.left + cw + frameW;
            break;
        case WMSZ_TOPLEFT:
            r.left = r.right - cw - frameW;
            r.top = r.bottom - ch - frameH;
            break;
        case WMSZ_TOPRIGHT:
            r.right = r.left + cw + frameW;
            r.top = r.bottom - ch - frameH;
            break;
        case WMSZ_BOTTOMLEFT:
            r.left = r.right - cw - frameW;
            r.bottom = r.top + ch + frameH;
            break;
        case WMSZ_BOTTOMRIGHT:
            r.right = r.left + cw + frameW;
            r.bottom = r.top + ch + frameH;
            break;
        default: break;
    }
    return r;
}

// An edge counts as left or top only if it moved while its opposite stayed; any other size change
// counts as right or bottom. A pure move returns 0, which is no WMSZ code, so AspectRect then
// changes nothing.
uint32_t DraggedEdge(const RECT& before, const RECT& after) {
    const bool wider = (after.right - after.left) != (before.right - before.left);
    const bool taller = (after.bottom - after.top) != (before.bottom - before.top);
    const bool left = wider && after.left != before.left && after.right == before.right;
    const bool top = taller && after.top != before.top && after.bottom == before.bottom;
    if (wider && taller)
        return left ? (top ? WMSZ_TOPLEFT : WMSZ_BOTTOMLEFT) : (top ? WMSZ_TOPRIGHT : WMSZ_BOTTOMRIGHT);
    if (wider) return left ? WMSZ_LEFT : WMSZ_RIGHT;
    if (taller) return top ? WMSZ_TOP : WMSZ_BOTTOM;
    return 0;
}

RECT SizingRect(uint32_t edge, const RECT& proposed, int32_t frameW, int32_t frameH, int32_t W, int32_t H,
                const RECT& v) {
    const RECT r = AspectRect(edge, proposed, frameW, frameH, W, H);
    const int32_t vx = v.left, vy = v.top, vw = v.right - v.left, vh = v.bottom - v.top;
    int32_t left = std::min(std::max(r.left, vx), vx + vw - 20);
    int32_t top = r.top;
    if (top > vy + vh - 20) top = vy + vh - 20;
    if (top < vy + 5) top = vy + 5;  // the lower limit wins
    if (left < vx) left = vx;
    const int32_t dx = left - r.left, dy = top - r.top;
    // Position limits shift the whole rectangle, which preserves the size AspectRect settled. With
    // v starting at 0, a top of -30 becomes 5 and the bottom also moves down by 35.
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

namespace {
RECT Joined(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
// What joining adds beyond the two parts' own areas (their overlap counted twice, so a
// part inside another adds nothing).
int64_t JoinCost(const RECT& a, const RECT& b) { return Area(Joined(a, b)) - Area(a) - Area(b); }
// Joining costs less than drawing and showing a part of its own.
constexpr int64_t kJoinSlack = 32 * 32;
}  // namespace

// Empty rectangles are dropped. In a list built only through here, every two parts left cost more
// than kJoinSlack to join.
void AddChangedPart(std::vector<RECT>* parts, const RECT& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    RECT add = r;
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < parts->size(); ++i)
            if (JoinCost((*parts)[i], add) <= kJoinSlack) {
                // The grown rectangle may now be near parts already passed over, so the search
                // starts again from the first. Two 10x10 parts with a 10-pixel gap side by side
                // add only 100 pixels and are joined.
                add = Joined((*parts)[i], add);
                parts->erase(parts->begin() + std::ptrdiff_t(i));
                joined = true;
                break;
            }
    }
    parts->push_back(add);
    // Over the limit, the pair that wastes the least area is joined regardless of the slack.
    while (parts->size() > kMaxChangedParts) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < parts->size(); ++i)
            for (size_t j = i + 1; j < parts->size(); ++j)
                if (const int64_t c = JoinCost((*parts)[i], (*parts)[j]); c < best) {
                    best = c;
                    bi = i;
                    bj = j;
                }
        const RECT j = Joined((*parts)[bi], (*parts)[bj]);
        // bj is greater than bi, so erasing it first leaves bi's index valid.
        parts->erase(parts->begin() + std::ptrdiff_t(bj));
        parts->erase(parts->begin() + std::ptrdiff_t(bi));
        // Added through the same path because the joined rectangle may now be near others. Two
        // parts went out and one comes in, so the list shrinks and the loop ends.
        AddChangedPart(parts, j);
    }
}

// At a whole-number scale each picture column covers equally many screen columns, so no blending
// is needed: 1280 over 640 is 2 and gives true, 1440 over 800 is 1.8 and gives false.
bool UsePointFilter(float destinationWidth, int32_t frameWidth) {
    if (frameWidth <= 0) return true;
    const float scale = destinationWidth / float(frameWidth);
    return scale == std::floor(scale);
}

// Keeps one entry per size and depth and gathers the refresh rates in it, in the order they arrive
// and without removing repeats.
void AddDisplayMode(std::vector<DisplayMode>& modes, uint32_t width, uint32_t height, int32_t bitsPerPixel,
                    uint32_t refresh) {
    for (DisplayMode& m : modes) {
        if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel) {
            m.refreshRates.push_back(refresh);
            return;
        }
    }
    modes.push_back(DisplayMode{width, height, bitsPerPixel, {refresh}});
}

// Orders by depth, then by pixel count; the stable sort leaves modes of equal area in the order
// they were added.
void SortDisplayModes(std::vector<DisplayMode>& modes) {
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel < b.bitsPerPixel;
        return int64_t(a.width) * a.height < int64_t(b.width) * b.height;
    });
}
