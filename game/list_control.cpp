/*
 * Lays the items of an item source out in rows inside a list rectangle, scrolls them over time and
 * prepares their content a little each frame. Update drives it: it moves the scroll position, runs
 * one realize step, follows the keyboard focus and then arranges when the layout is dirty. Arrange
 * visits each entry and records where it stands, so that ArrangeScrolled can later move only the
 * entries near the view and hand back to Arrange when that record no longer fits. A near-only list
 * whose container makes items on demand takes a third way, the grid, which reckons places from the
 * size of one tile. These ways share the visible range, and the near range around it decides which
 * items are children of this list.
 */
#include "game/list_control.h"

#include <algorithm>
#include <utility>

#include "platform/clock.h"
#include "sprite/ui_sprite.h"

namespace {

int32_t RectH(const RECT& r) { return r.bottom - r.top; }
int32_t RectW(const RECT& r) { return r.right - r.left; }

SIZE ItemSizeOf(AvgListParts* item) {
    int32_t w = 0, h = 0;
    item->GetSize(&w, &h);
    return SIZE{w, h};
}

}  // namespace

// The workers may be null; Workers() then makes a set at its first use. The counter's second
// argument is the phase Update reads: 0 at rest, 1 while a scroll runs, 2 for the one frame after
// its end.
AvgListControl::AvgListControl(std::unique_ptr<AvgListWorkers> workers) : m_workers(std::move(workers)) {
    m_scrollCounter.Start(0, 0);
}

AvgListControl::~AvgListControl() = default;

AvgListWorkers& AvgListControl::Workers() {
    if (!m_workers) m_workers = std::make_unique<AvgListWorkers>();
    return *m_workers;
}

void AvgListControl::ShowControls(bool visible) {
    if (m_scrollPick) m_scrollPick->SetVisible(visible ? 1 : 0);
    for (auto& button : m_scrollButtons) button->SetVisible(visible ? 1 : 0);
}

// The left offset of the next column, from the list's left edge: offset 100, width 80 and a gap of
// 5 give 185.
int32_t AvgListControl::ItemLeft(int32_t offset, SIZE itemSize, int32_t, int32_t) {
    return offset + itemSize.cx + m_columnGap;
}

int32_t AvgListControl::ItemTop(int32_t offset, SIZE itemSize, int32_t, int32_t) {
    return offset + itemSize.cy + m_rowGap;
}

// The source is asked at each call and nothing is cached, so the container can differ from one
// frame to the next. That is why the placement and the on record each remember the container they
// were made from.
AvgListItemContainer* AvgListControl::GetContainer() { return m_itemSource ? m_itemSource->Invoke() : nullptr; }

int32_t AvgListControl::GetItemCount() {
    AvgListItemContainer* container = GetContainer();
    return container ? container->GetCount() : 0;
}

AvgListParts* AvgListControl::GetItem(int32_t index) {
    AvgListItemContainer* container = GetContainer();
    return container ? container->GetItem(index) : nullptr;
}

// An empty list gives 0, which names no entry, so callers must still check the item they get. With
// 5 entries, 9 becomes 4 and -3 becomes 0.
int32_t AvgListControl::ClampIndex(int32_t index) {
    const int32_t count = GetItemCount();
    if (count <= 0) return 0;
    return std::clamp(index, 0, count - 1);
}

bool AvgListControl::RemoveItem(int32_t index) {
    AvgListItemContainer* container = GetContainer();
    // Fetched before Erase, because afterwards the same index names the entry that followed.
    AvgListParts* item = container ? container->GetItem(index) : nullptr;
    // The item leaves the job tree with the list, or it would go on showing where it was.
    if (item && item->GetParent() == this) item->Close();
    if (!container || !container->Erase(index)) return false;
    // The entries after the erased one move up a place, so the whole list is placed again at once
    // and the old placement is dropped.
    Arrange();
    return true;
}

void AvgListControl::SetItemSource(ItemSource* provider) {
    // AttachItem adds row by row to the content height, so it has to start from zero.
    SetContentHeight(0);
    if (!provider) return;
    if (!m_itemSource) m_itemSource = ref_ptr<ItemSource>(provider);
    AvgListItemContainer* container = GetContainer();
    if (!container) return;
    if (IsGrid()) {
        // Only the first item is asked for: its size makes the grid's tiles.
        m_placed.clear();
        m_tile = SIZE{0, 0};
        m_allRealized = false;
        // Has to come before GridHeight: it settles the tile size and, if none was set, the column
        // count from which the height is reckoned.
        GridTile(container);
        SetContentHeight(GridHeight(container->GetCount()));
        return;
    }
    auto attach = MakeFunctionCallback<void(int, AvgListParts*)>(
        [this](int index, AvgListParts* item) { AttachItem(index, item); });
    container->ForEachCallback(attach.Get());
}

// Gives a new item what it needs to be shown and reached here: the clip rectangle and, for
// keyboard use, links to the nearest neighbour on each side. Clearing m_allRealized makes
// RealizeStep scan the list again, which it stops doing once the items it knows are finished.
void AvgListControl::JoinView(AvgListParts* item) {
    item->SetClipRect(&m_clipRect);
    if (m_keyboardNavigation) {
        FocusLinks links;
        links.left = links.right = links.up = links.down = FocusLink::Code(FocusLink::kNearest);
        item->SetFocusLinks(&links);
    }
    m_allRealized = false;
}

