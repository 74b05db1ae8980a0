#include "game/screens/save_list_menu.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/callback.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "game/font_sets.h"
#include "game/parts_picture.h"
#include "game/save_scan.h"
#include "platform/termination_watch.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "sprite/root_job.h"
#include "sprite/text_attrib.h"

namespace {

constexpr int32_t kScrollDivisor = 10;
constexpr int32_t kScrollTime = 100;
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kPageSteps = 10;
constexpr int32_t kLongHoldMs = 1000;
constexpr int32_t kLongHoldFactor = 5;

POINT TopLeft(const RECT& r) { return POINT{r.left, r.top}; }

AvgUICallbackStatus Record(const char* name) {
    AvgUICallbackStatus status;
    status.name = name;
    return status;
}

// A save folder the user may not read looks empty: the player is told why, with the
// folder (the system log keeps the box's text).
void TellRefusedFolder(const SaveStore& store, int32_t index) {
    const std::string folder = GetSaveFolderPath(store, index, false);
    if (!game::FolderRefusesReading(folder)) return;
    QLibErrorChannel().Printf("%s\n%s",
                              index == SaveFolder::Quick
                                  ? "クイックセーブのフォルダを読む権限がありません。"
                                  : "このフォルダのセーブデータを読み込めません。フォルダを読む権限がありません。",
                              game::ShownPath(folder).c_str());
}

// The log is told, once a run, that the save of a record, at path, cannot be loaded and why
// (as its entry's item tells it when it is made); true when it was told now.
bool TellUnreadableRecord(const SaveStore& store, const SaveEntryRecord& record, const std::string& path) {
    const SaveEntryRecord::Facts& summary = record.summary;
    if (summary.readable || summary.Problem().empty() || !FirstTellingOf(store, path, record.time, summary.Problem()))
        return false;
    QLibSystemLog().Printf("セーブデータを読み込めません。%s %s", summary.Problem().c_str(),
                           game::ShownPath(path).c_str());
    return true;
}

// Steps for a page key, five times as many once it has been held for a second.
int32_t PageSteps(IQInput* input, uint32_t code) {
    return input->GetHoldTime(code) > kLongHoldMs ? kPageSteps * kLongHoldFactor : kPageSteps;
}

ref_ptr<IQMouse> RootMouse() {
    IQMouse* raw = nullptr;
    if (QLibRootJob* root = QLibGetRootJob()) root->GetInputDevices(&raw, nullptr);
    return AdoptRef(raw);
}

}  // namespace

// ---- AvgSaveListMenu2 ----

AvgSaveListMenu2::AvgSaveListMenu2(int32_t mode) : m_mode(mode) {}

AvgSaveListMenu2::~AvgSaveListMenu2() = default;

AvgUICallback AvgSaveListMenu2::ItemCallback() {
    return [this](const AvgUICallbackStatus& status) { PushEvent(status); };
}

