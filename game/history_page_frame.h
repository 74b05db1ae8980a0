// The frame each backlog page stands on: a zoom button over the page picture whose
// frames are the six state looks. At the picture's own frame size it shows those
// frames; at any other size it shows pictures built by the nine-part stretch from the
// "%zoom" rectangle (borders kept) and its option "<edges>,<centre>" ("true" stretches,
// anything else repeats). Any "%tile" layer is ignored.
//
// The stretched pictures are shared through HistoryPageFrameCache, so a backlog of many
// pages of a few sizes builds each picture once; the page view empties it when it goes.
// A page picture without "%zoom" is stretched as a whole (no borders kept), so the page
// is still covered. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/ref_ptr.h"
#include "game/zoom_button.h"
#include "image/bg.h"

// The stretch flags of a page picture's "%zoom" option: empty stretches both; a text
// without a comma stretches the edges only when it is exactly "true" (the centre always);
// otherwise the edges when its first four characters are "true" and the centre when the
// four after the first comma are (no spaces skipped).
struct HistoryPageFrameOption {
    bool edges = true;
    bool centre = true;
};
HistoryPageFrameOption ParseHistoryPageFrameOption(const char* option);

// Stretched state pictures shared by all page frames: per size, entry i is frame i's
// picture (at most six). Entries stay until Clear.
class HistoryPageFrameCache {
public:
    using Pictures = std::vector<ref_ptr<IQBg>>;
    // The pictures for that size, or null.
    static const Pictures* Find(int32_t width, int32_t height);
    static Pictures& Add(int32_t width, int32_t height, Pictures pictures);
    static void Clear();
    static size_t Size();

private:
    // Keyed by height first; the width is part of the key so that a frame of another
    // width never gets pictures of the wrong size.
    static std::map<std::pair<int32_t, int32_t>, Pictures>& Map();
};

class AVGHistoryPageWindow : public AVGZoomButton {
public:
    AVGHistoryPageWindow(IQBg* picture, uint32_t type = ButtonType::Push, bool actOnRelease = true);
    ~AVGHistoryPageWindow() override;

    // The frame's size; the state pictures for it come from the cache or are built.
    void SetSize(int32_t width, int32_t height) override;
};