void AvgListControl::AttachItem(int32_t index, AvgListParts* item) {
    if (!item) return;
    // The recorded places lack this entry. With the record empty ArrangeScrolled refuses, so the
    // next layout is a full one.
    m_placed.clear();
    item->SetListIndex(index);
    item->SetOnRecord(m_onRecord);
    // A list that keeps only the items near its view takes them in when it arranges
    // them: a long list never holds all of its items as children, even for a moment.
    if (!m_nearOnly) AddChild(item, 0);
    // A column count of 0 means it is derived from the first item, so index 0 must be attached
    // before the others. A list 640 wide with items 200 wide gets 3 columns; the gap is not
    // counted. An item without width, or wider than the list, gives 1.
    if (m_columns == 0 && index == 0) {
        item->RequestRealize();
        const SIZE size = ItemSizeOf(item);
        if (size.cx != 0) m_columns = RectW(m_listRect) / size.cx;
        if (m_columns <= 0) m_columns = 1;
    }
    // Items are prepared at once only until the content fills the clip height. The rest wait for
    // RealizeStep, which spreads them over frames.
    if (m_contentHeight < RectH(m_clipRect) && !item->IsRealizeRequested()) item->RequestRealize();
    if (m_nearOnly) item->RequestSize();
    const int32_t columns = Columns();
    // Only the first item of a row adds height: with 3 columns those are the indexes 0, 3, 6 and
    // so on. The gap goes before each row but the first.
    if (columns == 1 || index % columns == 0) {
        int32_t height = m_contentHeight;
        if (height != 0) height += m_rowGap;
        SetContentHeight(height + ItemSizeOf(item).cy);
    }
    JoinView(item);
}

// The full pass: places each entry, sets which ones show and rebuilds the record for scrolled
// passes. The record is cleared first, so that leaving early never keeps an outdated one.
void AvgListControl::Arrange() {
    m_arrangeAll = false;
    m_placesStale = false;
    m_placed.clear();
    AvgListItemContainer* container = GetContainer();
    if (!container) return;
    if (IsGrid()) {
        ArrangeGrid(container);
        return;
    }
    const int32_t columns = Columns();
    const int32_t count = container->GetCount();
    std::vector<Placement> placed;
    placed.reserve(static_cast<size_t>(std::max(count, 0)));
    // Stays true while the placement can serve ArrangeScrolled, which takes an entry's index as
    // its position in the record. A missing item would shift the positions after it, so it ends
    // the record.
    bool keep = true;
    int32_t total = 0, left = 0, top = 0;
    bool previousVisible = false;
    for (int32_t i = 0; i < container->GetCount(); ++i) {
        AvgListParts* item = container->GetItem(i);
        if (!item) {
            keep = false;
            continue;
        }
        if (!item->HasOnRecord(m_onRecord.get())) item->SetOnRecord(m_onRecord);
        if (m_nearOnly) item->RequestSize();
        const SIZE size = ItemSizeOf(item);
        // ArrangeScrolled searches by halves, which needs tops and bottoms that never step back
        // from one entry to the next. A row with a tall item followed by a shorter one breaks
        // this, and the list then gets full passes.
        if (keep && !placed.empty()) {
            const Placement& before = placed.back();
            keep = top >= before.top && top + size.cy >= before.top + before.size.cy;
        }
        if (keep) placed.push_back(Placement{item, left, top, size});
        const int32_t row = i / columns, column = i % columns;
        // A row counts with the height of its first item, while the next row's top follows from
        // its last one, so the items of a row are expected to be equally high. The gap added once
        // too often is taken off after the loop.
        if (column == 0) total += m_rowGap + size.cy;
        // In a bottom-up list the first row rests on the lower edge and later rows stack above it;
        // a growing scroll position then moves the items down instead of up.
        const int32_t y =
            m_bottomUp ? m_listRect.bottom + m_scrollPosition - size.cy - top : m_listRect.top - m_scrollPosition + top;
        item->SetPosition(m_listRect.left + left, y, 0);
        if (column == columns - 1) {
            top = ItemTop(top, size, row, column);
            left = 0;
        } else {
            left = ItemLeft(left, size, row, column);
        }
        // An item that only touches an edge of the clip rectangle still counts as shown.
        // ArrangeScrolled and ArrangeGrid use the same limits, so the passes agree on the visible
        // range.
        if (y + size.cy < m_clipRect.top || y > m_clipRect.bottom) {
            item->SetVisible(0);
            if (previousVisible) m_lastVisible = i - 1;
            previousVisible = false;
        } else {
            item->SetVisible(1);
            if (!previousVisible) m_firstVisible = i;
            previousVisible = true;
        }
    }
    // The loop notes the last visible entry when it meets a hidden one after it; if the list ends
    // while still visible, that has to be done here.
    if (previousVisible) m_lastVisible = container->GetCount() - 1;
    SetContentHeight(total - m_rowGap);
    // All entries are checked, not only the near ones: after a change of order an item now far
    // away may still be a child of the list.
    KeepNearItems(true);
    // The loop has joined each item to the on record, so FindOnItem can skip its own joining pass
    // until the container or the count changes.
    m_onRecordContainer = container;
    m_onRecordCount = container->GetCount();
    if (keep && count == container->GetCount()) {
        m_placed = std::move(placed);
        m_placedContainer = container;
        m_placedTotal = total;
    }
}