void AvgSaveListMenu2::Setup() {
    ref_ptr<IQBg> layout = LoadPartsPicture(savelist::kLayoutPicture);
    IQBg* l = layout.Get();
    const RECT margin = LayerRectOrEmpty(l, "%margin");
    SetStepsPerPage(kScrollDivisor);
    SetStepScrollTime(kScrollTime);
    SetJumpScrollTime(kScrollTime);
    SetGaps(RectHeight(margin), RectWidth(margin));
    SetBottomUp(false);
    SetColumns(0);
    SetListClipRect(LayerRectOrEmpty(l, "%scrollarea"));
    SetListRect(LayerRectOrEmpty(l, "%list"));
    SetKeyboardNavigation(true);
    SetNearItems(savelist::kNearEntries);

    Fill();
    Arrange();

    const POINT up = TopLeft(LayerRectOrEmpty(l, "%btn_up"));
    const POINT down = TopLeft(LayerRectOrEmpty(l, "%btn_down"));
    AddScrollButton(up.x, up.y, LoadPartsPicture("parts/save2/btn_up.png").Get(), Record("btn_up"));
    AddScrollButton(down.x, down.y, LoadPartsPicture("parts/save2/btn_down.png").Get(), Record("btn_down"));

    m_scrollBase = NewPictureSprite();
    m_scrollBase->SetBg(LoadPartsPicture("parts/save2/scr_base.png").Get());
    const POINT base = TopLeft(LayerRectOrEmpty(l, "%scr_base"));
    m_scrollBase->SetPosition(base.x, base.y, 0);
    AddChild(m_scrollBase.Get(), 0);

    SetScrollPick(LoadPartsPicture("parts/save2/scr_pick.png").Get(), LayerRectOrEmpty(l, "%scr_area"),
                  Record("scr_pick"));
    if (GetContainer()) ShowControls(GetItemCount() > savelist::kPlainCount);

    m_previewPos = TopLeft(LayerRectOrEmpty(l, "%inf_thumb"));

    for (int32_t i = 0; i < 3; ++i) {
        RECT r{};
        if (!FindLayerRect(l, "%inf_text", i, &r)) r = RECT{};
        m_infoText[i] = MakeRef<QLibTextSprite>();
        m_infoText[i]->SetPosition(r.left, r.top, 0);
        m_infoText[i]->SetSize(RectWidth(r), RectHeight(r));
        FontDesc font;
        font.textSetting = i < 2 ? kFontSetCommon16 : kFontSetCommon10;
        font.rubySetting = kFontSetCommon10;
        m_infoText[i]->SetFont(font);
        m_infoText[i]->SetTextSpeed(0);  // the panel shows its texts at once
        m_infoText[i]->StoreDefaultAttrib();
        m_infoText[i]->SetVisible(0);
        AddChild(m_infoText[i].Get(), 0);
    }

    const char* buttonLayers[3] = {"%inf_btn_ren", "%inf_btn_del", "%inf_btn_open"};
    ref_ptr<AVGPtButton>* buttons[3] = {&m_renameButton, &m_deleteButton, &m_openButton};
    for (int32_t i = 0; i < 3; ++i) {
        *buttons[i] = ref_ptr<AVGPtButton>(new AVGPtButton(ButtonType::Push, true));
        const POINT p = TopLeft(LayerRectOrEmpty(l, buttonLayers[i]));
        (*buttons[i])->SetPosition(p.x, p.y, 0);
        (*buttons[i])->SetVisible(0);
        AddChild(buttons[i]->Get(), 0);
    }
    // The entries far from the view leave now, before the list joins the screen, rather
    // than joining it for one frame.
    if (!GetRoot()) Process();
}

void AvgSaveListMenu2::ShowControls(bool visible) {
    AvgListControl::ShowControls(visible);
    if (m_scrollBase) m_scrollBase->SetVisible(visible ? 1 : 0);
}

void AvgSaveListMenu2::Update() {
    AvgListControl::Update();

    // One of the list's own events per frame.
    const std::string head = PeekEventName();
    if (head == "scr_pick") {
        AvgUICallbackStatus status;
        PopEvent(&status);
        if (!status.values.empty()) ScrollTo(status.values[0]);
    } else if (head == "select") {
        AvgUICallbackStatus status;
        PopEvent(&status);
        SelectItem(status.index);
    }

    ScrollByInput();
    FollowInfoItem();
    PanelButtons();
}

