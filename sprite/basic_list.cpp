/*
 * Keeps a scrolled grid of items and turns pointer, key and wheel input into selection,
 * confirmation, reordering and scrolling. m_items owns the entries, while m_visible holds pointers
 * into it in display order, and a map keeps those pointers valid until the entry is erased.
 * Setters only change data and raise m_layoutDirty; OnInput then runs Refresh, which filters,
 * places and reveals, before it reads input, and it ends with UpdateControls and StepScroll. The
 * pointer state goes from 0 (idle) to 1 (pressed) to 2 (dragging) and back. A confirmed item
 * blocks selection and wheel input until the confirmation is cleared.
 */
#include "sprite/basic_list.h"

#include <algorithm>
#include <cstdlib>

#include "sprite/root_job.h"
#include "sprite/sprite_factories.h"
#include "sprite/widget_input.h"

namespace {
// Logical buttons the list reads.
enum : uint32_t {
    kUp = 0x1000,
    kDown = 0x1001,
    kLeft = 0x1002,
    kRight = 0x1003,
    kEnter = 0x1005,
    kPageUp = 0x21,
    kPageDown = 0x22,
    kEnd = 0x23,
    kHome = 0x24,
    kWheelUp = 0x88,
    kWheelDown = 0x89,
};
// These are bits of two different words: the first two are tested on IQInput::GetState, the other
// three on IQMouse::GetButton, so the equal values do not clash.
constexpr uint32_t kTriggered = 0x10, kReleased = 0x2, kMouseDown = 0x1, kMouseUp = 0x2, kMouseForcedUp = 0x10;
}  // namespace

// With a null argument the output stays untouched. The result is built in full before it is
// assigned, so out may be the same rectangle as a or b.
void UnionRects(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return;
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
}

// Falls back to a plain QLibSpriteBg when the factory gives nothing, because the other methods use
// m_sprite without a null check.
BasicListDefaultParts::BasicListDefaultParts() {
    m_sprite = CreateSpriteBg();
    if (!m_sprite) m_sprite = MakeRef<QLibSpriteBg>();
    AddChild(m_sprite.Get(), 0);
}

BasicListDefaultParts::~BasicListDefaultParts() = default;

HRESULT BasicListDefaultParts::SetPicture(IQBg* picture) {
    m_picture = ref_ptr<IQBg>(picture);
    m_sprite->SetBg(picture);
    return QLIB_S_OK;
}

// Focus raises every level, and within a level confirm wins over select. "focus|select" gives 240
// and "select" alone 200; "disable" is not looked at, so a disabled unselected item gets the same
// 140 as one with no parts.
uint8_t BasicListDefaultParts::PartsAlpha() {
    const bool focus = HasPart("focus"), confirm = HasPart("confirm"), select = HasPart("select");
    if (focus) return confirm ? 255 : select ? 240 : 180;
    return confirm ? 215 : select ? 200 : 140;
}

// Position and alpha are worked out again on each update, so a new size, picture or parts pattern
// needs no notification. A picture larger than the cell gets a negative offset and overhangs
// evenly: 60 wide in a cell of 100 sits at 20, 140 wide at -20.
void BasicListDefaultParts::Update() {
    int32_t w = 0, h = 0, pw = 0, ph = 0;
    GetSize(&w, &h);
    m_sprite->GetSize(&pw, &ph);
    m_sprite->SetPosition((w - pw) / 2, (h - ph) / 2, 0);
    m_sprite->SetAlpha(PartsAlpha());
    QLibBasicListItem::Update();
}

QLibBasicList::QLibBasicList(const int32_t* itemSize, uint32_t columns) {
    m_visible.reserve(1024);
    m_savedOrder.reserve(1024);
    // At least one column is kept here and in SetItemLayout, since the layout and the neighbour
    // search divide by this number.
    m_columns = std::max<uint32_t>(columns, 1);
    if (itemSize) {
        m_itemW = itemSize[0];
        m_itemH = itemSize[1];
    }
    m_contentWidth = int32_t(m_columns) * m_itemW;
    QLibUISprite::SetFocusLinks(&m_innerLinks);
}

QLibBasicList::~QLibBasicList() {
    if (m_dragSprite) m_dragSprite->Close();
    for (auto& [id, item] : m_items)
        if (item.sprite) item.sprite->Close();
}

void QLibBasicList::OnStart() {
    // Start, target and position are made equal and the timer starts at the full duration, so a
    // scroll cut short earlier does not resume when the list comes back.
    m_scrollTarget = m_scrollStart = m_scrollPos;
    m_scrollTimer.Start(m_scrollDuration, 1);
    m_state = 0;
    QLibUISprite::OnStart();
}

void QLibBasicList::OnEnd() {
    if (IsFocused()) KillFocus();
    // Leaving the tree in the middle of a drag cancels it.
    if (m_state == 2) EndDrag(true);
    m_state = 0;
    QLibUISprite::OnEnd();
}

