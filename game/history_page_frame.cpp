/*
 * Parses the stretch option of a page picture, then builds and shares the stretched state pictures
 * that page frames show. A size change goes through SetSize: at the picture's own frame size
 * nothing is stretched; at another size the cache is asked first, and only a miss reads the
 * "%zoom" layer and builds the pictures. The cache is one static map without a lock, so its calls
 * must stay on one thread, and pointers it hands out end with Clear.
 */
#include "game/history_page_frame.h"

#include <algorithm>
#include <cstring>

#include "game/parts_picture.h"
#include "sprite/pattern_sprite.h"

HistoryPageFrameOption ParseHistoryPageFrameOption(const char* option) {
    HistoryPageFrameOption o;
    if (!option || !*option) return o;
    const char* comma = std::strchr(option, ',');
    if (!comma) {
        o.edges = std::strcmp(option, "true") == 0;
        return o;
    }
    // "true,false" gives edges on and centre off. Only the first four characters count here, while
    // the form without a comma must match as a whole.
    o.edges = std::strncmp(option, "true", 4) == 0;
    o.centre = std::strncmp(comma + 1, "true", 4) == 0;
    return o;
}

// ---- HistoryPageFrameCache

std::map<std::pair<int32_t, int32_t>, HistoryPageFrameCache::Pictures>& HistoryPageFrameCache::Map() {
    static std::map<std::pair<int32_t, int32_t>, Pictures> map;
    return map;
}

const HistoryPageFrameCache::Pictures* HistoryPageFrameCache::Find(int32_t width, int32_t height) {
    const auto it = Map().find({height, width});
    return it == Map().end() ? nullptr : &it->second;
}

HistoryPageFrameCache::Pictures& HistoryPageFrameCache::Add(int32_t width, int32_t height, Pictures pictures) {
    // A std::map leaves its other entries in place on insertion, so references to them stay good.
    // Adding a size again replaces that size's pictures.
    Pictures& entry = Map()[{height, width}];
    entry = std::move(pictures);
    return entry;
}

void HistoryPageFrameCache::Clear() { Map().clear(); }

size_t HistoryPageFrameCache::Size() { return Map().size(); }

// ---- AVGHistoryPageWindow

AVGHistoryPageWindow::AVGHistoryPageWindow(IQBg* picture, uint32_t type, bool actOnRelease)
    : AVGZoomButton(picture, type, actOnRelease) {}

AVGHistoryPageWindow::~AVGHistoryPageWindow() = default;

void AVGHistoryPageWindow::SetSize(int32_t w, int32_t h) {
    QLibSprite::SetSize(w, h);
    const ref_ptr<IQBg> picture = GetPartsPicture();
    const RECT frame = PatternRect(picture.Get(), 0);
    const int32_t fw = RectWidth(frame), fh = RectHeight(frame);
    if (!picture || (w == fw && h == fh)) {
        SetZoomed(false);
        return;
    }
    SetZoomed(true);
    const int32_t frames = std::min(PatternCount(picture.Get()), 6);
    const HistoryPageFrameCache::Pictures* cached = HistoryPageFrameCache::Find(w, h);
    if (!cached) {
        // Without "%zoom" the whole frame is stretched; a rectangle reaching outside the
        // frame keeps no more border than the frame has.
        RECT zoom{0, 0, fw, fh};
        FindLayerRect(picture.Get(), "%zoom", 0, &zoom);
        // Borders are distances from the frame's edges: a frame 100 wide with "%zoom" from 10 to
        // 85 keeps 10 on the left and 15 on the right. The right and bottom limits subtract the
        // opposite border, so two borders together never exceed the frame.
        const int32_t left = std::clamp<int32_t>(zoom.left - frame.left, 0, fw);
        const int32_t top = std::clamp<int32_t>(zoom.top - frame.top, 0, fh);
        const int32_t right = std::clamp<int32_t>(fw - (zoom.right - frame.left), 0, fw - left);
        const int32_t bottom = std::clamp<int32_t>(fh - (zoom.bottom - frame.top), 0, fh - top);
        const HistoryPageFrameOption option = ParseHistoryPageFrameOption(FindLayerOption(picture.Get(), "%zoom", 0));
        HistoryPageFrameCache::Pictures pictures(static_cast<size_t>(std::max(frames, 0)));
        for (int32_t i = 0; i < frames; ++i) {
            // The state frames lie side by side: with frames 100 wide, frame 2 starts 200 to the
            // right of frame 0.
            const RECT source{frame.left + i * fw, frame.top, frame.right + i * fw, frame.bottom};
            if (w > 0 && h > 0)
                pictures[i] = CreatePartsPicture(picture.Get(), &source, w, h, left, top, right, bottom, option.edges,
                                                 option.centre);
        }
        cached = &HistoryPageFrameCache::Add(w, h, std::move(pictures));
    }
    for (size_t i = 0; i < cached->size() && i < 6; ++i) SetStateImage(static_cast<int32_t>(i), (*cached)[i].Get());
}
