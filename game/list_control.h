// The scrolling list of the game's screens (backlog, gallery, save and load). It owns
// no items: the owner fills an item container and hands the list a provider that
// answers it. The list places the items in rows and columns inside the list rectangle
// (top-down, or bottom-up with the first item at the bottom), scrolls them with a
// short animation, hides the items outside the clip rectangle (and takes those not
// near the view out of the job tree until they come near again, so that a frame walks
// only the items it shows), drives an optional scroll thumb and scroll buttons, queues
// their events for the owner, and schedules the items' prepare and realize work
// (visible items first, one realize at a time on the list's worker pool, started when
// the last is through, the synchronous prepare pass within a few milliseconds per
// frame, so that preparing a long list never makes a frame slow; optionally only the
// items near the view, which give their content up again once far). Main thread only.
//
// Scroll position: the pixel offset of the content; 0 shows the first item at the list
// rectangle's start edge.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/callback.h"
#include "core/counter.h"
#include "core/ref_ptr.h"
#include "game/list_parts.h"
#include "game/list_parts_workers.h"
#include "game/repeat_button.h"
#include "game/scroll_pick.h"
#include "image/bg.h"
#include "sprite/sprite.h"

class AvgListControl : public QLibSprite {
public:
    using ItemSource = IQCallbackProc_r0<AvgListItemContainer*>;
    // The prepare pass stops after the first item that ends later than this (ms) after
    // the pass began: well below a frame, so that preparing never makes a frame slow.
    static constexpr uint32_t kPrepareBudget = 4;

    // workers: the pool the items' preparation runs on; null makes one of the default
    // size when it is first needed.
    explicit AvgListControl(std::unique_ptr<AvgListWorkers> workers = nullptr);
    ~AvgListControl() override;

    void Update() override;

    // Visibility of the scroll thumb and of the scroll buttons (not of the items).
    virtual void ShowControls(bool visible);
    virtual void Arrange();
    // The horizontal offset of the next column / the vertical offset of the next row.
    virtual int32_t ItemLeft(int32_t offset, SIZE itemSize, int32_t row, int32_t column);
    virtual int32_t ItemTop(int32_t offset, SIZE itemSize, int32_t row, int32_t column);

    // Keeps the first provider given (a later one is ignored), resets the content height
    // and attaches every present item of the container.
    void SetItemSource(ItemSource* provider);
    void AttachItem(int32_t index, AvgListParts* item);
    AvgListItemContainer* GetContainer();
    int32_t GetItemCount();
    AvgListParts* GetItem(int32_t index);
    int32_t ClampIndex(int32_t index);
    bool RemoveItem(int32_t index);

    void ScrollUp(int32_t steps);
    void ScrollDown(int32_t steps);
    void ScrollTo(int32_t position);
    // Scrolls the item into the list rectangle; with focus, the item takes the keyboard
    // focus once it is inside (at the first idle frame after a scroll).
    void EnsureVisible(int32_t index, bool focus);
    void SetContentHeight(int32_t height);

    int32_t AddScrollButton(int32_t x, int32_t y, IQBg* partsImage, const AvgUICallbackStatus& status);
    void SetScrollPick(IQBg* partsImage, const RECT& track, const AvgUICallbackStatus& status);
    void SetKeyboardNavigation(bool on) { m_keyboardNavigation = on; }
    void SetPrepareBudget(uint32_t ms) { m_prepareBudget = ms; }
    // Items kept in the job tree before and after the shown ones (0: the shown ones).
    void SetNearItems(int32_t count) {
        m_nearItems = count < 0 ? 0 : count;
        m_placed.clear();
    }
    // With on, only the items kept in the job tree are prepared and realized; an item that
    // leaves that range gives up its content (AvgListParts::Unrealize) and is prepared and
    // realized again when it comes back, so that the list holds the pictures of about a
    // page whatever its length. Every item is given its size (RequestSize) before it is
    // placed. Off by default: every item is prepared and realized once.
    void SetRealizeNearOnly(bool on) {
        m_nearOnly = on;
        m_placed.clear();
    }
    // The items that hold prepared or realized content (near-only lists).
    size_t GetHeldCount() const { return m_held.size(); }
    // True for a near-only list whose container makes its items on demand, tiles of one
    // size (AvgListItemContainer::MakesItemsOnDemand): the list places every entry in a
    // grid of the first item's size and the gaps, asks the container only for the items
    // near its view and lets it drop the others, so that its work and memory follow the
    // page, not the length of the list.
    bool IsGrid();

