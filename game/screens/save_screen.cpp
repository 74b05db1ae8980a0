/*
 * Drives saving and loading through two nested polling loops: the folder loop in
 * OpenSaveLoadScreen, and the save loop in RunSavePage, which the first one calls and waits for
 * while a folder is open. A pass shows a newly selected entry, reads the buttons' flags, turns
 * keys and right clicks into those same flags or into list events, and handles at most one list
 * event. A flag set late in a pass therefore takes effect in the next one. The sort choice
 * outlives a page through the global tree. Sprites go through RootSprites, which closes them on
 * the way out.
 */
#include "game/screens/save_screen.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "core/if_singleton.h"
#include "core/ref_ptr.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/parts_picture.h"
#include "game/popup_mng.h"
#include "game/pt_button.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/screens/save_actions.h"
#include "game/screens/save_sprites.h"
#include "game/screens/screen_transitions.h"
#include "platform/termination_watch.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sprite/root_job.h"
#include "stage/transition.h"
#include "storage/cdb_node.h"
#include "storage/write_problem.h"

namespace {

constexpr int32_t kBackPriority = 0, kTitlePriority = 50, kControlPriority = 100;

// Sprites put under the root job; closed together when the screen or the page ends,
// however it ends (the quit exception unwinds through the loops).
class RootSprites {
public:
    RootSprites() = default;
    RootSprites(const RootSprites&) = delete;
    RootSprites& operator=(const RootSprites&) = delete;
    ~RootSprites() { CloseAll(); }
    template <class T>
    T* Add(const ref_ptr<T>& sprite, int32_t priority) {
        if (!sprite) return nullptr;
        if (QLibRootJob* root = QLibGetRootJob()) root->AddChild(sprite.Get(), priority);
        // This reference keeps the job alive after the caller's own ref_ptr, often a temporary, is
        // gone; the raw pointer returned below stays good until CloseAll. A job is kept even when
        // there was no root to attach it to, so it still gets closed.
        m_jobs.emplace_back(sprite.Get());
        return sprite.Get();
    }
    // Emptying the vector lets OpenSaveLoadScreen close its sprites before the closing fade and
    // leaves the destructor nothing to close twice.
    void CloseAll() {
        for (auto& job : m_jobs) job->Close();
        m_jobs.clear();
    }

private:
    std::vector<ref_ptr<QLibJob>> m_jobs;
};

IQCDBNode* GlobalTree() {
    IQScPlayer* player = GetScenarioPlayer();
    return player ? player->GetGlobalCDB() : nullptr;
}

IQInput* Input() { return QLibIfSingleton<IQInput>::Get(IID_IQInput); }

// A key or button released this frame, looked at only while no widget holds the
// pointer (a button being pressed).
bool Released(uint32_t code) {
    QLibRootJob* root = QLibGetRootJob();
    if (root && root->GetCapture()) return false;
    return ButtonReleased(Input(), code);
}

// Gives 0, 0 when the layer is not found, so its widget lands in the top left corner and the page
// still opens. The index tells layers of one name apart, like the three "%btn_sort" places.
POINT LayerTopLeft(IQBg* layout, const char* name, int32_t index = 0) {
    RECT r{};
    if (!FindLayerRect(layout, name, index, &r)) r = RECT{};
    return POINT{r.left, r.top};
}

ref_ptr<AVGPtButton> MakeButton(const char* picture, POINT at) {
    ref_ptr<AVGPtButton> button(new AVGPtButton(LoadPartsPicture(picture).Get(), "", ButtonType::Push, true));
    button->SetPosition(at.x, at.y, 0);
    const FocusLinks links{};
    button->SetFocusLinks(&links);
    return button;
}

void StoreSortType(const std::string& sortType) {
    if (IQCDBNode* global = GlobalTree())
        if (IQCDBDataString* item = global->CreateString(savescreen::kSortTypeKey)) item->Set(sortType.c_str());
}

// Each key owns a pair of codes, the even one for normal order and the next for reversed: 'u' with
// normal false gives 3. The numbers must match AvgSaveSortButton::GetSortCode, because a list is
// built with that code and sorted again with this one. An unknown letter gives -1, on which
// ApplySortType does nothing.
int32_t SortOrderOf(char kind, bool normal) {
    switch (kind) {
        case 'd': return normal ? 0 : 1;
        case 'u': return normal ? 2 : 3;
        case 'n': return normal ? 4 : 5;
        default: return -1;
    }
}

// What a right-click menu choice does to the entry it was opened on: it becomes the
// entry's own event, handled with the list's other events.
void ActOnMenuChoice(int32_t choice, AvgSaveMenuItem2* item, int32_t index, bool folderPage, AVGPtButton* close) {
    switch (choice) {
        case SaveMenuCommand::Open:
            if (item->GetKind() == "folder" || !folderPage) AvgSaveListMenu2::FireExec(item);
            break;
        case SaveMenuCommand::Delete:
            if (!folderPage) item->Notify(AvgUICallbackStatus{"delete", {}, {}, -1});
            break;
        // The index travels in values because RunSavePage looks for the entry to rename in
        // values[0]; for a delete it uses event.index.
        case SaveMenuCommand::Rename: item->Notify(AvgUICallbackStatus{"rename", {}, {index}, -1}); break;
        case SaveMenuCommand::Close: close->SetOn(true); break;
        default: break;
    }
}

// A right release: the menu of the entry under the pointer, or the close button when
// there is none.
void RightClick(AvgSaveListMenu2* list, int32_t mode, bool folderPage, AVGPtButton* close) {
    const int32_t index = list->GetPointedItem();
    AvgSaveMenuItem2* item = index == -1 ? nullptr : list->GetSaveItem(index);
    if (!item) {
        close->SetOn(true);
        return;
    }
    // Holds the entry through the menu and the action, in case the list drops it meanwhile.
    ref_ptr<AvgSaveMenuItem2> hold(item);
    // The menu acts on the entry that is shown as the selected one.
    if (list->GetInfoItem() != index) list->ShowItemInfo(index);
    ActOnMenuChoice(ShowSaveContextMenu(mode, item), item, index, folderPage, close);
}

}  // namespace