// The grid needs both: a container that can make an item when asked, and a list that keeps only
// those near the view. Its entries are taken to be as large as the first one.
bool AvgListControl::IsGrid() {
    if (!m_nearOnly) return false;
    AvgListItemContainer* container = GetContainer();
    return container && container->MakesItemsOnDemand();
}

// May be called again for the same item. The index is set each time, since the order can change,
// while the record and the view are joined only once; having the list's record marks an item that
// has joined.
void AvgListControl::JoinGridItem(int32_t index, AvgListParts* item) {
    item->SetListIndex(index);
    item->RequestSize();
    if (item->HasOnRecord(m_onRecord.get())) return;
    item->SetOnRecord(m_onRecord);
    JoinView(item);
}

SIZE AvgListControl::GridTile(AvgListItemContainer* container) {
    // A width of 0 stands for "not measured yet", so the first entry is made and measured once and
    // the size is kept until SetItemSource resets it.
    if (m_tile.cx != 0 || container->GetCount() == 0) return m_tile;
    AvgListParts* first = container->GetItem(0);
    if (!first) return m_tile;
    JoinGridItem(0, first);
    m_tile = ItemSizeOf(first);
    if (m_columns == 0 && m_tile.cx != 0) m_columns = std::max(RectW(m_listRect) / m_tile.cx, 1);
    return m_tile;
}

int32_t AvgListControl::GridY(int32_t index) const {
    // The division drops the column: with 3 columns, index 7 is in row 2, and a tile height of 50
    // with a gap of 4 puts its top at 108.
    const int32_t top = index / Columns() * (m_tile.cy + m_rowGap);
    return m_bottomUp ? m_listRect.bottom + m_scrollPosition - m_tile.cy - top
                      : m_listRect.top - m_scrollPosition + top;
}

int32_t AvgListControl::GridHeight(int32_t count) const {
    // Rounds up so that a row begun counts whole: 10 entries in 3 columns make 4 rows, and with
    // tiles 50 high and a gap of 4 that is 4 * 54 - 4 = 212.
    const int32_t rows = (count + Columns() - 1) / Columns();
    return rows > 0 ? rows * (m_tile.cy + m_rowGap) - m_rowGap : 0;
}

void AvgListControl::ArrangeGrid(AvgListItemContainer* container) {
    const int32_t count = container->GetCount();
    // Measured before Columns() is read, because the first measurement may set the column count.
    const SIZE tile = GridTile(container);
    const int32_t columns = Columns();
    const int32_t rows = (count + columns - 1) / columns;
    SetContentHeight(GridHeight(count));
    // A row shows when its bottom reaches low and its top stays within high (measured from
    // the first row's top), as in ArrangeScrolled.
    const int32_t low = m_bottomUp ? m_listRect.bottom + m_scrollPosition - m_clipRect.bottom
                                   : m_clipRect.top - m_listRect.top + m_scrollPosition;
    const int32_t high = m_bottomUp ? m_listRect.bottom + m_scrollPosition - m_clipRect.top
                                    : m_clipRect.bottom - m_listRect.top + m_scrollPosition;
    // At least 1, so that an unmeasured tile without a gap cannot cause a division by zero.
    const int64_t pitch = std::max(tile.cy + m_rowGap, 1);
    // Rounds towards minus infinity, where plain integer division would round towards zero: -70 by
    // a pitch of 54 gives -2, not -1.
    auto floorDiv = [pitch](int64_t a) { return a >= 0 ? a / pitch : -((-a + pitch - 1) / pitch); };
    // The first row whose bottom reaches low, that is (low - height) / pitch rounded up. With
    // height 50, pitch 54 and low 120 this is row 2, which spans 108 to 158; row 1 ends at 104.
    const int64_t firstRow = std::max<int64_t>(0, -floorDiv(tile.cy - low));
    const int64_t lastRow = std::min<int64_t>(rows - 1, floorDiv(high));
    // With nothing shown the visible range stays as it was, as the full pass leaves it.
    const bool any = firstRow <= lastRow;
    if (any) {
        m_firstVisible = static_cast<int32_t>(firstRow) * columns;
        m_lastVisible = std::min(count - 1, static_cast<int32_t>(lastRow) * columns + columns - 1);
    }
    // The near range is counted in entries, not rows. For an empty container the upper end is -1,
    // so nothing is placed and KeepGridItems lets go of what it held.
    const int32_t from = std::max(m_firstVisible - m_nearItems, 0);
    const int32_t to = std::min(m_lastVisible + m_nearItems, count - 1);
    for (int32_t i = from; i <= to; ++i)
        if (AvgListParts* item = container->GetItem(i)) PlaceGridItem(i, item, any);
    KeepGridItems(container, from, to);
    // Comes last, so that KeepGridItems has already closed the items that left the range and no
    // loop here asks for an entry again after the drop.
    container->DropItemsOutside(from, to);
}