    void PushEvent(const AvgUICallbackStatus& status) { m_events.push_back(status); }
    std::string PeekEventName() const { return m_events.empty() ? std::string() : m_events.front().name; }
    bool PopEvent(AvgUICallbackStatus* status);

    // Settings; the owner sets them before SetItemSource.
    void SetStepsPerPage(int32_t steps) { m_stepsPerPage = steps < 1 ? 1 : steps; }
    void SetStepScrollTime(int32_t ms) { m_stepScrollTime = ms; }
    void SetJumpScrollTime(int32_t ms) { m_jumpScrollTime = ms; }
    void SetGaps(int32_t rowGap, int32_t columnGap) {
        m_rowGap = rowGap;
        m_columnGap = columnGap;
        m_placed.clear();
    }
    void SetBottomUp(bool on) {
        m_bottomUp = on;
        m_placed.clear();
    }
    void SetColumns(int32_t columns) {
        m_columns = columns;
        m_placed.clear();
    }
    void SetListRect(const RECT& rect) {
        m_listRect = rect;
        m_placed.clear();
    }
    void SetListClipRect(const RECT& rect) {
        m_clipRect = rect;
        m_placed.clear();
    }

    int32_t GetColumns() const { return m_columns; }
    int32_t GetContentHeight() const { return m_contentHeight; }
    int32_t GetScrollPosition() const { return m_scrollPosition; }
    int32_t GetScrollTarget() const { return m_scrollTarget; }
    int32_t GetScrollPhase() const { return m_scrollCounter.GetPhase(); }
    int32_t GetFirstVisible() const { return m_firstVisible; }
    int32_t GetLastVisible() const { return m_lastVisible; }
    bool IsAllRealized() const { return m_allRealized; }
    AvgScrollPick* GetScrollPick() { return m_scrollPick.Get(); }
    size_t GetScrollButtonCount() const { return m_scrollButtons.size(); }
    AVGPtButton* GetScrollButton(size_t i) { return i < m_scrollButtons.size() ? m_scrollButtons[i].Get() : nullptr; }

    // The list's worker pool (made now when there is none yet): its items' realizes and
    // the owner's own work. It lives as long as the list; its end drops a realize
    // still queued and waits for one that runs.
    AvgListWorkers& Workers();

