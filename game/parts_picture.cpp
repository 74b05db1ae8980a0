/*
 * Loads parts pictures and reads the layer and pattern data stored with them. Rectangles and layer
 * counts go through QLibBgInfo, while option texts and the frame count are read straight from the
 * information tree. The lookups accept a null picture and answer with an empty or zero result, so
 * a widget whose picture failed to load can still call them.
 */
#include "game/parts_picture.h"

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "image/bg_info.h"
#include "sprite/sprite_factories.h"
#include "storage/cdb_node.h"

ref_ptr<IQBg> LoadPartsPicture(const char* name) {
    ref_ptr<IQBg> picture = LoadBg(name, kPartsLoadFlags);
    if (!picture) QLibSystemLog().Printf("部品画像を読めません: %s", name ? name : "");
    return picture;
}

ref_ptr<QLibSpriteBg> NewPictureSprite() {
    ref_ptr<QLibSpriteBg> sprite = CreateSpriteBg();
    // Falls back to direct construction when the factory function yields nothing.
    if (!sprite) sprite = MakeRef<QLibSpriteBg>();
    return sprite;
}

bool FindLayerRect(IQBg* picture, const char* name, int32_t index, RECT* out) {
    RECT r{};
    if (!picture || !out || QLibFailed(QLibBgInfo(picture).GetLayerRect(name, index, &r))) return false;
    // Layers mark places inside their picture: a rectangle reaching outside (or an
    // inverted one, from a damaged file) is cut to it, so sizes computed from layers
    // stay within the picture's.
    const RECT whole{0, 0, PictureSize(picture).cx, PictureSize(picture).cy};
    // A layer lying wholly outside still counts as found: the result is true with an empty
    // rectangle.
    if (!IntersectRects(out, &r, &whole)) *out = RECT{0, 0, 0, 0};
    return true;
}

RECT LayerRectOrEmpty(IQBg* picture, const char* name) {
    // Zeroed beforehand because FindLayerRect leaves it untouched on failure. A missing layer and
    // one outside the picture therefore look alike here.
    RECT r{0, 0, 0, 0};
    FindLayerRect(picture, name, 0, &r);
    return r;
}

const char* FindLayerOption(IQBg* picture, const char* name, int32_t index) {
    IQCDBNode* tree = picture ? picture->GetInfoNode() : nullptr;
    if (!tree) return nullptr;
    IQCDBData* item = tree->GetData(QLibFormatString("LayerInfo/%s/%d/option", name, index).c_str());
    // The type is checked before the cast, which does no check itself.
    if (!item || item->GetType() != QLIB_CDB_STRING) return nullptr;
    return static_cast<IQCDBDataString*>(item)->Get();
}

int32_t LayerCount(IQBg* picture, const char* name) { return picture ? QLibBgInfo(picture).GetLayerCount(name) : 0; }

RECT PatternRect(IQBg* picture, int32_t index) {
    RECT r{0, 0, 0, 0};
    if (picture) QLibBgInfo(picture).GetPatternRect(index, &r);
    return r;
}

int32_t PatternCount(IQBg* picture) {
    if (!picture) return 0;
    IQCDBNode* tree = picture->GetInfoNode();
    IQCDBData* item = tree ? tree->GetData("PgxInfo/num") : nullptr;
    if (!item || item->GetType() != QLIB_CDB_LONG) return 1;
    const int32_t n = static_cast<IQCDBDataLong*>(item)->Get();
    // A stored count below 1 is raised to 1, so 0 is returned just for a null picture.
    return n < 1 ? 1 : n;
}

SIZE PictureSize(IQBg* picture) {
    SIZE s{0, 0};
    if (picture) picture->GetSize(&s.cx, &s.cy);
    return s;
}
