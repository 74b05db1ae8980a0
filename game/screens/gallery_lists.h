// The gallery's thumbnail lists: one scrolling page of CG sets (MemThumbCgListMenu) or of
// scenes (MemThumbEvListMenu) for one category, chosen by a type letter.
//
// LoadEntries (run by the constructor, and again by the screen on a CG list after a scene
// replay) reads the entries from the scenario player's table tree: the rows of "cg" or
// "event" whose "type" text is empty (listed everywhere) or begins with the letter, by
// ascending number (only positive numbers). What the player has seen comes from the
// global save data: a non-zero "cg/<number>" item, or a non-zero read mark
// "labels/<label>". Nothing is written to either tree. CGs are grouped into variant sets
// by number / 20, at most 20 to a set. The completion is seen * 100 / total, truncated,
// at least 1 when anything has been seen, 0 without entries.
//
// SetupLayout (once) lays the list out from the layers of "memory.png" ("%margin" gaps,
// "%scrollarea" clip, "%list" list rectangle, "%btn_up", "%btn_down", "%scr_base" and
// "%scr_area"; a missing layer reads as an empty rectangle at 0, 0), creates one item per
// entry, the two scroll buttons, the scroll base and the scroll thumb, with ten steps per
// page and keyboard navigation between the thumbnails.
//
// Update (per frame) scrolls on the thumb ("scr_pick"), the mouse wheel (a step per
// notch), the page keys (a page, five pages per repeat after a second of holding) and
// the scroll buttons (a step), drops "select", and turns an item's "on" into a "push"
// event at the back of the queue with every item set off; the screen takes "push" events
// from the queue. The arrow keys move the focus between thumbnails; up or down to a row
// outside the clip rectangle scrolls it in and focuses the thumbnail there. Main thread
// only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ref_ptr.h"
#include "game/list_control.h"
#include "game/screens/gallery_thumbs.h"
#include "sprite/sprite_bg.h"

class IQInput;

namespace gallery {

// The completion percentage of seen out of total.
int32_t CompletionPercent(uint32_t seen, uint32_t total);

// The positive numbers of the children of table node `node` ("cg" or "event") whose
// "type" text is empty or begins with letter, ascending (nothing is added to the table).
std::vector<int32_t> ListedNumbers(IQCDBNode* table, const char* node, int32_t letter);

}  // namespace gallery

class MemThumbListMenu : public AvgListControl {
public:
    // Logical inputs of the page keys (also the wheel in the key configuration).
    static constexpr uint32_t kPageUp = 0x10000015;
    static constexpr uint32_t kPageDown = 0x10000016;
    static constexpr int32_t kStepsPerPage = 10;
    static constexpr int32_t kScrollTime = 100;
    // Page keys held longer than this scroll five pages per repeat.
    static constexpr int32_t kFastHold = 1000;

    explicit MemThumbListMenu(int32_t typeLetter);
    ~MemThumbListMenu() override;

    void Update() override;
    // Fills the item container and hands it to the list; nothing in this class.
    virtual void CreateItems() {}
    void SetupLayout();

    int32_t GetCompletion() const { return m_completion; }
    int32_t GetTypeLetter() const { return m_typeLetter; }
    // The item provider of the list (null never: the container lives with the list).
    AvgListItemContainer* GetItemContainer() { return m_items.Get(); }
    AvgDefaultListItemContainer<MemThumbItem>* GetThumbContainer() { return m_items.Get(); }
    QLibSpriteBg* GetScrollBase() { return m_scrollBase.Get(); }

protected:
    // The item callback: queues the record on this list.
    AvgUICallback ItemCallback();
    // Hands the container to the list through a provider.
    void AttachItems();
    // Up and down from the focused thumbnail to one outside the clip rectangle.
    void FollowArrowKeys(IQInput* input);

    ref_ptr<QLibSpriteBg> m_scrollBase;
    ref_ptr<AvgDefaultListItemContainer<MemThumbItem>> m_items;
    int32_t m_completion = 0;
    int32_t m_typeLetter;
};

// What both list kinds share: their entries (shared with the items, which read them by
// index) and one item of kind Item per entry.
template <class Entry, class Item>
class MemThumbEntryList : public MemThumbListMenu {
public:
    using Entries = std::vector<Entry>;

    const Entries& GetEntries() const { return *m_entries; }
    // One item per entry in entry order (list indices 0 .. count - 1), then handed to the list.
    void CreateItems() override {
        const AvgUICallback callback = ItemCallback();
        for (size_t i = 0; i < m_entries->size(); ++i) m_items->Append(new Item(m_entries, int32_t(i), callback));
        AttachItems();
    }

protected:
    explicit MemThumbEntryList(int32_t typeLetter)
        : MemThumbListMenu(typeLetter), m_entries(std::make_shared<Entries>()) {}

    std::shared_ptr<Entries> m_entries;
};

class MemThumbCgListMenu : public MemThumbEntryList<CgData, MemCgThumbItem> {
public:
    explicit MemThumbCgListMenu(int32_t typeLetter);
    ~MemThumbCgListMenu() override;

    void LoadEntries();
};

class MemThumbEvListMenu : public MemThumbEntryList<EvData, MemEvThumbItem> {
public:
    explicit MemThumbEvListMenu(int32_t typeLetter);
    ~MemThumbEvListMenu() override;

    void LoadEntries();
};
