/*
 * Turns the marker layers of a parts picture into the measurements of a resizable window and
 * builds pictures from them. Read comes first, since RoundUpToTiles and Compose work from the
 * fields it fills.
 */
#include "game/window_frame.h"

#include <cmath>

#include "core/job.h"
#include "game/parts_picture.h"
#include "sprite/pattern_sprite.h"

namespace {

// base + the smallest whole number of tiles that covers size - base.
int32_t RoundUp(int32_t size, int32_t base, int32_t tile) {
    // For size 205, base 100 and tile 30, 105 / 30 rounds up to 4 tiles, giving 220.
    return static_cast<int32_t>(base + std::ceil(static_cast<double>(size - base) / tile) * tile);
}

}  // namespace

WindowFrame WindowFrame::Read(IQBg* picture) {
    WindowFrame f;
    if (!picture) return f;
    f.text = LayerRectOrEmpty(picture, "%text");
    f.zoom = LayerRectOrEmpty(picture, "%zoom");
    f.frame = PatternRect(picture, 0);
    f.picture = PictureSize(picture);
    // A tile without width or height cannot cover anything: such a layer is ignored.
    f.tiled = FindLayerRect(picture, "%tile", 0, &f.tile) && RectWidth(f.tile) > 0 && RectHeight(f.tile) > 0;
    return f;
}

void WindowFrame::RoundUpToTiles(int32_t* w, int32_t* h) const {
    if (!tiled) return;
    *w = RoundUp(*w, picture.cx, RectWidth(tile));
    *h = RoundUp(*h, picture.cy, RectHeight(tile));
}

ref_ptr<IQBg> WindowFrame::Compose(IQBg* source, const RECT* sourceRect, int32_t w, int32_t h) const {
    if (!source || w <= 0 || h <= 0) return ref_ptr<IQBg>();
    // Right and bottom borders are distances from the picture's far edges: a width of 100 with
    // zoom.right at 80 keeps 20.
    return CreatePartsPicture(source, sourceRect, w, h, zoom.left, zoom.top, picture.cx - zoom.right,
                              picture.cy - zoom.bottom, !tiled, !tiled);
}

ModalCloser::~ModalCloser() {
    // A window without a parent is not closed again.
    if (window && window->GetParent()) window->Close();
}