// Stores only the owner's links. Keys merges them with the list's own moves and hands the result
// to the base class through a qualified call; going through this override would overwrite
// m_outerLinks with the merged set.
HRESULT QLibBasicList::SetFocusLinks(const FocusLinks* links) {
    m_keyNavigation = links != nullptr;
    if (links) m_outerLinks = *links;
    return QLIB_S_OK;
}

// The selected item's text comes first, then the list's own text, then null. An item with an empty
// text falls through to the list's text.
const char* QLibBasicList::GetHintText(int32_t) {
    if (m_selected != kNone) {
        auto it = m_items.find(m_selected);
        if (it != m_items.end() && !it->second.text.empty()) return it->second.text.c_str();
    }
    return m_text.empty() ? nullptr : m_text.c_str();
}

HRESULT QLibBasicList::SetHintText(const char* text) { return SetText(kNone, text); }

HRESULT QLibBasicList::SetItemLayout(const int32_t* itemSize, uint32_t columns) {
    m_itemW = itemSize ? itemSize[0] : 0;
    m_itemH = itemSize ? itemSize[1] : 0;
    m_columns = std::max<uint32_t>(columns, 1);
    m_layoutDirty = true;
    return QLIB_S_OK;
}

// A new filter takes effect at the next Refresh, which rebuilds the visible order from it.
// Removing one shows every item again in ascending id order, because that is how the map is
// walked; any order set by moves is not recovered.
HRESULT QLibBasicList::SetFilter(QLibBasicListFilter* filter) {
    if (filter) {
        m_filter = ref_ptr<QLibBasicListFilter>(filter);
        m_refilter = true;
    } else if (m_filter) {
        m_visible.clear();
        for (auto& [id, item] : m_items) m_visible.push_back(&item);
        m_filter.Reset();
    }
    m_layoutDirty = true;
    return QLIB_S_OK;
}

// A new id is placed at the position. For a known id, replace keeps its place and swaps the
// picture, while without replace the picture argument is ignored and the item only moves, so
// AddItem on an existing id sends it to the end.
HRESULT QLibBasicList::Insert(uint32_t id, IQBg* picture, uint32_t position, bool replace) {
    position = std::min<uint32_t>(position, GetCount());
    auto it = m_items.find(id);
    if (it == m_items.end()) {
        ItemInfo& item = m_items[id];
        item.id = id;
        item.picture = ref_ptr<IQBg>(picture);
        m_visible.insert(m_visible.begin() + position, &item);
    } else if (replace) {
        it->second.picture = ref_ptr<IQBg>(picture);
        // The sprite was built with the old picture, so it is dropped here and Refresh creates
        // another.
        if (it->second.sprite) {
            it->second.sprite->Close();
            it->second.sprite.Reset();
        }
    } else {
        MoveItem(id, position);
    }
    m_refilter = true;
    m_layoutDirty = true;
    return QLIB_S_OK;
}

HRESULT QLibBasicList::AddItem(uint32_t id, IQBg* picture) { return Insert(id, picture, GetCount(), false); }
HRESULT QLibBasicList::SetItem(uint32_t id, IQBg* picture) { return Insert(id, picture, GetCount(), true); }

HRESULT QLibBasicList::MoveItem(uint32_t id, uint32_t position) {
    // An item the filter hides has no place in the visible order to move.
    const uint32_t from = IndexOf(id);
    if (from >= GetCount()) return QLIB_S_OK;
    ItemInfo* item = m_visible[from];
    m_visible.erase(m_visible.begin() + from);
    // The limit is taken after the removal, when the order is one shorter: with 5 items, moving
    // index 1 to position 9 clamps to 4, which is the end.
    position = std::min<uint32_t>(position, GetCount());
    m_visible.insert(m_visible.begin() + position, item);
    m_layoutDirty = true;
    return QLIB_S_OK;
}

HRESULT QLibBasicList::RemoveItem(uint32_t id) {
    auto it = m_items.find(id);
    if (it == m_items.end()) return QLIB_S_OK;
    // The pointer has to leave m_visible before the map entry is erased, or it would point at a
    // destroyed item.
    m_visible.erase(std::remove(m_visible.begin(), m_visible.end(), &it->second), m_visible.end());
    if (it->second.sprite) it->second.sprite->Close();
    if (m_selected == id) m_selected = kNone;
    if (m_confirmed == id) m_confirmed = kNone;
    m_items.erase(it);
    m_refilter = true;
    m_layoutDirty = true;
    return QLIB_S_OK;
}

HRESULT QLibBasicList::RemoveAllItems() {
    for (auto& [id, item] : m_items)
        if (item.sprite) item.sprite->Close();
    m_items.clear();
    m_visible.clear();
    m_layoutDirty = true;
    return QLIB_S_OK;
}

