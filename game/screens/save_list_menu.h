// The two lists of the save and load screen and what they share.
//
// AvgSaveListMenu2 is a scrolling list laid out by the layers of
// "parts/save2/save.png" ("%margin" gaps, "%scrollarea" clip, "%list", the scroll
// controls "%btn_up", "%btn_down", "%scr_base", "%scr_area", and the information panel
// "%inf_thumb", "%inf_text" 0-2, "%inf_btn_ren", "%inf_btn_del", "%inf_btn_open"). It
// scrolls by a tenth of the clip height per wheel notch or scroll button press and by
// a page per Page Up / Page Down (five pages per repeat once the key has been held for
// a second); the scroll controls show only with more than ten entries. Its
// information panel describes one entry (the current info entry): a preview, three
// lines and the rename, delete and open buttons, whose clicks become that entry's
// "rename", "delete" and "exec" events. The list takes its own "scr_pick", "select",
// "btn_up" and "btn_down" events and leaves "exec", "rename" and "delete" for the
// screen.
//
// The panel keeps to the entry it shows: when entries move (a sort) it follows the
// entry, and when its entry leaves the list (a delete) the panel empties, so its
// buttons never act on an entry the panel does not show.
//
// The entries far outside the view leave the sprite tree (they come back as the view
// nears them), so a folder of many saves costs a frame no more than a page of them.
//
// AvgSaveFolderListMenu lists the save folders (in load mode the quick and automatic
// saves first, then "SAVEDATA01" to "SAVEDATA10"); AvgSaveDataListMenu lists the saves
// of one folder, sorted, with an entry for a new save when saving into a numbered
// folder (or, in a folder of kMaxEntries saves or more, an entry that says it is full,
// with the count). The quick saves are always their ten slots, an empty slot as an
// empty entry, also at once after a delete. It keeps a small record per save (name,
// time, judgement) and has items made only for the entries near the view, which alone
// hold their texts and thumbnails (the others drop them and read them again when they
// come near), so that a folder of any number of saves holds the items and pictures of
// about a page. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/ref_ptr.h"
#include "game/list_control.h"
#include "game/pt_button.h"
#include "game/screens/save_item_container.h"
#include "game/screens/save_items.h"
#include "image/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"

namespace savelist {
constexpr const char* kLayoutPicture = "parts/save2/save.png";
// Entries a list shows without its scroll controls.
constexpr int32_t kPlainCount = 10;
// Entries kept in the sprite tree before and after those in view (a page each way).
constexpr int32_t kNearEntries = kPlainCount;
// Saves a folder holds at most before the save list stops offering a new one (it says
// the folder is full in its place).
constexpr int32_t kMaxEntries = 1000;
// Logical buttons of the page keys and the wheel (Page Up / wheel away, Page Down /
// wheel toward the user).
constexpr uint32_t kPageUp = 0x10000015, kPageDown = 0x10000016;
}  // namespace savelist

class AvgSaveListMenu2 : public AvgListControl {
public:
    // mode: 1 load, anything else save.
    explicit AvgSaveListMenu2(int32_t mode);
    ~AvgSaveListMenu2() override;

    // Builds the list from its layout picture and fills it (once, before it is shown).
    void Setup();
    void Update() override;
    // The scroll thumb, the scroll buttons and the scroll base.
    void ShowControls(bool visible) override;

    // The first entry that is on and is not the current info entry.
    bool FindNewSelection(int32_t* index);
    // Makes index the current info entry: it alone is on and focused, and the panel
    // describes it.
    void ShowItemInfo(int32_t index);
    // Empties the panel (no current info entry).
    void ClearItemInfo();
    int32_t GetInfoItem() const { return m_infoItem; }
    // After the entries moved: the current info entry's new index, or an empty panel
    // when it left the list.
    void FollowInfoItem();

    // An entry's "exec": a folder's number, or a save's target path and state.
    static void FireExec(AvgSaveMenuItem2* item);

    // The entry under the pointer that has the focus (lowest index), or -1.
    virtual int32_t GetPointedItem() = 0;
    // Turns every entry but index off.
    virtual void SelectItem(int32_t index) = 0;
    virtual AvgSaveMenuItem2* GetSaveItem(int32_t index) = 0;
    virtual void Fill() {}