void AvgListControl::PlaceGridItem(int32_t index, AvgListParts* item, bool anyShown) {
    JoinGridItem(index, item);
    item->SetPosition(m_listRect.left + index % Columns() * (m_tile.cx + m_columnGap), GridY(index), 0);
    // With no row in view the visible range still holds older indexes, so the flag is needed to
    // hide the items in it.
    item->SetVisible(anyShown && index >= m_firstVisible && index <= m_lastVisible ? 1 : 0);
}

void AvgListControl::KeepGridItems(AvgListItemContainer* container, int32_t from, int32_t to) {
    // Those that left the range (or the list) leave the job tree; an item closed this frame
    // names this list as its parent until the removal is applied, and comes back on a
    // later pass when it is near again.
    for (size_t i = 0; i < m_gridItems.size();) {
        AvgListParts* item = m_gridItems[i].Get();
        const int32_t index = item->GetListIndex();
        // The range is tested before the container is asked, so an index far away does not make a
        // new item. An item whose index now belongs to another one is let go as well.
        if (index >= from && index <= to && container->GetItem(index) == item) {
            ++i;
            continue;
        }
        if (item->GetParent() == this) item->Close();
        // The last element fills the hole and i stays where it is, so the moved element is
        // examined next. The order of m_gridItems has no meaning.
        m_gridItems[i] = std::move(m_gridItems.back());
        m_gridItems.pop_back();
    }
    for (int32_t i = from; i <= to; ++i) {
        AvgListParts* item = container->GetItem(i);
        if (!item) continue;
        if (!item->GetParent()) {
            // One made since the last arrange (a new entry, another order) takes its place.
            PlaceGridItem(i, item, m_firstVisible <= m_lastVisible);
            AddChild(item, 0);
        }
        if (std::none_of(m_gridItems.begin(), m_gridItems.end(),
                         [item](const ref_ptr<AvgListParts>& kept) { return kept.Get() == item; }))
            m_gridItems.emplace_back(item);
    }
}

// The cheap pass after a scroll: only entries near the old or the new view are touched. It answers
// false, before moving anything, when the container, its count, or an item or size in those ranges
// differs from the record, and Update then runs Arrange.
bool AvgListControl::ArrangeScrolled() {
    AvgListItemContainer* container = GetContainer();
    if (!container || container != m_placedContainer || m_placed.empty()) return false;
    const int32_t count = container->GetCount();
    if (count != static_cast<int32_t>(m_placed.size())) return false;
    // An entry shows when its bottom reaches low and its top stays within high (both
    // measured from the first entry's top, as the placement keeps them).
    const int32_t low = m_bottomUp ? m_listRect.bottom + m_scrollPosition - m_clipRect.bottom
                                   : m_clipRect.top - m_listRect.top + m_scrollPosition;
    const int32_t high = m_bottomUp ? m_listRect.bottom + m_scrollPosition - m_clipRect.top
                                    : m_clipRect.bottom - m_listRect.top + m_scrollPosition;
    // Both searches rely on the order Arrange checked. With entries 40 high, no gap, low 90 and
    // high 190, entry 2 (80 to 120) is the first shown and entry 4 (top 160) the last.
    const auto firstShown = std::partition_point(m_placed.begin(), m_placed.end(),
                                                 [low](const Placement& p) { return p.top + p.size.cy < low; });
    const auto endShown =
        std::partition_point(m_placed.begin(), m_placed.end(), [high](const Placement& p) { return p.top <= high; });
    const bool any = firstShown < endShown;
    // With nothing shown the visible range stays as it was, as a full pass leaves it.
    const int32_t first = any ? static_cast<int32_t>(firstShown - m_placed.begin()) : m_firstVisible;
    const int32_t last = any ? static_cast<int32_t>(endShown - m_placed.begin()) - 1 : m_lastVisible;
    // Taken from the members before they are overwritten below: what was near before must be
    // visited too, to be hidden and closed.
    const int32_t oldFrom = std::max(m_firstVisible - m_nearItems, 0);
    const int32_t oldTo = std::min(m_lastVisible + m_nearItems, count - 1);
    const int32_t newFrom = std::max(first - m_nearItems, 0);
    const int32_t newTo = std::min(last + m_nearItems, count - 1);
    // The entries near the view before and after: every one that was shown or in the job
    // tree, and every one that will be.
    auto forRanges = [&](auto&& visit) {
        for (int32_t i = oldFrom; i <= oldTo; ++i)
            if (!visit(i)) return false;
        for (int32_t i = newFrom; i <= newTo; ++i)
            if ((i < oldFrom || i > oldTo) && !visit(i)) return false;
        return true;
    };
    // The check runs over both ranges before the first item is moved, so a refusal leaves no
    // half-moved list behind.
    const bool holds = forRanges([&](int32_t i) {
        AvgListParts* item = container->GetItem(i);
        const Placement& p = m_placed[static_cast<size_t>(i)];
        if (item != p.item) return false;
        if (m_nearOnly) item->RequestSize();
        const SIZE size = ItemSizeOf(item);
        return size.cx == p.size.cx && size.cy == p.size.cy;
    });
    if (!holds) return false;
    forRanges([&](int32_t i) {
        const Placement& p = m_placed[static_cast<size_t>(i)];
        const int32_t y = m_bottomUp ? m_listRect.bottom + m_scrollPosition - p.size.cy - p.top
                                     : m_listRect.top - m_scrollPosition + p.top;
        p.item->SetPosition(m_listRect.left + p.left, y, 0);
        p.item->SetVisible(any && i >= first && i <= last ? 1 : 0);
        return true;
    });
    // Must be set before KeepNearRange, which decides from these members what is near.
    m_firstVisible = first;
    m_lastVisible = last;
    // Entries outside both ranges keep the position of an earlier pass. From here until the next
    // full pass PlacedTop reads their place from the record instead.
    m_placesStale = true;
    SetContentHeight(m_placedTotal - m_rowGap);
    KeepNearRange(container, oldFrom, oldTo);
    KeepNearRange(container, newFrom, newTo);
    return true;
}