// A linear search that returns GetCount() when the id is unknown, hidden by the filter or kNone.
// Callers test for that value instead of a separate failure code.
uint32_t QLibBasicList::IndexOf(uint32_t id) const {
    for (size_t i = 0; i < m_visible.size(); ++i)
        if (m_visible[i]->id == id) return uint32_t(i);
    return GetCount();
}

IQBg* QLibBasicList::GetItemPicture(uint32_t id) {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.picture.Get();
}

uint32_t QLibBasicList::GetIdAt(uint32_t index) const { return index < GetCount() ? m_visible[index]->id : kNone; }

HRESULT QLibBasicList::SetItemEnable(uint32_t id, bool enable) {
    auto it = m_items.find(id);
    if (it == m_items.end()) return QLIB_E_FAIL;
    it->second.enabled = enable;
    m_layoutDirty = true;
    return QLIB_S_OK;
}

bool QLibBasicList::IsItemEnabled(uint32_t id) const {
    auto it = m_items.find(id);
    return it != m_items.end() && it->second.enabled;
}

bool QLibBasicList::GetSelected(uint32_t* id) const {
    if (m_selected == kNone) return false;
    if (id) *id = m_selected;
    return true;
}

bool QLibBasicList::GetConfirmed(uint32_t* id) const {
    if (m_confirmed == kNone) return false;
    if (id) *id = m_confirmed;
    return true;
}

// An unknown id clears the selection, so passing kNone deselects. No OnSelect hook runs for a
// change made here.
HRESULT QLibBasicList::SetSelected(uint32_t id) {
    m_selected = HasItem(id) ? id : kNone;
    m_layoutDirty = true;
    return QLIB_S_OK;
}

// Passing kNone clears the confirmation. The owner needs this to get the list going again after a
// confirm, because OnInput reads no pointer, key or wheel action for the list while an item is
// confirmed.
HRESULT QLibBasicList::SetConfirmed(uint32_t id) {
    m_confirmed = HasItem(id) ? id : kNone;
    m_layoutDirty = true;
    return QLIB_S_OK;
}

// The id kNone addresses the list's own text, so it cannot serve as an item id here. A null text
// is stored as an empty one.
HRESULT QLibBasicList::SetText(uint32_t id, const char* text) {
    if (id == kNone) {
        m_text = text ? text : "";
        return QLIB_S_OK;
    }
    auto it = m_items.find(id);
    if (it == m_items.end()) return QLIB_E_FAIL;
    it->second.text = text ? text : "";
    return QLIB_S_OK;
}

const char* QLibBasicList::GetText(uint32_t id) const {
    if (id == kNone) return m_text.c_str();
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.text.c_str();
}

// Indices past the end are clamped to the last item rather than refused.
HRESULT QLibBasicList::SwapAt(uint32_t a, uint32_t b) {
    if (m_visible.empty()) return QLIB_S_OK;  // nothing to exchange
    const uint32_t last = GetCount() - 1;
    std::swap(m_visible[std::min(a, last)], m_visible[std::min(b, last)]);
    m_layoutDirty = true;
    return QLIB_S_OK;
}

HRESULT QLibBasicList::Swap(uint32_t a, uint32_t b) { return SwapAt(IndexOf(a), IndexOf(b)); }

HRESULT QLibBasicList::ScrollBy(int32_t dx, int32_t dy, bool smooth) {
    return ScrollTo(POINT{m_scrollPos.x + dx, m_scrollPos.y + dy}, smooth);
}

// Clamps the wanted point to the content, then either glides to it or jumps. The content height is
// set by Refresh, so a call before the first one ends at y 0. An axis that is switched off keeps
// its current position.
HRESULT QLibBasicList::ScrollTo(const POINT& point, bool smooth) {
    int32_t viewW = 0, viewH = 0;
    GetSize(&viewW, &viewH);
    auto clamp = [](int32_t v, int32_t content, int32_t view) {
        if (v + view > content) v = content - view;
        // The lower bound is applied last so that content smaller than the view rests at 0:
        // content 300 in a view of 400 first gives -100, then 0.
        return std::max(v, 0);
    };
    const int32_t x = clamp(m_scrollX ? point.x : m_scrollPos.x, m_contentWidth, viewW);
    const int32_t y = clamp(m_scrollY ? point.y : m_scrollPos.y, m_contentHeight, viewH);
    // A jump limit of 0 means no limit. Otherwise a smooth scroll longer than the limit on either
    // axis becomes an immediate jump.
    if (smooth && (m_jumpLimit == 0 ||
                   (std::abs(x - m_scrollPos.x) <= m_jumpLimit && std::abs(y - m_scrollPos.y) <= m_jumpLimit))) {
        m_scrollStart = m_scrollPos;
        m_scrollTimer.Start(0, 1);
    } else {
        m_scrollPos = m_scrollStart = POINT{x, y};
        m_scrollTimer.Start(m_scrollDuration, 1);
    }
    m_scrollTarget = POINT{x, y};
    m_layoutDirty = true;
    return QLIB_S_OK;
}