void AvgSaveListMenu2::ScrollByInput() {
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    ref_ptr<IQMouse> mouse = RootMouse();
    const int32_t wheel = mouse ? mouse->GetWheel() : 0;

    // The "next" half first; the "prev" half replaces it when one of its rows holds.
    enum { None, Next, Prev } command = None;
    int32_t steps = 0;
    if (wheel < 0) {
        command = Next;
        steps = std::abs(wheel) / kWheelNotch;
    } else if (input && input->IsTriggered(savelist::kPageDown)) {
        command = Next;
        steps = PageSteps(input, savelist::kPageDown);
    } else if (PeekEventName() == "btn_down") {
        PopEvent(nullptr);
        command = Next;
        steps = 1;
    }
    if (wheel > 0) {
        command = Prev;
        steps = std::abs(wheel) / kWheelNotch;
    } else if (input && input->IsTriggered(savelist::kPageUp)) {
        command = Prev;
        steps = PageSteps(input, savelist::kPageUp);
    } else if (PeekEventName() == "btn_up") {
        PopEvent(nullptr);
        command = Prev;
        steps = 1;
    }
    if (command == Next) ScrollDown(steps);
    if (command == Prev) ScrollUp(steps);
}

void AvgSaveListMenu2::PanelButtons() {
    if (m_infoItem == -1) return;
    AvgSaveMenuItem2* item = GetSaveItem(m_infoItem);
    if (!item) return;
    if (item->CanRename() && m_renameButton->IsOn()) {
        item->Notify(AvgUICallbackStatus{"rename", {}, {m_infoItem}, -1});
        m_renameButton->SetOn(false);
    }
    if (item->CanDelete() && m_deleteButton->IsOn()) {
        item->Notify(AvgUICallbackStatus{"delete", {}, {}, -1});
        m_deleteButton->SetOn(false);
    }
    if (item->CanOpen() && m_openButton->IsOn()) {
        FireExec(item);
        m_openButton->SetOn(false);
    }
}

void AvgSaveListMenu2::FireExec(AvgSaveMenuItem2* item) {
    if (item->GetKind() == "folder")
        item->Notify(AvgUICallbackStatus{"exec", {}, {item->GetItemNumber()}, -1});
    else
        item->Notify(AvgUICallbackStatus{"exec", {item->GetTargetPath(), item->GetState()}, {}, -1});
}

bool AvgSaveListMenu2::FindNewSelection(int32_t* index) { return FindOnItem(m_infoItem, index); }

void AvgSaveListMenu2::ClearItemInfo() {
    m_infoItem = -1;
    m_infoEntry = nullptr;
    if (m_preview) {
        m_preview->Close();
        m_preview = nullptr;
    }
    for (auto& text : m_infoText)
        if (text) {
            text->Clear();
            text->SetVisible(0);
        }
    for (AVGPtButton* button : {m_renameButton.Get(), m_deleteButton.Get(), m_openButton.Get()})
        if (button) {
            button->SetOn(false);
            button->SetVisible(0);
        }
}

void AvgSaveListMenu2::FollowInfoItem() {
    if (!m_infoEntry) return;
    if (GetSaveItem(m_infoItem) == m_infoEntry.Get()) return;
    // The entry is among the items made now (the panel holds it).
    int32_t found = -1;
    ForEachItem([&](int32_t i, AvgListParts* item) {
        if (found == -1 && item == m_infoEntry.Get()) found = i;
    });
    if (found != -1)
        m_infoItem = found;
    else
        ClearItemInfo();
}

void AvgSaveListMenu2::ForEachItem(const std::function<void(int32_t, AvgListParts*)>& visit) {
    if (AvgListItemContainer* container = GetContainer()) container->ForEachMadeItem(visit);
}