int32_t ReadLastSaveFolder(IQCDBNode* global, int32_t mode) {
    IQCDBDataLong* item = global ? GetCDBLong(global, savescreen::kLastFolderKey) : nullptr;
    if (!item) return -1;
    const int32_t folder = item->Get();
    return IsScreenFolder(folder, mode) ? folder : -1;
}

// The result has at least two letters, so RunSavePage may index both without a check. Their values
// are not checked here: an unknown key falls to the default button there, and a second letter
// other than 'n' means reversed.
std::string ReadSortType(IQCDBNode* global) {
    std::string sortType = global ? ReadTreeString(global, savescreen::kSortTypeKey) : std::string();
    return sortType.size() < 2 ? std::string("dn") : sortType;
}

ref_ptr<AvgSaveFolderListMenu> MakeFolderListMenu(const SaveStore& store, int32_t mode) {
    ref_ptr<AvgSaveFolderListMenu> list(new AvgSaveFolderListMenu(store, mode));
    list->Setup();
    return list;
}

ref_ptr<AvgSaveDataListMenu> MakeDataListMenu(const SaveStore& store, int32_t folder, int32_t mode, int32_t sortOrder) {
    ref_ptr<AvgSaveDataListMenu> list(new AvgSaveDataListMenu(store, folder, mode, sortOrder));
    list->Setup();
    return list;
}

void ApplySortType(AvgSaveDataListMenu* list, const std::string& sortType, bool normal) {
    // Once the program is asked to end the list is not shown again: a folder of thousands
    // of saves would hold the end up while they are put in order.
    if (!list || sortType.empty() || platform::TerminationWatch::Requested()) return;
    const int32_t order = SortOrderOf(sortType[0], normal);
    if (order < 0) return;
    // The order matters: Arrange moves entries, FollowInfoItem brings the panel's index in line
    // with the new places, and that index is read last. It is -1 when the panel shows no entry.
    list->SetSortOrder(order);
    list->Arrange();
    list->FollowInfoItem();
    if (list->GetInfoItem() != -1) list->EnsureVisible(list->GetInfoItem(), false);
}