HRESULT QLibBasicList::ScrollToItem(uint32_t id, bool smooth) {
    const uint32_t k = IndexOf(id);
    if (k >= GetCount()) return QLIB_S_OK;
    int32_t viewW = 0, viewH = 0;
    GetSize(&viewW, &viewH);
    const int32_t c = int32_t(m_columns);
    // Aims the middle of the cell at the middle of the view. With cells of 100 x 50 in 3 columns,
    // index 7 is column 1, row 2 with its middle at (150, 125), so a view of 200 x 100 scrolls to
    // (50, 75). The current position is subtracted because ScrollBy adds it again.
    return ScrollBy(m_itemW * (int32_t(k) % c) + m_itemW / 2 - m_scrollPos.x - viewW / 2,
                    m_itemH * (int32_t(k) / c) + m_itemH / 2 - m_scrollPos.y - viewH / 2, smooth);
}

// Moves the scroll position along a curve that starts fast and slows down towards the target. It
// raises m_layoutDirty on every step, so the cells follow at the next OnInput.
void QLibBasicList::StepScroll() {
    if (m_scrollTimer.GetPhase() != 1) return;
    const int32_t t = m_scrollTimer.GetTime();
    const int32_t d = m_scrollDuration;
    if (d == 0) {
        m_scrollPos = m_scrollTarget;
    } else {
        auto axis = [&](int32_t start, int32_t target) {
            if (start == target || t < 0) return start;
            if (t >= d) return target;
            const float u = float(t - d);
            // The share covered is 1 - ((t - d) / d)². With d = 230 and t = 115 it is 0.75, so a
            // scroll from 0 to 100 stands at 75 after half the time.
            const float f = 1.0f - u * u / (float(d) * float(d));
            return int32_t((1.0f - f) * float(start) + f * float(target));
        };
        m_scrollPos = POINT{axis(m_scrollStart.x, m_scrollTarget.x), axis(m_scrollStart.y, m_scrollTarget.y)};
    }
    if (t > d) m_scrollTimer.Start(0, 0);
    m_layoutDirty = true;
}

// Returns k itself when there is nowhere to go; Keys relies on this to tell whether focus may
// leave the list in that direction.
uint32_t QLibBasicList::GetNeighbourIndex(uint32_t k, int32_t direction) const {
    const uint32_t c = m_columns, n = GetCount();
    switch (direction) {
        case 8: {
            if (k >= c) return k - c;
            if (!m_wrap) return k;
            // Wrapping upwards looks for the same column in the last row and steps one row back if
            // that row is too short. With 8 items in 3 columns, k = 1 gives 7, but k = 2 gives 8,
            // which does not exist, and so 5.
            uint32_t m = (n / c) * c + k;
            return m >= n ? m - c : m;
        }
        case 2: {
            const uint32_t m = std::min(k + c, n);
            if (m != n) return m;
            return m_wrap ? k % c : k;
        }
        case 4: {
            if (k % c != 0) return k - 1;
            if (!m_wrap) return k;
            // Wrapping left goes to the end of the row, or to the last item if the row is short:
            // with 8 items in 3 columns, k = 6 would reach 8 and becomes 7.
            const uint32_t m = std::min(k + c - 1, n);
            return m == n ? m - 1 : m;
        }
        case 6: {
            if (k % c == c - 1) return m_wrap ? k - c + 1 : k;
            const uint32_t m = std::min(k + 1, n);
            return m == n ? k : m;
        }
        default: return k;
    }
}

// Negative coordinates are refused first because integer division rounds towards zero and would
// put -5 in the first cell. An x past the last column is not caught here and would count into the
// next row, so callers check HitContent before.
uint32_t QLibBasicList::IndexAt(int32_t x, int32_t y) const {
    if (m_itemW <= 0 || m_itemH <= 0 || x < 0 || y < 0) return GetCount();
    const uint64_t index = uint64_t(y / m_itemH) * m_columns + uint64_t(x / m_itemW);
    return uint32_t(std::min<uint64_t>(GetCount(), index));
}

// The innermost of three creation hooks: CreateItemSprite calls CreateItemParts, which calls this.
// Refresh enters at CreateItemParts and a drag at CreateItemSprite, so a subclass can give the
// dragged copy a look of its own without touching the cells.
HRESULT QLibBasicList::CreateItem(ref_ptr<QLibBasicListItem>* out, uint32_t, IQBg* picture, const int32_t* itemSize) {
    ref_ptr<BasicListDefaultParts> item = MakeRef<BasicListDefaultParts>();
    item->SetSizePair(itemSize);
    item->SetPicture(picture);
    *out = item;
    return QLIB_S_OK;
}

HRESULT QLibBasicList::CreateItemParts(ref_ptr<QLibSpriteParts>* out, uint32_t id, const int32_t* itemSize) {
    ref_ptr<QLibBasicListItem> item;
    const HRESULT r = CreateItem(&item, id, GetItemPicture(id), itemSize);
    *out = item;
    return r;
}

