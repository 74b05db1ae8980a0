// AvgHistoryPageview: the backlog's list of pages, newest at the bottom, one
// AvgHistoryPageSprite per page of the history tree, over the backlog picture
// "pic/parts/history/history.png" whose layers place the list ("%pagearea"), the scroll
// buttons ("%btn_up", "%btn_down"), the scroll track ("%scr_base") and the thumb's track
// ("%scr_area").
//
// History tree: "info/num" pages; "history/%d" the page node of page i (0 is the page on
// the screen when the backlog opened); "save/%d" the snapshot stored with page i, whose
// Binary "thumbnail" is the JPEG picture of page i + 1. Page 0's picture is the screen
// picture the backlog took (or the back buffer at half size), JPEG-encoded here. Pages
// read their stored pictures in place: the view keeps the tree, and each stream keeps
// the bytes it reads alive.
//
// Events for the owner (AvgListControl::PopEvent): "btn_up", "btn_down", "scr_pick" (the
// thumb's position), and from the pages "voice", "load", "screenupdate" with the page
// index as value and record index. Resume buttons are never offered while the game runs
// a gallery scene replay (scenario variable "%memory%" not 0).
//
// While a page asks for its enlarged picture (QueryFlag), the view grows that picture
// over kZoomTime ms from the page's thumbnail to its own size in the middle of the
// screen, shows it, and fades it out over kZoomTime ms once the page stops asking or
// leaves the visible range. One zoom at a time.
//
// Going away, the view waits for its pages' workers and empties HistoryPageFrameCache.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/callback.h"
#include "core/counter.h"
#include "core/ref_ptr.h"
#include "game/history_page_sprite.h"
#include "game/list_control.h"
#include "image/bg.h"
#include "sprite/sprite_bg.h"
#include "storage/cdb_node.h"

class IQScPlayer;

class AvgHistoryPageview : public AvgListControl {
public:
    using PageContainer = AvgDefaultListItemContainer<AvgHistoryPageSprite>;

    // Zoom phases.
    enum ZoomPhase : int32_t { ZoomGrowing = 0, ZoomShown = 1, ZoomFading = 2, ZoomIdle = 3 };
    static constexpr int32_t kZoomTime = 300;
    static constexpr int32_t kZoomPriority = 100;
    // The header strip over the pages (which, like the background, have priority 0).
    static constexpr int32_t kHeaderPriority = 1;
    // List settings.
    static constexpr int32_t kStepScrollTime = 100;
    static constexpr int32_t kJumpScrollTime = 0;
    // The options page 0's picture is encoded with.
    static constexpr const char* kScreenJpegOptions = "<jpeg quality=50 baseline=enable method=fast>";

    // player: the scenario player (may be null); history: the history tree (null gives
    // an empty list with nothing else); screenPicture: page 0's picture, or null for the
    // back buffer at half size.
    AvgHistoryPageview(IQScPlayer* player, IQCDBNode* history, IQBg* screenPicture);
    ~AvgHistoryPageview() override;

    // The list's step, then the zoom step.
    void Update() override;

    // The pages (the item source's answer); null for a view without a history.
    AvgListItemContainer* GetContainer();
    PageContainer* GetPages() { return m_items.Get(); }
    AvgHistoryPageSprite* GetPage(int32_t index) { return m_items ? m_items->GetTypedItem(index) : nullptr; }

    int32_t GetZoomPhase() const { return m_zoomCounter.GetPhase(); }
    int32_t GetZoomedIndex() const { return m_zoomedIndex; }
    QLibSpriteBg* GetZoomSprite() { return m_zoomSprite.Get(); }
    const RECT& GetZoomStartRect() const { return m_zoomStart; }
    const RECT& GetZoomEndRect() const { return m_zoomEnd; }
    QLibSpriteBg* GetBackground() { return m_background.Get(); }
    QLibSpriteBg* GetHeader() { return m_header.Get(); }
    QLibSpriteBg* GetScrollTrack() { return m_scrollTrack.Get(); }
    // Whether the backlog was opened during a gallery scene replay.
    bool IsReplay() const { return m_replay; }

    // The value at time t of a zoom running from a to b (growth curve, kZoomTime long).
    static int32_t ZoomValue(int32_t a, int32_t b, int32_t t);
    // The fade's opacity at time t.
    static uint8_t FadeAlpha(int32_t t);

private:
    // A JPEG stream of page 0's picture: screenPicture, else the back buffer halved.
    static ref_ptr<IQStream> EncodeScreenPicture(IQBg* screenPicture);
    void ZoomStep();
    void ShowZoomed(const RECT& r, uint8_t alpha);

    ref_ptr<IQCDBNode> m_history;
    ref_ptr<QLibSpriteBg> m_background;
    ref_ptr<QLibSpriteBg> m_header;
    ref_ptr<QLibSpriteBg> m_zoomSprite;
    ref_ptr<QLibSpriteBg> m_scrollTrack;
    QLibTimeCounter m_zoomCounter;
    RECT m_zoomStart{};
    RECT m_zoomEnd{};
    int32_t m_zoomedIndex = -1;
    ref_ptr<PageContainer> m_items;
    bool m_replay = false;
};
