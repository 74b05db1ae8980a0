// Pattern sprites: a parts sprite that shows one frame of a parts picture, the looks of
// a button or an icon in its states side by side. From its state names it picks one of
// six frames: off, on, off with focus, on with focus, disabled, disabled while on.
//
// The picture's information gives the parts rectangle (the "rect" of the layer
// "%parts" with the given index, else frame 0 of the "PgxInfo" strip, else the whole
// picture) and one frame per strip frame: the parts rectangle moved right by the
// frame's left edge. Every rectangle is cut to the picture, and the information is
// only read, never added to (the picture may be a shared cached one).
//
// QLibSpritePattern shows the frames as they are. QLibSpritePatternEx can also redraw
// the frame at its own size by the nine-part stretch, with the borders and stretch
// modes of the "%zoom" layer that lies inside the parts rectangle; it redraws only
// when the frame or its size changes. Both show the frame through a child picture
// sprite. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_parts.h"

// Entries of the frame table.
namespace PatternFrame {
enum : int32_t { Off = 0, On, OffFocus, OnFocus, Disabled, DisabledOn, Count };
}

// What a pattern picture offers: the completed frame table and the frame rectangles.
struct PatternLayout {
    // Entries of -1 fall back: on, off with focus and disabled to off; on with focus
    // and disabled while on to on. Entries past the last frame show the last frame.
    int32_t frames[PatternFrame::Count] = {-1, -1, -1, -1, -1, -1};
    RECT parts{};
    std::vector<RECT> rects;  // one per strip frame, each inside the picture

    // Reads the picture's information (without adding to it). frames may be null (all -1).
    void Build(IQBg* picture, int32_t partsIndex, const int32_t* frameTable);
    // The table entry for the state names, or -1 when the names name no state (none of
    // "off", "on", "disable").
    int32_t Choose(QLibSpriteParts* names) const;
    // The frame rectangle of a table entry, or null for -1.
    const RECT* FrameRect(int32_t entry) const;
};

class QLibSpritePattern : public QLibSpriteParts {
public:
    QLibSpritePattern(IQBg* picture, int32_t partsIndex, const int32_t* frames);
    ~QLibSpritePattern() override;

    // Shows the frame of the state names (nothing changes when they name no state).
    void Update() override;

    const PatternLayout& GetLayout() const { return m_layout; }
    QLibSpriteBg* GetChild() { return m_child.Get(); }

private:
    PatternLayout m_layout;
    ref_ptr<IQBg> m_picture;
    ref_ptr<QLibSpriteBg> m_child;
};

class QLibSpritePatternEx : public QLibSpriteParts {
public:
    // fixedSize: show the frames as they are; otherwise redraw them at the sprite's size.
    QLibSpritePatternEx(IQBg* picture, int32_t partsIndex, const int32_t* frames, bool fixedSize);
    ~QLibSpritePatternEx() override;

    void Update() override;
    // Shows the frame of a table entry (-1: nothing).
    void SetPattern(int32_t frame);

    const PatternLayout& GetLayout() const { return m_layout; }
    QLibSpriteBg* GetChild() { return m_child.Get(); }
    // The frame as last redrawn (null with a fixed size or before the first redraw).
    IQBg* GetFramePicture() { return m_framePicture.Get(); }
    // Left, top, right, bottom border widths of the nine-part redraw.
    const int32_t* GetBorders() const { return m_borders; }
    bool GetStretchEdges() const { return m_stretchEdges; }
    bool GetStretchCentre() const { return m_stretchCentre; }

private:
    bool m_fixedSize;
    PatternLayout m_layout;
    ref_ptr<IQBg> m_picture;
    ref_ptr<IQBg> m_framePicture;
    ref_ptr<QLibSpriteBg> m_child;
    bool m_stretchEdges = true;
    bool m_stretchCentre = true;
    int32_t m_borders[4] = {};
    int32_t m_current = -1;
};

// A width x height picture made from sourceRect of source by the nine-part stretch:
// corners copied, edges and centre stretched (or tiled when their flag is false).
// Empty when that fails.
ref_ptr<IQBg> CreatePartsPicture(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height,
                                 int32_t borderLeft, int32_t borderTop, int32_t borderRight, int32_t borderBottom,
                                 bool stretchEdges, bool stretchCentre);

// Shrinks source into destination (which keeps its size) by area averaging: with
// r = source width / destination width, destination pixel (x, y) is the average of the
// source block [x r, x r + r) x [y r, y r + r), partly covered pixels counting with the
// part covered. Colour only; the alpha bytes become 0. Nothing unless r > 1.
void ShrinkBgArea(IQBg* source, IQBg* destination);
