// QLibBasicList: a grid list of items in a scrolled view. Items have a caller-chosen
// 32-bit id, a picture, an enabled flag and a text; the list shows them in its visible
// order (all items, or those a filter lets through, sorted by it) in a fixed number of
// columns of cells of one size. The user moves the selection with the pointer and the
// keys, confirms with a press and release or with enter, and scrolls with the wheel;
// the list scrolls smoothly to keep the selection in view. Each shown item's sprite
// gets a parts pattern of "focus", "confirm", "select", "keyselect" and "disable".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/button.h"
#include "sprite/slider.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_parts.h"
#include "sprite/ui_sprite.h"

// The smallest rectangle holding both.
void UnionRects(RECT* out, const RECT* a, const RECT* b);

class QLibBasicListFilter : public IUnknown {
public:
    virtual bool IsHidden(uint32_t id) = 0;
    // True when the first is shown before the second.
    virtual bool Less(uint32_t a, uint32_t b) = 0;
};

class QLibBasicListItem : public QLibSpriteParts {
public:
    virtual HRESULT SetPicture(IQBg* picture) = 0;
    virtual IQBg* GetPicture() = 0;
};

// The default item: the picture centred in the cell, its alpha following the parts.
class BasicListDefaultParts : public QLibBasicListItem {
public:
    BasicListDefaultParts();
    ~BasicListDefaultParts() override;
    HRESULT SetPicture(IQBg* picture) override;
    IQBg* GetPicture() override { return m_picture.Get(); }
    void Update() override;
    // The alpha of the picture for the current parts.
    uint8_t PartsAlpha();
    QLibSpriteBg* GetPictureSprite() const { return m_sprite.Get(); }

private:
    ref_ptr<IQBg> m_picture;
    ref_ptr<QLibSpriteBg> m_sprite;
};

class QLibBasicList : public QLibUISprite {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    struct ItemInfo {
        uint32_t id = 0;
        bool enabled = true;
        ref_ptr<IQBg> picture;
        ref_ptr<QLibSpriteParts> sprite;
        int32_t cellX = 0, cellY = 0;
        std::string text;
    };

    // itemSize: {width, height} or null for 0 x 0.
    QLibBasicList(const int32_t* itemSize, uint32_t columns);
    ~QLibBasicList() override;

    void OnStart() override;
    void OnEnd() override;
    const char* GetHintText(int32_t level) override;
    HRESULT SetHintText(const char* text) override;
    bool OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) override;
    // Stores the owner's links and turns key navigation on; null turns it off.
    HRESULT SetFocusLinks(const FocusLinks* links) override;

    HRESULT SetItemLayout(const int32_t* itemSize, uint32_t columns);
    HRESULT SetFilter(QLibBasicListFilter* filter);
    HRESULT AddItem(uint32_t id, IQBg* picture);
    HRESULT SetItem(uint32_t id, IQBg* picture);
    HRESULT MoveItem(uint32_t id, uint32_t position);
    HRESULT RemoveItem(uint32_t id);
    HRESULT RemoveAllItems();
    uint32_t GetCount() const { return uint32_t(m_visible.size()); }
    uint32_t IndexOf(uint32_t id) const;
    IQBg* GetItemPicture(uint32_t id);
    uint32_t GetIdAt(uint32_t index) const;
    bool HasItem(uint32_t id) const { return m_items.count(id) != 0; }
    HRESULT SetItemEnable(uint32_t id, bool enable);
    bool IsItemEnabled(uint32_t id) const;
    bool GetSelected(uint32_t* id) const;
    bool GetConfirmed(uint32_t* id) const;
    HRESULT SetSelected(uint32_t id);
    HRESULT SetConfirmed(uint32_t id);
    HRESULT SetReorderable(bool on) {
        m_reorderable = on;
        return QLIB_S_OK;
    }
    bool IsReorderable() const { return m_reorderable; }
    bool IsKeySelecting() const { return m_state == 3; }
    HRESULT SetText(uint32_t id, const char* text);
    const char* GetText(uint32_t id) const;
    HRESULT SwapAt(uint32_t a, uint32_t b);
    HRESULT Swap(uint32_t a, uint32_t b);
    HRESULT ScrollBy(int32_t dx, int32_t dy, bool smooth);
    HRESULT ScrollTo(const POINT& point, bool smooth);
    HRESULT ScrollToItem(uint32_t id, bool smooth);
    void SetScrollMotion(int32_t duration, int32_t jumpLimit) {
        m_scrollDuration = duration;
        m_jumpLimit = jumpLimit;
    }
    int32_t GetScrollDuration() const { return m_scrollDuration; }
    int32_t GetScrollJumpLimit() const { return m_jumpLimit; }
    HRESULT SetScrollMargin(int32_t margin) {
        m_scrollMargin = margin;
        return QLIB_S_OK;
    }
    int32_t GetScrollMargin() const { return m_scrollMargin; }
    void SetScrollAxes(bool horizontal, bool vertical) {
        m_scrollX = horizontal;
        m_scrollY = vertical;
    }
    void SetWrap(bool wrap) { m_wrap = wrap; }
    bool GetWrap() const { return m_wrap; }
    HRESULT SetWheelRows(int32_t rows) {
        m_wheelRows = rows;
        return QLIB_S_OK;
    }
    int32_t GetWheelRows() const { return m_wheelRows; }
    // A slider that shows and sets the scroll position on one axis.
    HRESULT AddSlider(QLibBasicSlider* slider, bool vertical);
    // A button whose change scrolls by columns cells across and rows cells plus pages
    // views down.
    HRESULT AddScrollButton(QLibUIButton* button, int32_t rows, int32_t pages, int32_t columns);
    HRESULT ClearScrollControls();
    // Keypad directions 8 up, 2 down, 4 left, 6 right; other values give k.
    uint32_t GetNeighbourIndex(uint32_t k, int32_t direction) const;
    const POINT& GetScrollPos() const { return m_scrollPos; }
    int32_t GetContentWidth() const { return m_contentWidth; }
    int32_t GetContentHeight() const { return m_contentHeight; }
    bool IsScrolling() const { return m_scrollTimer.GetPhase() == 1; }
    int32_t GetState() const { return m_state; }

    virtual HRESULT CreateItem(ref_ptr<QLibBasicListItem>* out, uint32_t id, IQBg* picture, const int32_t* itemSize);
    virtual HRESULT CreateItemParts(ref_ptr<QLibSpriteParts>* out, uint32_t id, const int32_t* itemSize);
    virtual HRESULT CreateItemSprite(ref_ptr<QLibSprite>* out, uint32_t id, const int32_t* itemSize);
    // Argument-less hooks, empty here: a drag of the selected item began, a drag ended
    // (dropped or cancelled; the order is final when it runs), and a refresh laid the
    // items out.
    virtual void OnBeginDrag() {}
    virtual void OnEndDrag() {}
    virtual void OnRefresh() {}
    virtual void OnConfirm(uint32_t) {}
    virtual void OnSelect(uint32_t) {}
    virtual void OnMove(uint32_t) {}
    virtual void OnConfirmDisabled(uint32_t) {}
    virtual void Refresh(bool disabled);

    // Index of the content point's cell, GetCount() for none.
    uint32_t IndexAt(int32_t x, int32_t y) const;
    bool HitContent(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < m_contentWidth && y < m_contentHeight;
    }