void AvgSaveListMenu2::ShowItemInfo(int32_t index) {
    ClearItemInfo();
    m_infoItem = index;
    // The others are off (an entry without an item made is off).
    ForEachItem([index](int32_t i, AvgListParts* other) {
        if (i != index) other->SetOn(false);
    });
    if (AvgSaveMenuItem2* item = GetSaveItem(index)) {
        m_infoEntry = ref_ptr<AvgSaveMenuItem2>(item);
        item->SetFocus();
        item->SetOn(true);

        ref_ptr<QLibSprite> preview;
        if (item->CreatePreview(&preview) && preview) {
            m_preview = preview;
            m_preview->SetPosition(m_previewPos.x, m_previewPos.y, 0);
            m_preview->SetVisible(1);
            AddChild(m_preview.Get(), 0);
        }
        const std::vector<std::string> texts[3] = {
            {item->GetInfoText1()}, item->GetInfoText2Forms(), {item->GetInfoText3()}};
        for (int32_t t = 0; t < 3; ++t) {
            if (!m_infoText[t]) continue;
            m_infoText[t]->SetVisible(1);
            // The second line whole on one line, in the first form that fits.
            ShowFirstFitting(m_infoText[t].Get(), texts[t]);
        }
        if (item->CanRename() && m_renameButton) {
            m_renameButton->SetParts(LoadPartsPicture("parts/save2/btn_inf_ren.png").Get(), "");
            m_renameButton->SetVisible(1);
        }
        if (item->CanDelete() && m_deleteButton) {
            m_deleteButton->SetParts(LoadPartsPicture("parts/save2/btn_inf_del.png").Get(), "");
            m_deleteButton->SetVisible(1);
        }
        if (item->CanOpen() && m_openButton) {
            const char* name = item->GetKind() == "folder" ? "parts/save2/btn_inf_open.png"
                               : IsLoad()                  ? "parts/save2/btn_inf_load.png"
                                                           : "parts/save2/btn_inf_save.png";
            if (ref_ptr<IQBg> picture = LoadPartsPicture(name)) {
                m_openButton->SetParts(picture.Get(), "");
                m_openButton->SetVisible(1);
            }
        }
    }
}

int32_t AvgSaveListMenu2::PointedItemIn(AvgListItemContainer* container) {
    if (!container) return -1;
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    const POINT* pointer = input ? input->GetMousePos() : nullptr;
    if (!pointer) return -1;
    // Among the items made now: the entry under the pointer is shown.
    int32_t pointed = -1;
    container->ForEachMadeItem([&](int32_t i, AvgListParts* item) {
        if (pointed == -1 && item->IsFocused() && item->HitTest(pointer)) pointed = i;
    });
    return pointed;
}

void AvgSaveListMenu2::SelectItemIn(AvgListItemContainer* container, int32_t index) {
    if (!container) return;
    container->ForEachMadeItem([index](int32_t i, AvgListParts* item) {
        if (i != index) item->SetOn(false);
    });
}

// ---- AvgSaveFolderListMenu ----

AvgSaveFolderListMenu::AvgSaveFolderListMenu(const SaveStore& store, int32_t mode)
    : AvgSaveListMenu2(mode), m_store(store), m_items(MakeRef<AvgSaveFolderItemContainer>()) {}

AvgSaveFolderListMenu::~AvgSaveFolderListMenu() = default;

int32_t AvgSaveFolderListMenu::GetPointedItem() { return PointedItemIn(m_items.Get()); }

void AvgSaveFolderListMenu::SelectItem(int32_t index) { SelectItemIn(m_items.Get(), index); }

AvgSaveMenuItem2* AvgSaveFolderListMenu::GetSaveItem(int32_t index) {
    return m_items ? m_items->GetTypedItem(index) : nullptr;
}

void AvgSaveFolderListMenu::Fill() {
    const AvgUICallback callback = ItemCallback();
    std::vector<int32_t> folders;
    if (IsLoad()) folders = {SaveFolder::Quick, SaveFolder::Auto};
    for (int32_t f = SaveFolder::First; f <= SaveFolder::Last; ++f) folders.push_back(f);
    m_items->Reserve(static_cast<int32_t>(folders.size()));
    for (size_t i = 0; i < folders.size(); ++i)
        m_items->SetItem(static_cast<int32_t>(i), new AvgSaveFolderItem2(m_store, folders[i], callback));
    if (IsLoad()) TellRefusedFolder(m_store, SaveFolder::Quick);
    AvgListItemContainer* container = m_items.Get();
    SetItemSource(MakeFunctionCallback<AvgListItemContainer*()>([container] { return container; }).Get());
}