// The y an entry has at the present scroll position, even when its item was not moved there. Near
// items, and all items after a full pass, carry their current position themselves.
int32_t AvgListControl::PlacedTop(int32_t index, AvgListParts* item) {
    if (IsGrid()) return GridY(index);
    const bool near = index >= m_firstVisible - m_nearItems && index <= m_lastVisible + m_nearItems;
    if (m_placesStale && !near && GetContainer() == m_placedContainer && index >= 0 &&
        index < static_cast<int32_t>(m_placed.size()) && m_placed[static_cast<size_t>(index)].item == item) {
        const Placement& p = m_placed[static_cast<size_t>(index)];
        return m_bottomUp ? m_listRect.bottom + m_scrollPosition - p.size.cy - p.top
                          : m_listRect.top - m_scrollPosition + p.top;
    }
    return static_cast<int32_t>(item->GetPosition()[1]);
}

// Finds the lowest index whose item is on, leaving out except (-1 leaves out none). On false
// *index is untouched. The record may still hold items that were switched off; they are removed
// here.
bool AvgListControl::FindOnItem(int32_t except, int32_t* index) {
    AvgListItemContainer* container = GetContainer();
    if (!container) return false;
    const int32_t count = container->GetCount();
    std::vector<ref_ptr<AvgListParts>>& items = m_onRecord->items;
    if (IsGrid()) {
        // An entry without an item is off: one pass over the items made now, which join
        // the record (one made otherwise than by the list joins it here).
        int32_t best = -1;
        // The order in which made items are visited is not relied on, so the smallest index is
        // tracked.
        container->ForEachMadeItem([&](int32_t i, AvgListParts* item) {
            if (!item->HasOnRecord(m_onRecord.get())) item->SetOnRecord(m_onRecord);
            if (item->IsOn() && i != except && (best == -1 || i < best)) best = i;
        });
        std::erase_if(items, [](const ref_ptr<AvgListParts>& item) { return !item->IsOn(); });
        if (best == -1) return false;
        if (index) *index = best;
        return true;
    }
    if (container != m_onRecordContainer || count != m_onRecordCount) {
        // Entries came or went without an Arrange: they join the record now.
        for (int32_t i = 0; i < count; ++i)
            if (AvgListParts* item = container->GetItem(i); item && !item->HasOnRecord(m_onRecord.get()))
                item->SetOnRecord(m_onRecord);
        m_onRecordContainer = container;
        m_onRecordCount = count;
    }
    std::erase_if(items, [](const ref_ptr<AvgListParts>& item) { return !item->IsOn(); });
    int32_t best = -1;
    for (const ref_ptr<AvgListParts>& item : items) {
        int32_t i = item->GetListIndex();
        // The stored index is trusted only if the container has this very item there, as
        // insertions and removals can shift entries.
        if (i < 0 || i >= count || container->GetItem(i) != item.Get()) {
            // Not at the index it was given: looked for (rare; only an item that is on).
            i = -1;
            for (int32_t j = 0; j < count && i == -1; ++j)
                if (container->GetItem(j) == item.Get()) i = j;
        }
        if (i == -1 || i == except) continue;
        if (best == -1 || i < best) best = i;
    }
    if (best == -1) return false;
    if (index) *index = best;
    return true;
}

// Content height less list height: 500 in a list from 100 to 400 gives 200. The result is negative
// when the content is shorter than the list, so callers test Scrollable first.
int32_t AvgListControl::MaxScroll() const { return m_listRect.top + m_contentHeight - m_listRect.bottom; }

bool AvgListControl::Scrollable() const { return m_contentHeight > RectH(m_listRect); }

void AvgListControl::StartScroll(int32_t target, int32_t duration) {
    // Starts from where the list stands now, so a scroll begun during another goes on without a
    // jump.
    m_scrollStart = m_scrollPosition;
    m_scrollTarget = target;
    m_scrollDuration = duration;
    m_scrollCounter.Start(0, 1);
}

void AvgListControl::ScrollUp(int32_t steps) {
    int32_t target = 0;
    if (Scrollable()) {
        const int32_t step = RectH(m_clipRect) * steps / std::max(m_stepsPerPage, 1);
        // Steps add to the target, not to the present position, so quick repeated presses add up.
        // With a clip height of 300 and 10 steps per page, 2 steps move 60. In a bottom-up list,
        // up means a larger position.
        target = m_bottomUp ? std::min(m_scrollTarget + step, MaxScroll()) : std::max(m_scrollTarget - step, 0);
    }
    StartScroll(target, m_stepScrollTime);
}

