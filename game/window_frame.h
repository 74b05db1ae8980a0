// The frame of the game's common windows (message box, yes/no question, menu): a parts
// picture whose layer "%text" marks where the content goes, "%zoom" the middle that
// grows (the borders around it keep their size) and an optional "%tile" the tile of a
// middle that is repeated instead of stretched.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/geometry.h"

struct WindowFrame {
    RECT text{};         // layer 0 of "%text" ({0, 0, 0, 0} without it)
    RECT zoom{};         // layer 0 of "%zoom"
    RECT frame{};        // frame 0 of the pattern strip (the whole picture without a strip)
    SIZE picture{};      // the whole picture
    bool tiled = false;  // a "%tile" layer with a usable (non-empty) rectangle
    RECT tile{};

    // Reads the layers of a picture (all empty without one).
    static WindowFrame Read(IQBg* picture);
    // Grows w and h to the picture's size plus whole tiles (nothing when not tiled).
    void RoundUpToTiles(int32_t* w, int32_t* h) const;
    // The sizes of the fixed border, which a window never goes below.
    int32_t MinWidth() const { return picture.cx - (zoom.right - zoom.left); }
    int32_t MinHeight() const { return picture.cy - (zoom.bottom - zoom.top); }
    // Composes a w x h window from the source rectangle (null: the whole picture): the
    // borders outside "%zoom" kept, the middle stretched, or repeated when tiled.
    // Empty without a picture or when it cannot be built.
    ref_ptr<IQBg> Compose(IQBg* source, const RECT* sourceRect, int32_t w, int32_t h) const;
};

class QLibJob;

// Closes a modal window when its runner returns, also when a frame step throws (the
// quit exception unwinds every modal wait).
struct ModalCloser {
    QLibJob* window;
    ~ModalCloser();
};