    int32_t GetMode() const { return m_mode; }
    bool IsLoad() const { return m_mode == 1; }
    QLibSprite* GetPreview() { return m_preview.Get(); }
    QLibTextSprite* GetInfoText(int32_t i) { return (i >= 0 && i < 3) ? m_infoText[i].Get() : nullptr; }
    AVGPtButton* GetRenameButton() { return m_renameButton.Get(); }
    AVGPtButton* GetDeleteButton() { return m_deleteButton.Get(); }
    AVGPtButton* GetOpenButton() { return m_openButton.Get(); }
    QLibSpriteBg* GetScrollBase() { return m_scrollBase.Get(); }

protected:
    // The entries' callback: their events go into this list's queue.
    AvgUICallback ItemCallback();
    // Shared by both lists.
    int32_t PointedItemIn(AvgListItemContainer* container);
    void SelectItemIn(AvgListItemContainer* container, int32_t index);
    // Visits the entries whose items the list's container holds now (a save list makes
    // only those near the view).
    void ForEachItem(const std::function<void(int32_t, AvgListParts*)>& visit);

private:
    void ScrollByInput();
    void PanelButtons();

    ref_ptr<QLibSpriteBg> m_scrollBase;
    int32_t m_mode;
    int32_t m_infoItem = -1;
    ref_ptr<AvgSaveMenuItem2> m_infoEntry;  // the entry the panel describes
    ref_ptr<QLibSprite> m_preview;
    POINT m_previewPos{0, 0};
    ref_ptr<QLibTextSprite> m_infoText[3];
    ref_ptr<AVGPtButton> m_renameButton;
    ref_ptr<AVGPtButton> m_deleteButton;
    ref_ptr<AVGPtButton> m_openButton;
};

class AvgSaveFolderListMenu : public AvgSaveListMenu2 {
public:
    // The store gives the entries their folders and their clock.
    AvgSaveFolderListMenu(const SaveStore& store, int32_t mode);
    ~AvgSaveFolderListMenu() override;

    int32_t GetPointedItem() override;
    void SelectItem(int32_t index) override;
    AvgSaveMenuItem2* GetSaveItem(int32_t index) override;
    void Fill() override;
    // The folder's entry counts its saves again (after they changed), and the panel
    // with it when it describes that entry.
    void RefreshFolder(int32_t folder);

    AvgSaveFolderItemContainer* GetItems() { return m_items.Get(); }

private:
    SaveStore m_store;
    ref_ptr<AvgSaveFolderItemContainer> m_items;
};

class AvgSaveDataListMenu : public AvgSaveListMenu2 {
public:
    // folder: -11 automatic saves, -10 quick saves, 0-9 "SAVEDATA01"-"SAVEDATA10";
    // sortOrder: 0-5 (another value keeps the order of the folder).
    AvgSaveDataListMenu(const SaveStore& store, int32_t folder, int32_t mode, int32_t sortOrder);
    ~AvgSaveDataListMenu() override;

    int32_t GetPointedItem() override;
    void SelectItem(int32_t index) override;
    AvgSaveMenuItem2* GetSaveItem(int32_t index) override;
    void Fill() override;

    // Appends the entry for a new save (save mode, below kMaxEntries saves; from there
    // the entry that says the folder is full); with rebuild the list takes it at once.
    // The new save's entry's index, or -1 when none was added.
    int32_t AddNewItem(bool rebuild);
    // After the save of the entry at index was deleted: a quick-save slot stays where it
    // was, empty; another entry leaves the list, and a full folder's entry counts again
    // (the entry for a new save again once there is room). True when the list changed.
    bool DropDeletedItem(int32_t index);
    // The entry reads its file again (a new entry becomes a saved one). savedPath, when
    // not empty, is the file a save into the entry went to, which the entry stands for
    // from now on (a new save's name taken meanwhile sent it to the next free one).
    void RefreshItem(int32_t index, const std::string& savedPath = {});
    // Sorts the entries again (by title: every title still unread is read first, on the
    // workers, all together); the stored order of Fill stays.
    void SetSortOrder(int32_t order);

    int32_t GetFolder() const { return m_folder; }
    int32_t GetSortOrder() const { return m_sortOrder; }
    AvgSaveListDataItemContainer* GetItems() { return m_items.Get(); }

private:
    // The entry at index replaced by item; the list takes it at once.
    void ReplaceItem(int32_t index, AvgSaveDataItem2* item);
    // A full folder's entry tells the count of the saves now listed, or becomes the
    // entry for a new save once they are fewer than kMaxEntries.
    void RecountFullFolder();
    // The list takes the entries of its container (again).
    void TakeItems();

    SaveStore m_store;
    int32_t m_folder;
    ref_ptr<AvgSaveListDataItemContainer> m_items;
    int32_t m_sortOrder;
};