namespace {

// Saves into the entry of the event (its file and its state) and shows the save: a new
// save's entry then stands for the file the save went to, which is not the one it named
// when another player took that name meanwhile, and a new entry is offered again. A new
// save with no name left in its second (other players of the folder took all ten) is
// told as not made, with the cause and the folder, before anything is asked.
void SaveIntoEntry(game::GameServices& services, const SaveStore& store, AvgSaveDataListMenu* list,
                   const AvgUICallbackStatus& event, int32_t folder, const std::string& sortType, bool normalOrder) {
    // The strings are the file name and then the state; the caller must have checked that there
    // are two.
    const bool fresh = event.strings[1] == SaveItemState::New;
    if (fresh && event.strings[0].empty()) {
        // No system call has failed at this point, so EEXIST is passed in to give the message its
        // cause.
        const std::string why = writeproblem::StepCause(writeproblem::Step::kRename, EEXIST);
        const std::string text =
            game::FailureText(kSaveFailedNotice, why, game::ShownPath(GetSaveFolderPath(store, folder, false)));
        if (services.showMessage) services.showMessage(text.c_str());
        return;
    }
    std::string saved;
    if (!SaveAction(services, event.strings[0], folder, fresh, &saved)) return;
    // The save is written; once the program is asked to end, the page that would show it
    // is not shown again.
    if (platform::TerminationWatch::Requested()) return;
    // The event's index is used up before AddNewItem and the sort, which can change the entries'
    // places. The entry is refreshed before the panel shows it, so that the panel presents the new
    // save.
    list->RefreshItem(event.index, saved);
    list->ShowItemInfo(event.index);
    if (fresh) {
        list->AddNewItem(true);
        if (list->GetItemCount() > savelist::kPlainCount) list->ShowControls(true);
    }
    ApplySortType(list, sortType, normalOrder);
}

}  // namespace