void AvgSaveFolderListMenu::RefreshFolder(int32_t folder) {
    const int32_t count = GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        AvgSaveMenuItem2* item = GetSaveItem(i);
        if (!item || item->GetItemNumber() != folder) continue;
        item->RealizeNow();
        if (GetInfoItem() == i) ShowItemInfo(i);
        return;
    }
}

// ---- AvgSaveDataListMenu ----

AvgSaveDataListMenu::AvgSaveDataListMenu(const SaveStore& store, int32_t folder, int32_t mode, int32_t sortOrder)
    : AvgSaveListMenu2(mode),
      m_store(store),
      m_folder(folder),
      m_items(MakeRef<AvgSaveListDataItemContainer>()),
      m_sortOrder(sortOrder) {
    SetRealizeNearOnly(true);
}

AvgSaveDataListMenu::~AvgSaveDataListMenu() = default;

int32_t AvgSaveDataListMenu::GetPointedItem() { return PointedItemIn(m_items.Get()); }

void AvgSaveDataListMenu::SelectItem(int32_t index) { SelectItemIn(m_items.Get(), index); }

AvgSaveMenuItem2* AvgSaveDataListMenu::GetSaveItem(int32_t index) {
    return m_items ? m_items->GetDataItem(index) : nullptr;
}

void AvgSaveDataListMenu::Fill() {
    const AvgUICallback callback = ItemCallback();
    const bool load = IsLoad();
    std::vector<std::string> paths;
    // Files shaped like saves whose names the game cannot read: counted with the saves
    // that could not be read.
    std::vector<std::string> unnamed;
    int32_t unreadable = 0;
    if (m_folder == SaveFolder::Auto) {
        if (load) {
            TellRefusedFolder(m_store, SaveFolder::Auto);
            AVGAutoSaveFileInfo scan(m_store);
            while (scan.FindNext()) paths.push_back(scan.path);
            m_items->Reserve(static_cast<int32_t>(paths.size()));
            for (size_t i = 0; i < paths.size(); ++i)
                m_items->SetItem(static_cast<int32_t>(i),
                                 new AvgSaveDataItem2(m_store, static_cast<int32_t>(i), paths[i], callback, load));
        }
    } else if (m_folder == SaveFolder::Quick) {
        if (load) {
            TellRefusedFolder(m_store, SaveFolder::Quick);
            m_items->Reserve(kQuickSaveSlotCount);
            const std::string appName = SaveRecordAppName();
            const uint32_t thumbnailLimit = SaveThumbnailLimit();
            AVGQuickSaveFileInfo scan(m_store);
            for (int32_t i = 0; i < kQuickSaveSlotCount && scan.FindNext(); ++i) {
                // A slot whose file is there shows it as the judge found it: a save, or
                // one that cannot be loaded and why. Only a slot without a file is empty.
                game::FileStamp time;
                AvgSaveDataItem2* item =
                    ReadLocalFileTime(scan.path, &time)
                        ? new AvgSaveDataItem2(m_store, i, scan.path, time,
                                               ReadSaveSummary(scan.path, appName, thumbnailLimit), callback, load)
                        : new AvgSaveDataItem2(m_store, i, scan.path, load);
                m_items->SetItem(i, item);
            }
        }
    } else if (IsSaveFolderIndex(m_folder, false)) {
        // Every file with a save's name is judged at once on the workers and listed: a
        // save, or one that cannot be loaded and why. The titles are read for the
        // entries the list shows (or all at once for a sort by title).
        TellRefusedFolder(m_store, m_folder);
        const std::string folder = GetSaveFolderPath(m_store, m_folder, false);
        m_items->SetFolder(folder);
        // Once the program is asked to end, the listing stops too (the list is not shown).
        std::vector<SaveFileEntry> files =
            ListSaveFiles(folder, &unnamed, false, &platform::TerminationWatch::Requested);
        // A record per file, made before the reads (each on the heap, where the list keeps
        // it): the folder is never held twice over.
        std::vector<std::unique_ptr<SaveEntryRecord>> records(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            records[i] = std::make_unique<SaveEntryRecord>();
            records[i]->name = std::move(files[i].fileName);
            records[i]->time = files[i].time;
        }
        files = {};
        const std::string appName = SaveRecordAppName();
        const uint32_t thumbnailLimit = SaveThumbnailLimit();
        // Once the program is asked to end, the rest is not read: the list is not shown
        // again, and a folder of thousands of saves takes seconds.
        Workers().ForEach(records.size(), [&](size_t i) {
            if (platform::TerminationWatch::Requested()) return;
            records[i]->summary =
                SaveEntryRecord::FactsOf(ReadSaveSummary(m_items->PathOf(*records[i]), appName, thumbnailLimit, false));
        });
        // The list keeps a record per save and makes the items of the entries it shows.
        m_items->SetItemMaker(
            [store = m_store, callback, load](const SaveEntryRecord& record, const std::string& path) {
                return new AvgSaveDataItem2(store, record.number, path, record.time, record.Summary(), callback, load);
            });
        m_items->Reserve(static_cast<int32_t>(records.size()) + 1);
        int32_t count = 0;
        for (std::unique_ptr<SaveEntryRecord>& record : records) {
            if (!record->summary.isSave) continue;
            record->number = count++;
            unreadable += TellUnreadableRecord(m_store, *record, m_items->PathOf(*record)) ? 1 : 0;
            m_items->AppendRecord(std::move(record));
        }
        AddNewItem(false);
    }
    // What was told once in this run is not told again when the folder opens again.
    constexpr char kUnusableName[] = "ファイル名にゲームで使えない文字があります。";
    for (const std::string& shown : unnamed) {
        if (!FirstTellingOf(m_store, shown, game::FileStamp(), kUnusableName)) continue;
        QLibSystemLog().Printf("セーブデータを読み込めません。%s %s", kUnusableName, shown.c_str());
        ++unreadable;
    }
    for (int32_t i = 0; i < m_items->GetCount(); ++i) {
        AvgSaveDataItem2* item = m_items->GetMadeItem(i);
        if (item && item->WasToldNow()) ++unreadable;
    }
    TellUnreadableSaves(unreadable);
    SetSortOrder(m_sortOrder);
    TakeItems();
}