HRESULT QLibBasicList::CreateItemSprite(ref_ptr<QLibSprite>* out, uint32_t id, const int32_t* itemSize) {
    ref_ptr<QLibSpriteParts> parts;
    const HRESULT r = CreateItemParts(&parts, id, itemSize);
    *out = parts;
    return r;
}

HRESULT QLibBasicList::AddSlider(QLibBasicSlider* slider, bool vertical) {
    if (slider) m_sliders.push_back(Slider{ref_ptr<QLibBasicSlider>(slider), vertical, false});
    return QLIB_S_OK;
}

HRESULT QLibBasicList::AddScrollButton(QLibUIButton* button, int32_t rows, int32_t pages, int32_t columns) {
    if (button) m_scrollButtons.push_back(ScrollButton{ref_ptr<QLibUIButton>(button), rows, pages, columns});
    return QLIB_S_OK;
}

HRESULT QLibBasicList::ClearScrollControls() {
    m_scrollButtons.clear();
    m_sliders.clear();
    return QLIB_S_OK;
}

// Runs after input and before StepScroll, so a scroll asked for by a button or slider takes its
// first step in the same frame. Buttons come first, which lets an idle slider show the target they
// have just set.
void QLibBasicList::UpdateControls() {
    int32_t viewW = 0, viewH = 0;
    GetSize(&viewW, &viewH);
    const bool locked = m_confirmed != kNone;
    for (ScrollButton& b : m_scrollButtons) {
        if (b.button->GetStatus() & ButtonStatus::Changed)
            ScrollBy(b.columns * m_itemW, b.rows * m_itemH + b.pages * viewH, true);
        // Every button follows the confirmation, not only one that just changed.
        b.button->SetLock(locked);
    }
    for (Slider& s : m_sliders) {
        QLibBasicSlider* slider = s.slider.Get();
        slider->SetLock(locked);
        if (s.vertical)
            slider->SetRangeY(0.0f, float(std::max(0, m_contentHeight - viewH)), 1.0f);
        else
            slider->SetRangeX(0.0f, float(std::max(0, m_contentWidth - viewW)), 1.0f);
        // A slider the user is not moving is set to the scroll target, not to the current
        // position, so it shows the end of a running scroll at once.
        if (!(slider->GetStatus() & SliderStatus::ValueChanged)) {
            if (s.vertical)
                slider->SetValueY(m_scrollTarget.y);
            else
                slider->SetValueX(m_scrollTarget.x);
            s.changedLastFrame = false;
            continue;
        }
        float value = 0;
        POINT to = m_scrollPos;
        if (s.vertical) {
            slider->GetValueY(&value);
            to.y = int32_t(value);
        } else {
            slider->GetValueX(&value);
            to.x = int32_t(value);
        }
        // The first changed frame glides, as after a single click on the slider. Further changed
        // frames in a row jump, because restarting the glide every frame would leave the view
        // lagging behind the thumb.
        ScrollTo(to, !s.changedLastFrame);
        s.changedLastFrame = true;
    }
}

// Ids are stored instead of pointers, since an item may be removed while the drag runs.
void QLibBasicList::SaveOrder() {
    m_savedOrder.clear();
    for (const ItemInfo* item : m_visible) m_savedOrder.push_back(item->id);
}

void QLibBasicList::RestoreOrder() {
    // Ids that left the visible order since the save are skipped; the others take
    // the next places in their saved order.
    uint32_t next = 0;
    // Ids already placed fill the slots before next, so a found item is at next or later and
    // moving it forward disturbs none of them. With 4, 7, 9 saved, 7 removed and 9, 4 shown, the
    // result is 4, 9.
    for (uint32_t id : m_savedOrder) {
        const uint32_t at = IndexOf(id);
        if (at >= GetCount()) continue;
        if (at != next) {
            ItemInfo* item = m_visible[at];
            m_visible.erase(m_visible.begin() + at);
            m_visible.insert(m_visible.begin() + next, item);
        }
        ++next;
    }
    m_revealSelected = true;
    m_layoutDirty = true;
}

void QLibBasicList::EndOrder(bool restore) {
    if (restore) RestoreOrder();
    m_savedOrder.clear();
}

// The order is saved before the first move, as Drag and EndDrag restore from it. The capture taken
// at the press stays held until EndDrag. If no sprite could be created, the drag runs without one.
void QLibBasicList::StartDrag(const POINT& screen) {
    SaveOrder();
    m_state = 2;
    const int32_t itemSize[2] = {m_itemW, m_itemH};
    m_dragSprite.Reset();
    CreateItemSprite(&m_dragSprite, m_selected, itemSize);
    if (m_dragSprite) {
        m_dragSprite->SetInheritMask(0);
        m_dragSprite->SetAlpha(150);
        m_dragSprite->SetPosition(screen.x, screen.y, 0);
        AddChild(m_dragSprite.Get(), 10);
    }
    OnBeginDrag();
}