void AvgListControl::ScrollDown(int32_t steps) {
    int32_t target = 0;
    if (Scrollable()) {
        const int32_t step = RectH(m_clipRect) * steps / std::max(m_stepsPerPage, 1);
        target = m_bottomUp ? std::max(m_scrollTarget - step, 0) : std::min(m_scrollTarget + step, MaxScroll());
    }
    StartScroll(target, m_stepScrollTime);
}

void AvgListControl::ScrollTo(int32_t position) {
    StartScroll(Scrollable() ? std::max(std::min(position, MaxScroll()), 0) : 0, m_jumpScrollTime);
}

void AvgListControl::EnsureVisible(int32_t index, bool focus) {
    const int32_t i = ClampIndex(index);
    m_focusAfterScroll = focus ? i : -1;
    // While a layout is due the items still have old positions, so the index waits until Update
    // has arranged them.
    if (m_layoutDirty) {
        m_pendingEnsureVisible = i;
        return;
    }
    AvgListParts* item = GetItem(i);
    if (!item) return;
    const bool grid = IsGrid();
    // The entry may be far from the view and its item made only just now; joining gives it its
    // index, clip rectangle and focus links before it is used.
    if (grid) JoinGridItem(i, item);
    const int32_t y = PlacedTop(i, item);
    const int32_t h = grid ? m_tile.cy : ItemSizeOf(item).cy;
    // A larger position moves the items up in a top-down list and down in a bottom-up one.
    const int32_t sign = m_bottomUp ? -1 : 1;
    // Scrolls just far enough to bring the nearer edge in. In a list from 100 to 400, an item at
    // 420 with height 50 ends 70 too low, so the position changes by 70, or by -70 in a bottom-up
    // list.
    if (y < m_listRect.top) {
        ScrollTo(m_scrollPosition + sign * (y - m_listRect.top));
    } else if (y + h > m_listRect.bottom) {
        ScrollTo(m_scrollPosition + sign * (y + h - m_listRect.bottom));
    } else if (focus) {
        m_focusAfterScroll = -1;
        item->SetFocus();
    }
}

void AvgListControl::SetContentHeight(int32_t height) {
    const bool changed = height != m_contentHeight;
    m_contentHeight = height;
    if (!m_scrollPick) return;
    // The range is passed on only when the height changed, but the thumb is moved on each call: a
    // scrolled pass keeps the height and still needs the thumb to follow.
    if (changed) m_scrollPick->SetRange(0, height, m_trackRect.top, m_trackRect.bottom, RectH(m_listRect));
    MoveThumbTo(m_scrollPosition);
}

void AvgListControl::MoveThumbTo(int32_t value) {
    // While the user drags the thumb, the list must not move it from under the pointer.
    if (!m_scrollPick || m_scrollPick->IsDragging()) return;
    const int32_t minimum = m_scrollPick->GetMinimum();
    // The upper bound is raised to the minimum if needed, since std::clamp requires its bounds in
    // order.
    const int32_t clamped = std::clamp(value, minimum, std::max(m_scrollPick->GetMaximum(), minimum));
    m_scrollPick->MoveTo(m_scrollPick->ValueToPosition(clamped));
}

int32_t AvgListControl::AddScrollButton(int32_t x, int32_t y, IQBg* partsImage, const AvgUICallbackStatus& status) {
    // The button's events go into this list's queue, where the owner collects them with PopEvent;
    // nothing scrolls from here directly.
    ref_ptr<AVGPtButton> button(new PushRepeatPtButton(
        partsImage, "", [this](const AvgUICallbackStatus& s) { PushEvent(s); }, status));
    button->SetPosition(x, y, 0);
    AddChild(button.Get(), 0);
    m_scrollButtons.push_back(button);
    return 0;
}

void AvgListControl::SetScrollPick(IQBg* partsImage, const RECT& track, const AvgUICallbackStatus& status) {
    // Kept because SetContentHeight needs the track's ends each time the height changes.
    m_trackRect = track;
    if (m_scrollPick) m_scrollPick->Close();
    m_scrollPick = ref_ptr<AvgScrollPick>(new AvgScrollPick(
        partsImage, [this](const AvgUICallbackStatus& s) { PushEvent(s); }, status, m_bottomUp));
    m_scrollPick->SetRange(0, m_contentHeight, track.top, track.bottom, RectH(m_listRect));
    m_scrollPick->SetPosition(track.left, track.top, 0);
    AddChild(m_scrollPick.Get(), 0);
    MoveThumbTo(0);
}

bool AvgListControl::PopEvent(AvgUICallbackStatus* status) {
    if (m_events.empty()) return false;
    // The event is removed even when status is null, so a null pointer discards the oldest one.
    if (status) *status = m_events.front();
    m_events.pop_front();
    return true;
}