// The return value is the loop's running flag: the up button breaks out with it still true, while
// the close button and a confirmed load clear it. *result is written on a confirmed load and
// otherwise left alone, so the caller must set it first.
bool RunSavePage(game::GameServices& services, const SaveStore& store, const SaveItemDialogs& dialogs,
                 std::string* path, int32_t folder, int32_t mode, bool* result) {
    ref_ptr<IQBg> layout = LoadPartsPicture(savelist::kLayoutPicture);
    IQBg* l = layout.Get();
    RootSprites page;
    AVGPtButton* close =
        page.Add(MakeButton("parts/save2/btn_close.png", LayerTopLeft(l, "%bt_close")), kControlPriority);
    AVGPtButton* up = page.Add(MakeButton("parts/save2/btn_uplevel.png", LayerTopLeft(l, "%bt_up")), kControlPriority);
    ref_ptr<FoldenameWin> name(new FoldenameWin(store, folder));
    const POINT namePos = LayerTopLeft(l, "%foldername");
    name->SetPosition(namePos.x, namePos.y, 0);
    page.Add(name, kTitlePriority);

    std::string sortType = ReadSortType(GlobalTree());
    struct Kind {
        char letter;
        const char* name;
        const char* reversed;
    };
    // The order of the rows ties together the button array, the "%btn_sort" layer indexes and the
    // choice of current below; change them together.
    const Kind kinds[3] = {{'d', "default", "default_r"}, {'u', "update", "update_r"}, {'n', "name", "name_r"}};
    AvgSaveSortButton* sortButtons[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        // Just the stored key's button can start reversed: "ur" reverses the update button, whose
        // code 3 the list is then built with, and leaves the other two in normal order.
        const bool reversed = sortType[0] == kinds[i].letter && sortType[1] != 'n';
        ref_ptr<AvgSaveSortButton> button(new AvgSaveSortButton(kinds[i].name, kinds[i].reversed, !reversed));
        const POINT p = LayerTopLeft(l, "%btn_sort", i);
        button->SetPosition(p.x, p.y, 0);
        const FocusLinks links{};
        button->SetFocusLinks(&links);
        sortButtons[i] = page.Add(button, kControlPriority);
    }
    AvgSaveSortButton* current = sortType[0] == 'n'   ? sortButtons[2]
                                 : sortType[0] == 'u' ? sortButtons[1]
                                                      : sortButtons[0];
    current->SetOn(true);

    ref_ptr<AvgSaveDataListMenu> list = MakeDataListMenu(store, folder, mode, current->GetSortCode());
    page.Add(list, kControlPriority);

    bool running = true;
    while (running) {
        int32_t selection = -1;
        if (list->FindNewSelection(&selection)) list->ShowItemInfo(selection);
        if (up->IsOn()) break;
        if (close->IsOn()) {
            // The pass still runs to its end, so a pushed sort button or a waiting event is
            // handled before the loop stops.
            close->SetOn(false);
            running = false;
        }

        for (int32_t i = 0; i < 3; ++i) {
            AvgSaveSortButton* button = sortButtons[i];
            if (!button->IsPushed()) continue;
            current = button;
            button->ClearPushed();
            // A push on the current key flips its direction, so "d" in normal order goes from code
            // 0 to 1. Another key starts in normal order, because a button is set back to normal
            // when a different one takes over.
            if (sortType[0] == kinds[i].letter) {
                button->SetNormalOrder(!button->IsNormalOrder());
            } else {
                for (AvgSaveSortButton* other : sortButtons)
                    if (other != button) {
                        other->SetOn(false);
                        other->SetNormalOrder(true);
                    }
            }
            sortType = std::string(1, kinds[i].letter);
            ApplySortType(list.Get(), sortType, button->IsNormalOrder());
            break;
        }

        if (Released(KeyButton::Escape)) up->SetOn(true);
        if (Released(KeyButton::MouseRight)) RightClick(list.Get(), mode, false, close);

        const std::string head = list->PeekEventName();
        if (head == "exec" || head == "rename" || head == "delete") {
            AvgUICallbackStatus event;
            list->PopEvent(&event);
            if (head == "exec" && mode != 1 && event.strings.size() >= 2) {
                SaveIntoEntry(services, store, list.Get(), event, folder, sortType, current->IsNormalOrder());
            } else if (head == "exec" && mode == 1 && !event.strings.empty()) {
                if (LoadAction(services, path, event.strings[0])) {
                    // Clearing running as well as *result is what tells a load from a plain close,
                    // which leaves *result as it was.
                    running = false;
                    *result = false;
                    PrepareTransition();
                }
            } else if (head == "rename" && !event.values.empty()) {
                const int32_t index = event.values[0];
                if (AvgSaveMenuItem2* item = list->GetSaveItem(index)) {
                    const bool renamed = item->Rename(dialogs);
                    // Done whether or not the title changed. The sort comes last, because a new
                    // title can move the entry when the name is the key.
                    list->RefreshItem(index);
                    list->ShowItemInfo(index);
                    ApplySortType(list.Get(), sortType, current->IsNormalOrder());
                    // The recent saves show the titles.
                    if (renamed) game::NotifySavesChanged(services);
                }
            } else if (head == "delete") {
                AvgSaveMenuItem2* item = list->GetSaveItem(event.index);
                if (item && item->Delete(dialogs)) {
                    if (list->DropDeletedItem(event.index)) {
                        // The panel must not go on showing the save that is gone.
                        list->FollowInfoItem();
                        if (list->GetItemCount() <= savelist::kPlainCount) list->ShowControls(false);
                    }
                    // The recent saves and the menu bar must not go on offering it.
                    game::NotifySavesChanged(services);
                }
            }
        }
        if (running) WaitFrame();
    }

    // Reached by all three ways out: up, close and load. A quit exception passes it by, and the
    // stored choice stays as it was. The update key in reversed order is stored as "ur".
    const char kind = sortType.empty() ? 'd' : sortType[0];
    StoreSortType(std::string(1, kind) + (!current->IsNormalOrder() ? "r" : "n"));
    return running;
}