void AvgSaveDataListMenu::TakeItems() {
    AvgListItemContainer* container = m_items.Get();
    SetItemSource(MakeFunctionCallback<AvgListItemContainer*()>([container] { return container; }).Get());
}

int32_t AvgSaveDataListMenu::AddNewItem(bool rebuild) {
    const int32_t count = m_items->GetCount();
    // Only numbered folders take new saves (the quick and automatic ones have their own
    // file names).
    if (IsLoad() || !IsSaveFolderIndex(m_folder, false)) return -1;
    // A full folder says so where the entry for a new save would be.
    const bool full = count >= savelist::kMaxEntries;
    m_items->SetItem(count, full ? new AvgSaveDataItem2(m_store, count, m_folder,
                                                        FullFolderCount{count, savelist::kMaxEntries}, ItemCallback())
                                 : new AvgSaveDataItem2(m_store, count, m_folder, ItemCallback()));
    if (rebuild) TakeItems();
    return full ? -1 : count;
}

bool AvgSaveDataListMenu::DropDeletedItem(int32_t index) {
    AvgSaveDataItem2* item = m_items ? m_items->GetDataItem(index) : nullptr;
    if (!item) return false;
    if (m_folder == SaveFolder::Quick) {
        // The slot is still there, and empty.
        ReplaceItem(index, new AvgSaveDataItem2(m_store, item->GetItemNumber(), item->GetPath(), IsLoad()));
        return true;
    }
    if (!RemoveItem(index)) return false;
    FollowInfoItem();
    RecountFullFolder();
    return true;
}