void AvgListControl::Update() {
    QLibSprite::Update();
    const int32_t phase = m_scrollCounter.GetPhase();
    const int32_t t = m_scrollCounter.GetTime();
    if (phase == 1) {
        // The position changes on each frame of a scroll, so each of them needs a layout.
        m_layoutDirty = true;
        // A time below zero keeps the list at its start. A duration of 0 falls into the next
        // branch, so the division further down never has a zero divisor.
        if (m_scrollStart == m_scrollTarget || t < 0) {
            m_scrollPosition = m_scrollStart;
        } else if (t >= m_scrollDuration) {
            m_scrollPosition = m_scrollTarget;
        } else {
            // Linear motion: from 100 to 300 over 200, time 50 gives 0.25 and so position 150.
            const double u = static_cast<double>(t) / static_cast<double>(m_scrollDuration);
            m_scrollPosition = static_cast<int32_t>(m_scrollStart * (1.0 - u) + m_scrollTarget * u);
        }
        if (t > m_scrollDuration) {
            // Phase 2 lasts until the next Update, which takes the other branch. The target
            // position is thus arranged in this frame before a waiting focus is given.
            m_scrollCounter.Start(0, 2);
            m_scrollDuration = 0;
            m_scrollStart = m_scrollPosition = m_scrollTarget;
        }
    } else {
        m_scrollCounter.Start(0, 0);
        if (m_focusAfterScroll != -1) {
            if (AvgListParts* item = GetItem(m_focusAfterScroll)) item->SetFocus();
            m_focusAfterScroll = -1;
        }
    }
    // Runs before the layout, as freshly prepared items can have another size.
    if (RealizeStep()) {
        m_layoutDirty = true;
        // A list that prepares every item may have given any of them a new size; a near-only
        // list changes only the items near its view, whose sizes the scrolled pass checks.
        if (!m_nearOnly) m_arrangeAll = true;
    }
    // Skipped during a scroll, where each frame would start the motion anew. m_lastFocused lets an
    // item pull the list only once, so the user can scroll away from the focused item.
    if (m_keyboardNavigation && phase != 1 && GetItemCount() > 0) {
        for (int32_t i = m_firstVisible; i <= m_lastVisible; ++i) {
            AvgListParts* item = GetItem(i);
            if (item && item->IsFocused() && i != m_lastFocused) {
                m_lastFocused = i;
                EnsureVisible(i, false);
            }
        }
    }
    if (m_layoutDirty) {
        // Cleared before arranging, since EnsureVisible below would otherwise put its index off
        // again instead of scrolling.
        m_layoutDirty = false;
        if (m_arrangeAll || !ArrangeScrolled()) Arrange();
        if (m_pendingEnsureVisible != -1) {
            const int32_t index = m_pendingEnsureVisible;
            m_pendingEnsureVisible = -1;
            EnsureVisible(index, false);
        }
    }
    // Runs on each frame, even without a layout, because a closed item can be added again only
    // after its removal has been applied.
    KeepNearItems(false);
}

void AvgListControl::KeepNearItems(bool all) {
    AvgListItemContainer* container = GetContainer();
    if (!container) return;
    // Items far from the view leave the job tree (the container keeps them), so a long
    // list costs each frame only what it shows. An item closed this frame still names
    // this list as its parent until the removal is applied: it comes back on the next
    // frame's pass over the near range.
    const int32_t count = container->GetCount();
    if (IsGrid()) {
        KeepGridItems(container, std::max(m_firstVisible - m_nearItems, 0),
                      std::min(m_lastVisible + m_nearItems, count - 1));
        return;
    }
    const int32_t from = all ? 0 : std::max(m_firstVisible - m_nearItems, 0);
    const int32_t to = all ? count - 1 : std::min(m_lastVisible + m_nearItems, count - 1);
    KeepNearRange(container, from, to);
}

// from and to only say which entries to look at; what counts as near comes from the present
// visible range. If the near range moved from 0-20 to 10-30, the call for the old one closes 0 to
// 9 and the call for the new one adds 21 to 30. Items with another parent are left alone.
void AvgListControl::KeepNearRange(AvgListItemContainer* container, int32_t from, int32_t to) {
    const int32_t first = m_firstVisible - m_nearItems;
    const int32_t last = m_lastVisible + m_nearItems;
    from = std::max(from, 0);
    to = std::min(to, container->GetCount() - 1);
    for (int32_t i = from; i <= to; ++i) {
        AvgListParts* item = container->GetItem(i);
        if (!item) continue;
        const bool near = i >= first && i <= last;
        QLibJob* parent = item->GetParent();
        if (near && !parent)
            AddChild(item, 0);
        else if (!near && parent == this)
            item->Close();
    }
}