bool OpenSaveLoadScreen(game::GameServices& services, const SaveStore& store, const SaveItemDialogs& dialogs,
                        std::string* path, int32_t mode) {
    std::string unused;
    // Lets a caller that does not want the path pass null; LoadAction still gets somewhere to
    // write.
    if (!path) path = &unused;
    bool result = true;
    if (!HasCurrentApp() || !QLibGetRootJob()) return result;

    // Prepared before the new background is added, so that RunCrossFade can lead from the old
    // picture to the new one.
    PrepareTransition();
    ref_ptr<IQBg> layout = LoadPartsPicture(savelist::kLayoutPicture);
    IQBg* l = layout.Get();
    // Notices ("セーブしました。") stand below the buttons along the top edge.
    RECT closePlace{};
    // The condition fills closePlace before its bottom is read. The scope object is named so that
    // it lasts until the function returns.
    const PopupTopScope popupTop(FindLayerRect(l, "%bt_close", 0, &closePlace) ? closePlace.bottom + AvgPopupMng::kGap
                                                                               : AvgPopupMng::kTop);
    RootSprites screen;
    ref_ptr<QLibSpriteBg> back = NewPictureSprite();
    back->SetBg(LoadPartsPicture("parts/save2/savewin.jpg").Get());
    screen.Add(back, kBackPriority);
    RunCrossFade(savescreen::kOpenFadeMs);

    ref_ptr<AvgSaveTitleSprite> title(new AvgSaveTitleSprite(mode == 1));
    const POINT titlePos = LayerTopLeft(l, "%title");
    title->SetPosition(titlePos.x, titlePos.y, 0);
    screen.Add(title, kTitlePriority);
    AVGPtButton* close =
        screen.Add(MakeButton("parts/save2/btn_close.png", LayerTopLeft(l, "%bt_close")), kControlPriority);

    // Also serves as the loop's request: a value other than -1 opens that folder's page later in
    // the pass, and it goes back to -1 once the page has ended.
    int32_t folderToOpen = ReadLastSaveFolder(GlobalTree(), mode);
    ref_ptr<AvgSaveFolderListMenu> folders;
    // When a folder is opened at once, the list is not built until the user comes back from it,
    // hence the null checks in the loop.
    if (folderToOpen == -1)
        folders = ref_ptr<AvgSaveFolderListMenu>(screen.Add(MakeFolderListMenu(store, mode), kControlPriority));

    bool running = true;
    while (running) {
        int32_t selection = -1;
        if (folders && folders->FindNewSelection(&selection)) folders->ShowItemInfo(selection);
        if (close->IsOn()) {
            close->SetOn(false);
            running = false;
        }
        if (Released(KeyButton::Escape)) close->SetOn(true);
        if (folders && Released(KeyButton::MouseRight)) RightClick(folders.Get(), mode, true, close);

        if (folders) {
            const std::string head = folders->PeekEventName();
            if (head == "exec") {
                AvgUICallbackStatus event;
                folders->PopEvent(&event);
                if (!event.values.empty() && IsScreenFolder(event.values[0], mode)) {
                    folders->SelectItem(event.index);
                    folderToOpen = event.values[0];
                }
            } else if (head == "rename") {
                AvgUICallbackStatus event;
                folders->PopEvent(&event);
                if (AvgSaveMenuItem2* item = folders->GetSaveItem(event.index)) {
                    item->Rename(dialogs);
                    item->RealizeNow();
                    if (folders->GetInfoItem() == event.index) folders->ShowItemInfo(event.index);
                }
            }
        }

        // A close handled in the same pass wins over a request to open a folder.
        if (folderToOpen != -1 && running) {
            if (folders) folders->SetVisible(0);
            // The page puts its own close button in the same layout place, so this one is hidden
            // meanwhile.
            close->SetVisible(0);
            running = RunSavePage(services, store, dialogs, path, folderToOpen, mode, &result);
            if (running) {
                if (!folders)
                    folders =
                        ref_ptr<AvgSaveFolderListMenu>(screen.Add(MakeFolderListMenu(store, mode), kControlPriority));
                else
                    folders->RefreshFolder(folderToOpen);  // the page may have saved or deleted there
                close->SetVisible(1);
                folders->SetVisible(1);
            }
            folderToOpen = -1;
        }
        WaitFrame();
    }

    // Same order as on opening: prepare while the screen still stands, take its sprites away, then
    // fade.
    PrepareTransition();
    folders = nullptr;
    screen.CloseAll();
    RunCrossFade(savescreen::kCloseFadeMs);
    return result;
}

void InstallSaveLoadScreen(game::GameServices& services) {
    // The lambda refers to the services object that stores it, so that object must stay where it
    // is: a copy would carry a function still pointing at the first one. The store and the dialogs
    // are fetched anew at each opening. OpenSaveLoadScreen takes path and mode in the opposite
    // order.
    services.saveLoadScreen = [&services](int32_t mode, std::string* path) {
        return OpenSaveLoadScreen(services, SaveStoreOf(services), GameSaveItemDialogs(), path, mode);
    };
}