// Reorders live: while the pointer is over the list, the selected item moves to the cell under it.
// Outside, the saved order is put back on each call, so the user sees that a release there changes
// nothing, and coming back in resumes the moves.
void QLibBasicList::Drag(IQMouse* mouse, bool over, uint32_t hit) {
    if (over && mouse->IsMoved() && hit != IndexOf(m_selected)) {
        MoveItem(m_selected, hit);
        m_revealSelected = true;
        m_layoutDirty = true;
    }
    if (m_dragSprite) {
        const POINT* p = mouse->GetPos();
        m_dragSprite->SetPosition(p->x, p->y, 0);
        m_dragSprite->SetAlpha(over ? 150 : 90);
    }
    if (!over) RestoreOrder();
    const uint32_t button = mouse->GetButton(0);
    if (!(button & (kMouseUp | kMouseForcedUp))) return;
    // A forced release counts as a cancel even over the list. OnMove is reported only for a real
    // drop, and after EndDrag, so the hook sees state 0 and the final order.
    const bool dropped = over && !(button & kMouseForcedUp);
    EndDrag(!dropped);
    if (dropped) OnMove(m_selected);
}

void QLibBasicList::EndDrag(bool restore) {
    m_state = 0;
    SetWidgetCapture(this, false);
    if (m_dragSprite) {
        m_dragSprite->Close();
        m_dragSprite.Reset();
    }
    EndOrder(restore);
    m_revealSelected = true;
    m_layoutDirty = true;
    OnEndDrag();
}

// The tests run from strongest to weakest: the item's own disabled flag, the disabled list, a list
// without focus, then focus. An item that is itself disabled never shows "confirm", even if its id
// is the confirmed one.
const char* QLibBasicList::PatternOf(const ItemInfo& item, bool disabled) const {
    const bool selected = item.id == m_selected, confirmed = item.id == m_confirmed;
    if (!item.enabled) return selected ? "disable|select" : "disable";
    if (disabled) return confirmed ? "confirm|disable" : selected ? "disable|select" : "disable";
    const bool focused = const_cast<QLibBasicList*>(this)->IsFocused();
    if (!focused) return confirmed ? "confirm" : selected ? "select" : "";
    if (confirmed) return "focus|confirm";
    if (selected) return m_state == 3 ? "focus|select|keyselect" : "focus|select";
    return "";
}

void QLibBasicList::Refresh(bool disabled) {
    int32_t viewW = 0, viewH = 0;
    GetSize(&viewW, &viewH);
    const int32_t c = int32_t(m_columns);
    m_contentWidth = c * m_itemW;
    // Rows are rounded up: 8 items in 3 columns give (8 + 3 - 1) / 3 = 3 rows.
    m_contentHeight = ((int32_t(GetCount()) + c - 1) / c) * m_itemH;
    if (m_filter && m_refilter) {
        std::vector<ItemInfo*> shown;
        for (auto& [id, item] : m_items) {
            if (m_filter->IsHidden(id)) {
                if (item.sprite) item.sprite->SetVisible(0);
            } else {
                shown.push_back(&item);
            }
        }
        // Stable by the filter's order: items it ranks equal keep their id order.
        std::sort(shown.begin(), shown.end(), [this](const ItemInfo* a, const ItemInfo* b) {
            if (m_filter->Less(a->id, b->id)) return true;
            if (m_filter->Less(b->id, a->id)) return false;
            return a->id < b->id;
        });
        m_visible = shown;
        m_refilter = false;
    }
    const int32_t itemSize[2] = {m_itemW, m_itemH};
    const RECT clip{0, 0, viewW, viewH};
    for (size_t i = 0; i < m_visible.size(); ++i) {
        ItemInfo& item = *m_visible[i];
        // Sprites are made on first need and kept in the item. If creation yields none, the item
        // is skipped and tried again at the next refresh.
        if (!item.sprite) CreateItemParts(&item.sprite, item.id, itemSize);
        if (!item.sprite) continue;
        item.cellX = int32_t(i % m_columns) * m_itemW;
        item.cellY = int32_t(i / m_columns) * m_itemH;
        // Edges that only touch do not count: a cell from 0 to 100 in a view scrolled to 100
        // compares 100 < 100 and is outside. A cell of zero size never overlaps.
        const bool overlaps =
            std::max(item.cellX, m_scrollPos.x) < std::min(item.cellX + m_itemW, m_scrollPos.x + viewW) &&
            std::max(item.cellY, m_scrollPos.y) < std::min(item.cellY + m_itemH, m_scrollPos.y + viewH);
        if (overlaps) {
            if (item.sprite->GetParent() != this) AddChild(item.sprite.Get(), 0);
            item.sprite->SetVisible(1);
            item.sprite->SetClipRect(&clip);
            item.sprite->SetPosition(item.cellX - m_scrollPos.x, item.cellY - m_scrollPos.y, 0);
            item.sprite->SetParts(PatternOf(item, disabled));
        } else {
            // The sprite object is kept, so scrolling back only has to add it to the list again.
            item.sprite->Close();
            item.sprite->SetVisible(0);
        }
    }
    // Scrolls to the selected item only when the selection changed or a reveal was requested, so
    // the user can scroll away from it freely. HasItem comes before the map lookups because
    // operator[] would insert an entry for a missing id.
    if ((m_selected != m_lastSelected || m_revealSelected) && HasItem(m_selected) && m_items[m_selected].sprite) {
        const ItemInfo& item = m_items[m_selected];
        int32_t w = 0, h = 0;
        item.sprite->GetSize(&w, &h);
        // Gives the shortest move that brings the item inside the margins. With a view of 200, a
        // margin of 20 and no scroll, the range is 20 to 180, and an item from 150 to 200 asks for
        // +20. An item sticking out on both sides gives 0, since no move would fit it.
        auto delta = [](int32_t lo, int32_t hi, int32_t viewLo, int32_t viewHi) {
            if (lo >= viewLo && hi > viewHi) return hi - viewHi;
            if (lo < viewLo && hi <= viewHi) return lo - viewLo;
            return 0;
        };
        const int32_t dx =
            delta(item.cellX, item.cellX + w, m_scrollPos.x + m_scrollMargin, m_scrollPos.x - m_scrollMargin + viewW);
        const int32_t dy =
            delta(item.cellY, item.cellY + h, m_scrollPos.y + m_scrollMargin, m_scrollPos.y - m_scrollMargin + viewH);
        if (dx || dy) ScrollBy(dx, dy, true);
    }
    m_lastSelected = m_selected;
    m_revealSelected = false;
    OnRefresh();
}