// Answers whether something changed that calls for a new layout. Here, for a list that prepares
// all its items, one realize at most is started per frame and finished ones are taken over; then
// further items are prepared within a time budget.
bool AvgListControl::RealizeStep() {
    AvgListItemContainer* container = GetContainer();
    if (!container) return false;
    if (m_nearOnly) return RealizeNearStep(container);
    bool changed = false;
    const int32_t count = container->GetCount();
    if (!m_allRealized && count > 0) {
        AvgListWorkers& workers = Workers();
        auto tryStart = [&](int32_t i) {
            AvgListParts* item = container->GetItem(i);
            return item && item->CanRealize() && item->RealizeStart(workers);
        };
        // The visible range may stem from a longer list, so it is brought within the present count
        // first.
        const int32_t first = std::clamp(m_firstVisible, 0, count - 1);
        const int32_t last = std::clamp(m_lastVisible, first, count - 1);
        // While the last realize is under way nothing is started.
        bool started = workers.Pending() != 0;
        for (int32_t i = first; i <= last && !started; ++i) started = tryStart(i);
        for (int32_t i = last + 1; i < count && !started; ++i) started = tryStart(i);
        for (int32_t i = first - 1; i >= 0 && !started; --i) started = tryStart(i);

        int32_t present = 0, finished = 0;
        for (int32_t i = 0; i < count; ++i) {
            AvgListParts* item = container->GetItem(i);
            if (!item) continue;  // empty entries never realize: not waited for
            ++present;
            changed |= CollectRealized(item);
            const int32_t state = item->GetRealizeState();
            if (state == RealizeState::Joined || state == RealizeState::Failed) ++finished;
        }
        // Ends the scan over the whole list on later frames. Failed items count as finished, or
        // one of them would keep it going for good.
        if (finished == present) m_allRealized = true;
    }
    const uint32_t begin = platform::MilliSeconds();
    for (int32_t i = 0; i < container->GetCount(); ++i) {
        AvgListParts* item = container->GetItem(i);
        if (!item || item->IsRealizeRequested()) continue;
        item->RequestRealize();
        changed = true;
        // Tested after the work, so each call prepares at least one item however small the budget.
        // The unsigned difference stays right when the millisecond counter wraps.
        if (platform::MilliSeconds() - begin > m_prepareBudget) return true;
    }
    return changed;
}

bool AvgListControl::CollectRealized(AvgListParts* item) {
    // Only a finished item that was not yet taken over passes; moving it on to Joined keeps
    // OnRealized from running twice for one realize.
    if (item->GetRealizeState() != RealizeState::Done) return false;
    item->OnRealized();
    item->SetRealizeState(RealizeState::Joined);
    item->JoinRealize();
    return true;
}

// The counterpart for a near-only list: content is released outside the near range, finished work
// taken over, one realize started and nearby items prepared. m_held names the items that may have
// content, so only these are checked for release.
bool AvgListControl::RealizeNearStep(AvgListItemContainer* container) {
    bool changed = false;
    const int32_t count = container->GetCount();
    // The inner maximum keeps the clamp's bounds in order for an empty list.
    const int32_t first = std::clamp(m_firstVisible, 0, std::max(count - 1, 0));
    const int32_t last = std::clamp(m_lastVisible, first, std::max(count - 1, 0));
    const int32_t from = std::max(first - m_nearItems, 0);
    const int32_t to = std::min(last + m_nearItems, count - 1);
    // Items out of the range (or out of the list) give up their content; one whose
    // realize is under way waits for it to end on a later frame rather than stall this one.
    for (size_t i = 0; i < m_held.size();) {
        AvgListParts* item = m_held[i].Get();
        const int32_t index = item->GetListIndex();
        // Only an entry in the range is asked for (a container that makes its items on
        // demand would make one for an entry far away).
        const bool near = index >= from && index <= to && index < count && container->GetItem(index) == item;
        if (near || item->GetRealizeState() == RealizeState::Running) {
            ++i;
            continue;
        }
        item->Unrealize();
        m_held[i] = std::move(m_held.back());
        m_held.pop_back();
        changed = true;
    }
    for (const ref_ptr<AvgListParts>& item : m_held) changed |= CollectRealized(item.Get());
    // Only now, after the release: with no entries no held item is near, so their content has been
    // given up above.
    if (count == 0) return changed;
    auto hold = [this](AvgListParts* item) {
        if (std::find_if(m_held.begin(), m_held.end(),
                         [item](const ref_ptr<AvgListParts>& h) { return h.Get() == item; }) == m_held.end())
            m_held.emplace_back(item);
    };
    // Visible items first, then those below, then those above, as in the whole list.
    AvgListWorkers& workers = Workers();
    bool started = workers.Pending() != 0;
    auto tryStart = [&](int32_t i) {
        AvgListParts* item = container->GetItem(i);
        // Starting comes before preparing in this method, so an item prepared now is started on a
        // later frame at the earliest.
        if (!item || !item->IsRealizeRequested() || !item->CanRealize() || !item->RealizeStart(workers)) return false;
        hold(item);
        return true;
    };
    for (int32_t i = first; i <= last && !started; ++i) started = tryStart(i);
    for (int32_t i = last + 1; i <= to && !started; ++i) started = tryStart(i);
    for (int32_t i = first - 1; i >= from && !started; --i) started = tryStart(i);
    const uint32_t begin = platform::MilliSeconds();
    // Answers true when the budget is spent, which ends the step. The next frame begins again at
    // the first visible item; those already requested then cost little more than the checks.
    auto prepare = [&](int32_t i) {
        AvgListParts* item = container->GetItem(i);
        if (!item) return false;
        if (!item->IsRealizeRequested()) {
            item->RequestRealize();
            changed = true;
        }
        hold(item);
        return platform::MilliSeconds() - begin > m_prepareBudget;
    };
    for (int32_t i = first; i <= last; ++i)
        if (prepare(i)) return true;
    for (int32_t i = last + 1; i <= to; ++i)
        if (prepare(i)) return true;
    for (int32_t i = first - 1; i >= from; --i)
        if (prepare(i)) return true;
    return changed;
}