private:
    HRESULT Insert(uint32_t id, IQBg* picture, uint32_t position, bool replace);
    const char* PatternOf(const ItemInfo& item, bool disabled) const;
    void Confirm();
    void StepScroll();
    void Keys(IQInput* input);
    void StartDrag(const POINT& screen);
    void Drag(IQMouse* mouse, bool over, uint32_t hit);
    // Drops the drag sprite and the pointer capture; with restore the saved order
    // comes back.
    void EndDrag(bool restore);
    // The visible order as ids, kept while a drag runs so that a drop outside the
    // list can put it back.
    void SaveOrder();
    void RestoreOrder();
    void EndOrder(bool restore);
    void UpdateControls();

    struct ScrollButton {
        ref_ptr<QLibUIButton> button;
        int32_t rows = 0, pages = 0, columns = 0;
    };
    struct Slider {
        ref_ptr<QLibBasicSlider> slider;
        bool vertical = false;
        bool changedLastFrame = false;
    };

    int32_t m_state = 0;
    std::string m_text;
    bool m_refilter = false;
    ref_ptr<QLibBasicListFilter> m_filter;
    bool m_layoutDirty = true;
    uint32_t m_lastFlags = 0;
    std::map<uint32_t, ItemInfo> m_items;
    std::vector<ItemInfo*> m_visible;
    uint32_t m_columns = 1;
    int32_t m_itemW = 0, m_itemH = 0;
    int32_t m_contentWidth = 0, m_contentHeight = 0;
    POINT m_scrollPos{}, m_scrollTarget{}, m_scrollStart{};
    int32_t m_scrollDuration = 230;
    int32_t m_jumpLimit = 0;
    int32_t m_scrollMargin = 20;
    int32_t m_wheelRows = 3;
    QLibTimeCounter m_scrollTimer;
    bool m_reorderable = false, m_wrap = false;
    uint32_t m_confirmed = kNone, m_selected = kNone, m_lastSelected = kNone;
    std::vector<ScrollButton> m_scrollButtons;
    std::vector<Slider> m_sliders;
    POINT m_pressPoint{};
    std::vector<uint32_t> m_savedOrder;
    ref_ptr<QLibSprite> m_dragSprite;
    bool m_wasFocused = false;
    bool m_keyNavigation = true;
    FocusLinks m_innerLinks, m_outerLinks;
    bool m_revealSelected = true;
    bool m_scrollX = true, m_scrollY = true;
};