// A disabled item can be selected but not confirmed; it is reported through OnConfirmDisabled and
// the list stays open to input.
void QLibBasicList::Confirm() {
    if (m_selected == kNone) return;
    if (IsItemEnabled(m_selected)) {
        m_confirmed = m_selected;
        m_layoutDirty = true;
        OnConfirm(m_selected);
    } else {
        OnConfirmDisabled(m_selected);
    }
}

void QLibBasicList::Keys(IQInput* input) {
    const uint32_t n = GetCount();
    const uint32_t k = IndexOf(m_selected);
    if (k >= n) return;
    static const std::pair<uint32_t, int32_t> directions[4] = {{kUp, 8}, {kDown, 2}, {kLeft, 4}, {kRight, 6}};
    // Starts from the owner's links each time and blocks every direction that has a neighbour in
    // the list, so focus leaves only at an edge. With 8 items in 3 columns, no wrap and k = 1, up
    // keeps the owner's link and the other three stay inside.
    m_innerLinks = m_outerLinks;
    FocusLink* links[4] = {&m_innerLinks.up, &m_innerLinks.down, &m_innerLinks.left, &m_innerLinks.right};
    for (int i = 0; i < 4; ++i)
        if (GetNeighbourIndex(k, directions[i].second) != k) *links[i] = FocusLink::Code(FocusLink::kStay);
    QLibUISprite::SetFocusLinks(&m_innerLinks);

    const uint32_t c = m_columns;
    // While this state bit is set, the arrows carry the selected item instead of moving the
    // selection, and paging and enter are not read. A filter rules this out because it dictates
    // the order itself.
    if (input->GetState(0x11) & 0x100) {
        if (m_filter || !m_reorderable) return;
        uint32_t to = k;
        if ((input->GetState(kUp) & kTriggered) && to >= c) to -= c;
        if ((input->GetState(kDown) & kTriggered) && to + c < n) to += c;
        if ((input->GetState(kLeft) & kTriggered) && to % c != 0) to -= 1;
        if ((input->GetState(kRight) & kTriggered) && to % c != c - 1 && to + 1 < n) to += 1;
        if (to != k) {
            MoveItem(m_selected, to);
            OnMove(m_selected);
            m_revealSelected = true;
        }
        return;
    }
    uint32_t to = k;
    int32_t viewW = 0, viewH = 0;
    GetSize(&viewW, &viewH);
    // A cell height of 0 still pages by one row.
    const int32_t rows = std::max<int32_t>(1, m_itemH > 0 ? viewH / m_itemH : 1);
    if (input->GetState(kPageUp) & kTriggered) {
        to = k;
        // Steps by whole rows to keep the column and stops at the last row that has one: with 8
        // items in 3 columns, index 7 pages up two rows to 1.
        for (int32_t r = 0; r < rows && to >= c; ++r) to -= c;
    }
    if (input->GetState(kPageDown) & kTriggered) {
        to = k;
        for (int32_t r = 0; r < rows && to + c < n; ++r) to += c;
    }
    if (input->GetState(kHome) & kTriggered) to = 0;
    if (input->GetState(kEnd) & kTriggered) to = n - 1;
    // Arrows are read last and count from k, so they override paging, home and end pressed in the
    // same frame.
    for (const auto& [code, direction] : directions)
        if (input->GetState(code) & kTriggered) to = GetNeighbourIndex(k, direction);
    if (to != k) {
        m_selected = GetIdAt(to);
        m_layoutDirty = true;
        OnSelect(m_selected);
    }
    // Enter acts on its release and after the moves above, so it confirms an item selected in this
    // same frame.
    if (input->GetState(kEnter) & kReleased) Confirm();
}