void AvgSaveDataListMenu::ReplaceItem(int32_t index, AvgSaveDataItem2* item) {
    // An entry whose item is not made has nothing in the job tree to close.
    const ref_ptr<AvgSaveDataItem2> gone(m_items->GetMadeItem(index));
    if (gone) {
        gone->SetOn(false);
        // It leaves the job tree with the list, or it would go on showing where it was.
        if (gone->GetParent() == this) gone->Close();
    }
    m_items->SetItem(index, item);
    TakeItems();
    Arrange();
}

void AvgSaveDataListMenu::RecountFullFolder() {
    // The full folder's entry is set directly, so its item is always made: the saves'
    // items are not made for the look.
    const int32_t count = m_items->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        AvgSaveDataItem2* item = m_items->GetMadeItem(i);
        if (!item || item->GetState() != SaveItemState::Full) continue;
        const int32_t saves = count - 1;
        const bool shown = GetInfoItem() == i;
        if (saves < savelist::kMaxEntries) {
            ReplaceItem(i, new AvgSaveDataItem2(m_store, item->GetItemNumber(), m_folder, ItemCallback()));
            if (shown) ClearItemInfo();
        } else {
            item->SetFullCount(FullFolderCount{saves, savelist::kMaxEntries});
            if (shown) ShowItemInfo(i);
        }
        return;
    }
}

void AvgSaveDataListMenu::RefreshItem(int32_t index, const std::string& savedPath) {
    AvgSaveDataItem2* item = m_items ? m_items->GetDataItem(index) : nullptr;
    if (!item) return;
    if (savedPath.empty())
        item->RealizeNow();
    else
        item->RealizeSaved(savedPath);
}

void AvgSaveDataListMenu::SetSortOrder(int32_t order) {
    if (!m_items) return;
    if (order == SaveSortOrder::TitleUp || order == SaveSortOrder::TitleDown) {
        // The entries whose titles are unread: made items, or records of readable saves.
        std::vector<AvgSaveDataItem2*> pending;
        std::vector<SaveEntryRecord*> records;
        std::vector<std::string> paths;
        for (int32_t i = 0; i < m_items->GetCount(); ++i)
            if (AvgSaveDataItem2* item = m_items->GetMadeItem(i); item && item->NeedsInfo()) {
                pending.push_back(item);
                records.push_back(nullptr);
                paths.push_back(item->GetPath());
            } else if (SaveEntryRecord* record = item ? nullptr : m_items->GetRecord(i);
                       record && record->summary.readable && !record->summary.infoRead) {
                pending.push_back(nullptr);
                records.push_back(record);
                paths.push_back(m_items->PathOf(*record));
            }
        std::vector<SaveRecordSummary> summaries(pending.size());
        const std::string appName = SaveRecordAppName();
        const uint32_t thumbnailLimit = SaveThumbnailLimit();
        // The entries keep only their titles: the trees go as soon as they are read, so
        // that a folder of many saves never holds them all at once.
        std::vector<char> read(pending.size(), 0);
        Workers().ForEach(pending.size(), [&](size_t i) {
            if (platform::TerminationWatch::Requested()) return;  // as the list's read
            read[i] = 1;
            summaries[i] = ReadSaveSummary(paths[i], appName, thumbnailLimit);
            summaries[i].info.Reset();
            summaries[i].names.Reset();
            summaries[i].pageText.clear();
        });
        for (size_t i = 0; i < pending.size(); ++i) {
            if (!read[i]) continue;
            if (pending[i]) {
                pending[i]->ApplyInfo(summaries[i]);
                continue;
            }
            records[i]->summary.ApplyInfo(std::move(summaries[i]));
        }
        // The sort would read the titles not read here one by one: once the program is
        // asked to end, the list stays in the order it has.
        if (platform::TerminationWatch::Requested()) return;
    }
    m_items->Sort(order);
}
