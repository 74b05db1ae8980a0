// Picture information: the layers and pattern strips that a picture's information
// tree (its attachment "info") names, and the frame pictures built from the layer
// "%zoom".
//
// Tree paths, relative to the tree's root:
//   LayerInfo/<name>/<n>/rect    integer array: left, top, right, bottom of instance n
//   LayerInfo/<name>/<n>/option  text
//   PgxInfo/width, PgxInfo/height, PgxInfo/num   frame size and count of a pattern strip
// The instances of a name are numbered from 0; the count is the number found before
// the first missing number. Frame i of a strip lies at x = width * i .. width * (i + 1).
//
// The "PgxInfo" items and "option" are read through the create-or-get accessors, so
// reading a missing one creates it (0 or empty) in the picture's tree; "rect" is only
// looked up.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"

class QLibBgInfo : public QLibObject {
public:
    // Keeps the picture's tree (with a reference) and its rectangle; not the picture.
    explicit QLibBgInfo(IQBg* picture);
    ~QLibBgInfo() override = default;

    // Number of consecutive instances 0, 1, ... of the layer; 0 without a tree or layer.
    int32_t GetLayerCount(const char* name);
    // 0 and the instance's rectangle as stored, or 0x80004005 with *out unchanged
    // (no tree, no instance, no "rect" or not an integer array; missing elements read 0).
    HRESULT GetLayerRect(const char* name, int32_t index, RECT* out);
    // The instance's option text (created empty when missing; owned by the tree), or
    // null without a tree or instance.
    const char* GetLayerOption(const char* name, int32_t index);
    // "PgxInfo/num" when it is 1 or more, else 1 (also without a tree).
    int32_t GetPatternCount();
    // Frame index of the strip, the index held to 0 .. num - 1 and the frame cut to
    // the picture (an empty cut gives {0, 0, 0, 0}); the picture's rectangle when
    // there is no strip. Returns 0.
    HRESULT GetPatternRect(int32_t index, RECT* out);

    IQCDBNode* GetTree() const { return m_info.Get(); }

private:
    IQCDBNode* FindInstance(const char* name, int32_t index);

    ref_ptr<IQCDBNode> m_info;
    RECT m_rect{};
};

int32_t GetBgLayerCount(IQBg* picture, const char* name);
HRESULT GetBgLayerRect(IQBg* picture, const char* name, int32_t index, RECT* out);

// The two parts of a "%zoom" option "<edges>;<centre>": the text before the first
// ';' (at least one character) and, only when it is followed by ';', the next word
// (leading white space skipped, up to the next white space). Anything else leaves a
// part empty. A part equal to "false" (ASCII case ignored) means tiled.
struct ZoomOption {
    bool edgesStretched = true;
    bool centreStretched = true;
};
ZoomOption ParseZoomOption(std::string_view option);

// Builds a picture of width x height from sourceRect of source (null: all of it) by
// the nine-part stretch, with the borders and modes of the source's layer "%zoom":
// instance 0's rect marks the stretchable middle of the first frame (frame size from
// "PgxInfo/width" and "/height", 0 meaning the picture's). Without a "%zoom" rect the
// whole area is stretched. 0x80004005 without a tree; otherwise StretchBorderedBg's
// result.
HRESULT BuildZoomLayerBg(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height, IQBg** out);
// The same into a pointer; empty when the result is negative.
ref_ptr<IQBg> CreateZoomBg(IQBg* source, const RECT* sourceRect, int32_t width, int32_t height);