// The per-frame entry point. Layout comes first so that hit tests use current content sizes, and
// scrolling comes last so that it picks up all requests of the frame. Pointer and key actions need
// focus; the wheel does not.
bool QLibBasicList::OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) {
    if (m_layoutDirty || uiFlags != m_lastFlags) {
        Refresh((uiFlags & 2) != 0);
        // Refresh may itself start a scroll, and clearing the flag afterwards loses nothing,
        // because StepScroll raises it again while the scroll timer runs.
        m_layoutDirty = false;
    }
    m_lastFlags = uiFlags;

    POINT local{-1, -1};
    if (mouse) {
        const POINT* p = mouse->GetPos();
        const float screen[3] = {float(p->x), float(p->y), 0.0f};
        float out[3] = {};
        ScreenToLocal(out, screen);
        local = POINT{int32_t(out[0]), int32_t(out[1])};
    }
    const int32_t cx = local.x + m_scrollPos.x, cy = local.y + m_scrollPos.y;
    const uint32_t n = GetCount();
    // The bounds test must come before IndexAt: in 3 columns of 100, x = 350 would otherwise give
    // column 3, which is the first cell of the next row.
    const uint32_t hit = HitContent(cx, cy) ? IndexAt(cx, cy) : n;

    // Keys move relative to a selected item, so with key navigation on, the first item is selected
    // whenever there is none.
    if (m_keyNavigation && input && m_selected == kNone && n > 0) {
        SetSelected(GetIdAt(0));
        m_revealSelected = true;
        OnSelect(m_selected);
    }
    int32_t width = 0, height = 0;
    GetSize(&width, &height);
    const bool inside = local.x >= 0 && local.y >= 0 && local.x < width && local.y < height;
    if (IsFocused()) {
        if (m_state == 0 && m_confirmed == kNone) {
            if (mouse && inside && hit < n) {
                if (mouse->IsMoved()) {
                    // The old index is read before m_selected changes, so OnSelect runs only when
                    // the pointer has reached another item.
                    const uint32_t before = IndexOf(m_selected);
                    m_selected = GetIdAt(hit);
                    if (hit != before) {
                        m_layoutDirty = true;
                        OnSelect(m_selected);
                    }
                }
                if (mouse->GetButton(0) & kMouseDown) {
                    m_pressPoint = local;
                    m_state = 1;
                    m_revealSelected = true;
                    SetWidgetCapture(this, true);
                }
            }
            if (!m_keyNavigation || !input) {
                QLibUISprite::SetFocusLinks(nullptr);
            } else if (m_selected != kNone && m_wasFocused) {
                Keys(input);
            }
        } else if (m_state == 1 && mouse) {
            const int32_t dx = local.x - m_pressPoint.x, dy = local.y - m_pressPoint.y;
            const uint32_t button = mouse->GetButton(0);
            auto release = [&] {
                m_state = 0;
                SetWidgetCapture(this, false);
            };
            // Compares squared distances, so a press becomes a drag beyond 10 units: an offset of
            // (6, 8) gives 100 and is still a press, (7, 8) gives 113 and is not. In a list that
            // cannot be reordered, such a movement drops the press without confirming.
            if (dx * dx + dy * dy > 100) {
                if (!m_filter && m_reorderable && m_selected != kNone) {
                    const POINT* p = mouse->GetPos();
                    StartDrag(*p);
                } else {
                    release();
                }
            } else if (button & kMouseForcedUp) {
                release();
            } else if (button & kMouseUp) {
                // Confirm runs before the release, so its hooks still see state 1 with the pointer
                // captured.
                Confirm();
                release();
            }
        } else if (m_state == 2 && mouse) {
            // Only a point inside the shown view counts as over the list: content
            // scrolled out of view is not where the user drops.
            Drag(mouse, inside && hit < n, hit);
        }
    }
    m_wasFocused = IsFocused();
    // Scrolls by whole rows, for example 3 rows of 50 make 150 per wheel step. ScrollTo clamps the
    // result at both ends.
    if (uiFlags == 0 && IsVisible() && m_confirmed == kNone && input) {
        if (input->GetState(kWheelUp) & kTriggered) ScrollBy(0, -m_wheelRows * m_itemH, true);
        if (input->GetState(kWheelDown) & kTriggered) ScrollBy(0, m_wheelRows * m_itemH, true);
    }
    UpdateControls();
    StepScroll();
    return true;
}
