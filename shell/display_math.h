// The arithmetic of the display that does not depend on a window system: the letterbox
// rectangle, the placement of a source rectangle in the frame with its black bands, the
// choice of a display setting, the window's placement on a monitor, the aspect-locked
// resize rule and the presenter's sampling choices. All integer steps truncate as the
// display specifies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/geometry.h"

// Destination of a W × H frame in a client area of cw × ch with a menu strip of m rows
// over the top of a full-screen window: D = {x0, y0, x0 + dw, y0 + dh − m}.
RECT LetterboxRect(int32_t W, int32_t H, int32_t clientWidth, int32_t clientHeight, int32_t menuHeight);

// Where the source rectangle S lands in the frame F = {0, 0, W, H} when it is not
// scaled: the visible part I = S ∩ F, the overhangs and the destination.
struct SourcePlacement {
    bool empty = true;  // I is empty: the frame is filled white
    RECT visible{};     // I
    int32_t dl = 0, dt = 0, dr = 0, db = 0;
    RECT bands[2]{};  // black bands: [0] top or bottom, [1] left or right (empty when none)
};
SourcePlacement PlaceSource(const RECT& S, int32_t W, int32_t H);

// The zoomed case: I = L ∩ S stretched onto {x0, y0, x1, y1} of a W × H frame.
struct ZoomPlacement {
    bool empty = true;
    RECT visible{};
    RECT dest{};
    RECT bands[4]{};  // top, bottom, left, right (empty when none)
};
ZoomPlacement PlaceZoomed(const RECT& S, const RECT& L, int32_t W, int32_t H);

// A display setting as the system lists it.
struct DisplaySetting {
    int32_t width = 0, height = 0, bitsPerPixel = 0;
};
// The depth score of a setting for a target depth; -1 when not accepted.
int32_t DepthScore(int32_t targetDepth, int32_t settingDepth);
// The index of the chosen setting, or -1 when none qualifies.
int32_t ChooseDisplaySetting(const std::vector<DisplaySetting>& settings, int32_t width, int32_t height,
                             int32_t bitsPerPixel);

struct MonitorInfo {
    RECT rect{};
    bool primary = false;
};
// The window rectangle for a client of clientWidth × clientHeight at (x, y) with the
// given frame sizes, moved and shrunk onto the monitor it overlaps most.
RECT PlaceOnMonitor(int32_t clientWidth, int32_t clientHeight, int32_t x, int32_t y, int32_t frameW, int32_t frameH,
                    const std::vector<MonitorInfo>& monitors);

// The aspect-locked resize: the proposed window rectangle r, dragged at edge, becomes a
// client area of the frame's W : H aspect, kept reachable on the virtual screen
// {vx, vy, vx + vw, vy + vh}.
RECT SizingRect(uint32_t edge, const RECT& r, int32_t frameW, int32_t frameH, int32_t W, int32_t H,
                const RECT& virtualScreen);
// The size steps alone: the proposed window rectangle r with the client size of the
// aspect rule, rebuilt around the edge that does not move.
RECT AspectRect(uint32_t edge, const RECT& r, int32_t frameW, int32_t frameH, int32_t W, int32_t H);
// The edge (WMSZ_*) a user dragged to turn the window rectangle before into after: a
// side moved while its opposite stayed is that side, otherwise right and bottom; 0 when
// the size did not change.
uint32_t DraggedEdge(const RECT& before, const RECT& after);
// The client size for a proposed client size.
void AspectClientSize(uint32_t edge, int32_t proposedWidth, int32_t proposedHeight, int32_t W, int32_t H,
                      int32_t* clientWidth, int32_t* clientHeight);

// Adds a changed rectangle to the parts of the frame to show again: a part whose joining
// with it adds little area (a strip of the same columns, a glyph beside a line) takes it
// in, and so on while parts join; a text line and a picture far from it stay apart. More
// than kMaxChangedParts parts join the pair that adds least. Empty rectangles add nothing.
constexpr size_t kMaxChangedParts = 8;
void AddChangedPart(std::vector<RECT>* parts, const RECT& r);

// Presenter sampling: point sampling when the horizontal scale is whole.
bool UsePointFilter(float destinationWidth, int32_t frameWidth);
// Where the texture starts when a menu strip covers the top of the screen.
inline float MenuTextureTop(int32_t menuHeight, int32_t destinationHeight) {
    return float(menuHeight) / float(destinationHeight + menuHeight);
}

// A display mode of the presenter's list.
struct DisplayMode {
    uint32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;
    std::vector<uint32_t> refreshRates;
};
// Adds a listed mode (same size and depth: the rate is appended) and sorts the list
// stably by depth, then area.
void AddDisplayMode(std::vector<DisplayMode>& modes, uint32_t width, uint32_t height, int32_t bitsPerPixel,
                    uint32_t refresh);
void SortDisplayModes(std::vector<DisplayMode>& modes);
