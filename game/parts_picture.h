// The game's parts pictures: window frames, buttons and cursors under
// "pic/parts/common/", whose picture information names the layers the widgets lay
// themselves out by ("%text", "%zoom", "%tile", "%parts", state names ...).
//
// Pictures come through the process-wide image manager and may be shared cached
// objects: layers and options are only looked up, never added to the tree.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/geometry.h"
#include "sprite/sprite_bg.h"

// Load flags of the game's parts pictures.
constexpr uint32_t kPartsLoadFlags = 5;

// The named picture, or empty. A picture that cannot be loaded is reported with its
// name on the system log; the widget then goes on without it.
ref_ptr<IQBg> LoadPartsPicture(const char* name);

// A new picture sprite (made by class through the interface manager when it can).
ref_ptr<QLibSpriteBg> NewPictureSprite();

// Rectangle of layer instance index cut to the picture ({0, 0, 0, 0} when nothing of it
// lies inside), or false (out untouched) when the picture has none (or no picture is
// given).
bool FindLayerRect(IQBg* picture, const char* name, int32_t index, RECT* out);
// Rectangle of layer instance 0, or {0, 0, 0, 0} without it.
RECT LayerRectOrEmpty(IQBg* picture, const char* name);
// Option text of a layer instance, or null (the tree is only read).
const char* FindLayerOption(IQBg* picture, const char* name, int32_t index);
// Number of consecutive instances of the layer; 0 without a picture.
int32_t LayerCount(IQBg* picture, const char* name);
// Frame index of the picture's pattern strip (the whole picture without a strip);
// {0, 0, 0, 0} without a picture.
RECT PatternRect(IQBg* picture, int32_t index);
// Number of frames of the picture's pattern strip (1 without a strip, 0 without a picture).
int32_t PatternCount(IQBg* picture);
// Width and height of a picture; 0, 0 without one.
SIZE PictureSize(IQBg* picture);

inline int32_t RectWidth(const RECT& r) { return r.right - r.left; }
inline int32_t RectHeight(const RECT& r) { return r.bottom - r.top; }