    // The lowest index of an item turned on that is still on and listed, other than
    // except. Looks at the items turned on, not at the whole list.
    bool FindOnItem(int32_t except, int32_t* index);

protected:
    // The worker, collect and prepare passes; answers whether anything changed.
    bool RealizeStep();
    // RealizeStep of a near-only list: the same passes over the near range, after the items
    // that left it have given up their content.
    bool RealizeNearStep(AvgListItemContainer* container);
    // Hands a finished realize to its item (OnRealized) and lets go of it; true when one
    // had finished.
    static bool CollectRealized(AvgListParts* item);
    // The items within the near count of the shown ones join the job tree; with all,
    // every other item leaves it (else only the near range is looked at).
    void KeepNearItems(bool all);
    // KeepNearItems over the entries from..to only.
    void KeepNearRange(AvgListItemContainer* container, int32_t from, int32_t to);
    // Moves the items to the scroll position from the places the last Arrange gave them,
    // looking only at the items near the view before and after; false (nothing done) when
    // those places no longer hold (other items, other sizes, another count).
    bool ArrangeScrolled();
    // The top of an item as Arrange would place it, from the last placement when it holds.
    int32_t PlacedTop(int32_t index, AvgListParts* item);
    // The grid of an on-demand list: its tile size (from the first item), the items kept
    // in the job tree, the arrange and the near pass over the entries near the view.
    SIZE GridTile(AvgListItemContainer* container);
    // The top of an entry's tile in the list's coordinates, as scrolled now; the height of
    // count entries' rows.
    int32_t GridY(int32_t index) const;
    int32_t GridHeight(int32_t count) const;
    void ArrangeGrid(AvgListItemContainer* container);
    void KeepGridItems(AvgListItemContainer* container, int32_t from, int32_t to);
    // Puts an entry's item at its place in the grid, shown when it is in the visible range
    // (and anything is shown).
    void PlaceGridItem(int32_t index, AvgListParts* item, bool anyShown);
    // An item coming into the list's view: clipped to it, linked for the keys, to be realized.
    void JoinView(AvgListParts* item);
    // An item of the grid joins the list (index, record, clip, focus links, size) when it
    // is made.
    void JoinGridItem(int32_t index, AvgListParts* item);
    int32_t MaxScroll() const;
    bool Scrollable() const;
    void StartScroll(int32_t target, int32_t duration);
    // Moves the thumb (unless it is being dragged) to a scroll value clamped to its range.
    void MoveThumbTo(int32_t value);
    int32_t Columns() const { return m_columns > 0 ? m_columns : 1; }

private:
    bool m_keyboardNavigation = false;
    uint32_t m_prepareBudget = kPrepareBudget;
    int32_t m_nearItems = 0;
    bool m_nearOnly = false;
    // Near-only lists: the items seen prepared or realizing in the near range, which give
    // their content up once they are outside it (or out of the list).
    std::vector<ref_ptr<AvgListParts>> m_held;
    std::deque<AvgUICallbackStatus> m_events;
    ref_ptr<ItemSource> m_itemSource;
    int32_t m_stepsPerPage = 10;
    int32_t m_stepScrollTime = 20;
    int32_t m_jumpScrollTime = 100;
    int32_t m_rowGap = 10;
    int32_t m_columnGap = 10;
    bool m_bottomUp = false;
    int32_t m_columns = 0;
    std::vector<ref_ptr<AVGPtButton>> m_scrollButtons;
    ref_ptr<AvgScrollPick> m_scrollPick;
    int32_t m_contentHeight = 0;
    RECT m_listRect{};
    RECT m_trackRect{};
    RECT m_clipRect{};
    int32_t m_scrollStart = 0;
    int32_t m_scrollTarget = 0;
    int32_t m_scrollPosition = 0;
    int32_t m_scrollDuration = 0;
    QLibTimeCounter m_scrollCounter;
    bool m_allRealized = false;
    int32_t m_lastVisible = 0;
    int32_t m_firstVisible = 0;
    bool m_layoutDirty = false;
    int32_t m_lastFocused = -1;
    int32_t m_pendingEnsureVisible = -1;
    int32_t m_focusAfterScroll = -1;
    std::unique_ptr<AvgListWorkers> m_workers;
    // Where the last Arrange put each entry, before scrolling: kept only when every entry
    // has an item and the tops and bottoms never go back up the list, so that the shown
    // entries are one run found by a binary search. Empty when not kept.
    struct Placement {
        AvgListParts* item;
        int32_t left;
        int32_t top;
        SIZE size;
    };
    std::vector<Placement> m_placed;
    AvgListItemContainer* m_placedContainer = nullptr;
    int32_t m_placedTotal = 0;
    // Set when more than the scroll position may have changed since the last Arrange.
    bool m_arrangeAll = false;
    // Set when items far from the view keep the places of an earlier scroll position.
    bool m_placesStale = false;
    // Grid lists: the tile size (cx 0 while unknown) and the items in the job tree.
    SIZE m_tile{0, 0};
    std::vector<ref_ptr<AvgListParts>> m_gridItems;
    std::shared_ptr<AvgListOnRecord> m_onRecord = std::make_shared<AvgListOnRecord>();
    AvgListItemContainer* m_onRecordContainer = nullptr;
    int32_t m_onRecordCount = -1;
};
