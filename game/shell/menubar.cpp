// The game's menu bar: its items, the state, the shortcut names and the manager job.
#include "game/shell/menubar.h"

#include <utility>

#include "core/app_base.h"
#include "core/callback.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "game/game_player.h"
#include "game/game_services.h"
#include "game/shell/menubar_internal.h"
#include "game/system_requests.h"
#include "platform/keyboard.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/special_folder.h"
#include "shell/window.h"
#include "storage/cdb_node.h"

namespace menubar {

// Builds the game's menu bar, translates bound keys into displayed names and steps the menu state
// as request handlers start and end. The paths below serve as keys: BuildItems creates rows under
// them, and later changes find the same rows again through FindItem, so both sides must use the
// same constant. Attaching to a window runs BuildItems, which ends in SetState; that stores the
// state and calls Refresh to grey and check the rows. AVGMenubarMng::Update then drives further
// state changes through the window's bar, and Show brings submenus and items up to date when the
// bar appears.
const char* const kGameMenu = "ゲーム(&G)";
const char* const kNewGame = "ゲーム(&G)\\新規ゲーム(&N)";
const char* const kSuspendGame = "ゲーム(&G)\\ゲーム中断(&B)";
const char* const kAutoPlay = "ゲーム(&G)\\オートプレイ(&A)";
const char* const kSkip = "ゲーム(&G)\\スキップ開始(&S)";
const char* const kTextLog = "ゲーム(&G)\\テキストログ表示(&L)";
const char* const kSettings = "ゲーム(&G)\\設定(&C)...";
const char* const kScreenCapture = "ゲーム(&G)\\スクリーンキャプチャー(&P)";
const char* const kExit = "ゲーム(&G)\\終了(&X)";
const char* const kSaveScreen = "セーブ(&S)\\セーブ画面(&S)...";
const char* const kQuickSaveMenu = "セーブ(&S)\\クイックセーブ(&Q)";
const char* const kSaveSettings = "セーブ(&S)\\セーブ設定(&C)...";
const char* const kLoadScreen = "ロード(&L)\\ロード画面(&L)...";
const char* const kQuickLoadMenu = "ロード(&L)\\クイックロード(&Q)";
const char* const kAutoSaveMenu = "ロード(&L)\\オートセーブされたデータ(&A)";
const char* const kLoadSuspended = "ロード(&L)\\中断したゲーム(&B)";
const char* const kLoadLastAuto = "ロード(&L)\\最後のオートセーブ(&N)";
const char* const kScreenModeMenu = "表示(&V)\\画面モード(&M)";
const char* const kWindowMode = "表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)";
const char* const kFullScreenMode = "表示(&V)\\画面モード(&M)\\全画面表示(&F)";
const char* const kHideTextWindow = "表示(&V)\\テキストウィンドウ消去(&H)";
const char* const kMute = "サウンド(&S)\\消音(&M)";
const char* const kVolume = "サウンド(&S)\\音量調節(&C)...";
const char* const kVersionInfo = "ヘルプ(&H)\\バージョン情報(&A)...";

namespace {

// The status each row from AddRow starts with; Refresh then greys or checks it to suit the state.
constexpr int32_t kEnabledUnchecked = QLIB_MENU_ENABLED | QLIB_MENU_UNCHECKED;
constexpr int32_t kShowDelayMs = 200;
constexpr int32_t kHideDelayMs = 400;

// Names of the keys whose character depends on the layout: US, then Japanese.
struct LayoutKey {
    int32_t code;
    const char* us;
    const char* japanese;
};
// Codes whose character moves with the layout. They stay out of kNamedKeys, because KeyName
// searches that table first and would return one name for every keyboard.
constexpr LayoutKey kLayoutKeys[] = {
    {0xBA, ";", ":"},
    {0xBB, "=", ";"},
    {0xC0, "`", "@"},
    {0xDE, "'", "^"},
};

struct NamedKey {
    int32_t code;
    const char* name;
};
constexpr NamedKey kNamedKeys[] = {
    {0x08, "BackSpace"}, {0x09, "TAB"},   {0x0D, "Enter"}, {0x11, "Ctrl"},        {0x13, "Pause"},  {0x1B, "ESC"},
    {0x20, "Space"},     {0x23, "End"},   {0x24, "Home"},  {0x2C, "PrintScreen"}, {0x2D, "Insert"}, {0x2E, "Delete"},
    {0x6A, "num *"},     {0x6B, "num +"}, {0x6C, "num ,"}, {0x6D, "num -"},       {0x6E, "num ."},  {0x6F, "num /"},
    {0x92, "num ="},     {0xBC, ","},     {0xBD, "-"},     {0xBE, "."},           {0xBF, "/"},      {0xDB, "["},
    {0xDC, "\\"},        {0xDD, "]"},     {0xDF, "_"},
};

}  // namespace

// Tries the contiguous ranges first, then the fixed names, then the layout-dependent ones. An
// unlisted code gives an empty string.
std::string KeyName(int32_t vk, int32_t keyboardType) {
    if (vk >= '0' && vk <= '9') return std::string(1, char(vk));
    if (vk >= 'A' && vk <= 'Z') return std::string(1, char(vk));
    // Number pad digits: 0x65 is 5 past 0x60 and gives "num 5".
    if (vk >= 0x60 && vk <= 0x69) return "num " + std::string(1, char('0' + vk - 0x60));
    // Function keys: 0x70 gives "F1" and 0x87 gives "F24".
    if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x70 + 1);
    for (const NamedKey& key : kNamedKeys)
        if (key.code == vk) return key.name;
    for (const LayoutKey& key : kLayoutKeys) {
        if (key.code != vk) continue;
        // Types 1 to 4 all take the US names, so 0xBA reads ";" here and ":" on the Japanese type.
        // With kKeyboardOther these four codes have no name, while the keys in the other table
        // keep theirs.
        if (keyboardType >= 1 && keyboardType <= 4) return key.us;
        if (keyboardType == kKeyboardJapanese) return key.japanese;
        return {};
    }
    return {};
}

int32_t DetectKeyboardType() {
    // A Japanese layout types '@' and '^' with keys of their own; a US one '=' and '`'.
    if (platform::VirtualKeyForChar('@') == 0xC0 && platform::VirtualKeyForChar('^') == 0xDE) return kKeyboardJapanese;
    // Both characters must match; a layout that agrees on only one of them falls through to
    // kKeyboardOther.
    if (platform::VirtualKeyForChar('=') == 0xBB && platform::VirtualKeyForChar('`') == 0xC0) return kKeyboardUs;
    return kKeyboardOther;
}

namespace detail {

bool DisplayMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel, bool* fullScreen) {
    IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay);
    if (!display) return false;
    // fullScreen is input as well as output: its incoming value seeds the byte handed to GetMode,
    // so callers must initialise it.
    uint8_t full = *fullScreen ? 1 : 0;
    display->GetMode(width, height, bitsPerPixel, &full);
    *fullScreen = full != 0;
    return true;
}

}  // namespace detail

}  // namespace menubar

using namespace menubar;

AVGMenubar::AVGMenubar(game::GameServices& services, std::function<int32_t()> keyboardType)
    : m_services(services), m_keyboardType(std::move(keyboardType)) {}

AVGMenubar::~AVGMenubar() = default;

int32_t AVGMenubar::SetState(int32_t state) {
    // The base class stores the state first because Refresh reads it back through GetState.
    QLibMenubar::SetState(state);
    m_watchedTimes.clear();
    Refresh();
    return state;
}

void AVGMenubar::AttachToWindow(IQWindow* window) {
    QLibMenubar::AttachToWindow(window);
    BuildItems();
}

bool AVGMenubar::Show(bool show, HWND window) {
    const bool changed = QLibMenubar::Show(show, window);
    // Hiding the bar, or a call that changed nothing, skips the file checks and the refresh.
    if (changed && show) {
        // Submenus come before Refresh, which looks up their paths and passes over any that do not
        // exist yet.
        BuildSubmenus();
        Refresh();
    }
    return changed;
}

void AVGMenubar::GetName(std::string& out, const std::string& shortcut) {
    // Cleared up front so that every early return leaves an empty name rather than the caller's
    // old text.
    out.clear();
    IQScPlayer* player = GetScenarioPlayer();
    IQCDBNode* config = player ? player->GetConfigCDB() : nullptr;
    if (!config || shortcut.empty()) return;
    // The second binding is consulted only when the first exists and holds 0. With
    // control/keyconf_auto at 0 and control/second/keyconf_auto at 0x70 the name is "F1"; if the
    // first node is missing, the name stays empty whatever the second holds.
    IQCDBDataLong* first = GetCDBLong(config, ("control/" + shortcut).c_str());
    if (!first) return;
    int32_t code = first->Get();
    if (code == 0) {
        IQCDBDataLong* second = GetCDBLong(config, ("control/second/" + shortcut).c_str());
        if (!second || second->Get() == 0) return;
        code = second->Get();
    }
    out = KeyName(code, KeyboardType());
}

// Asked again on each call and not cached, so a name fetched after a layout switch follows the new
// layout.
int32_t AVGMenubar::KeyboardType() { return m_keyboardType ? m_keyboardType() : DetectKeyboardType(); }

std::string AVGMenubar::QuickSaveFile(int32_t slot) { return game::QuickSavePath(m_services.userFolder(), slot); }

void AVGMenubar::AddRow(const char* path, const char* shortcut, int32_t type, int32_t param, Command command) {
    // Stays null for rows without a command, such as the separators.
    ref_ptr<QLibMenuCallback> callback;
    if (command) callback = MakeCallback(this, command);
    AddItem(nullptr, path, shortcut, type, kEnabledUnchecked, callback.Get(), param);
}

void AVGMenubar::BuildItems() {
    constexpr const char* kSeparatorGame = "ゲーム(&G)\\--------";
    AddRow(kNewGame, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnNewGame);
    AddRow(kSuspendGame, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnSuspendGame);
    AddRow(kSeparatorGame, "", QLIB_MENU_SEPARATOR, 0, nullptr);
    AddRow(kAutoPlay, "keyconf_auto", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnAutoPlay);
    AddRow(kSkip, "keyconf_tabskip", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnSkipToMenu);
    AddRow(kTextLog, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnTextLog);
    AddRow(kSeparatorGame, "", QLIB_MENU_SEPARATOR, 0, nullptr);
    AddRow(kSettings, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnSettings);
    AddRow(kSeparatorGame, "", QLIB_MENU_SEPARATOR, 0, nullptr);
    AddRow(kScreenCapture, "keyconf_snapshot", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnScreenCapture);
    AddRow(kSeparatorGame, "", QLIB_MENU_SEPARATOR, 0, nullptr);
    AddRow(kExit, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnExit);
    AddRow(kSaveScreen, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnSaveScreen);
    AddRow(kLoadScreen, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnLoadScreen);
    // The quick-save submenu follows the save screen, the quick-load and automatic-save
    // submenus the load screen.
    BuildSubmenus();
    AddRow(kSaveSettings, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnSaveSettings);
    // Both special loads share one handler; the parameter tells OnLoadSpecial which save to load.
    AddRow(kLoadSuspended, "", QLIB_MENU_COMMAND, kSuspendedSave, &AVGMenubar::OnLoadSpecial);
    AddRow(kLoadLastAuto, "keyconf_back", QLIB_MENU_COMMAND, kLastAutoSave, &AVGMenubar::OnLoadSpecial);
    // The parameters 0 and 1 reach OnScreenMode as its fullScreen argument, so they must match the
    // values it compares with.
    AddRow(kWindowMode, "", QLIB_MENU_RADIO_FIRST, 0, &AVGMenubar::OnScreenMode);
    AddRow(kFullScreenMode, "", QLIB_MENU_RADIO_LAST, 1, &AVGMenubar::OnScreenMode);
    AddRow("表示(&V)\\--------", "", QLIB_MENU_SEPARATOR, 0, nullptr);
    AddRow(kHideTextWindow, "keyconf_hide", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnHideTextWindow);
    AddRow(kMute, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnMute);
    AddRow(kVolume, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnVolume);
    AddRow(kVersionInfo, "", QLIB_MENU_COMMAND, 0, &AVGMenubar::OnVersionInfo);
    // Must come last: its Refresh can only set rows that already exist. It also clears the watched
    // times that BuildSubmenus recorded above.
    SetState(kIdle);
}

// Swaps the enabled and greyed bits as a pair, so one is set and the other clear, and leaves the
// check bits alone: enabled and unchecked becomes greyed and unchecked.
void AVGMenubar::SetItemEnabled(const char* path, bool enabled) {
    IQCDBNode* item = FindItem(nullptr, path);
    if (!item) return;
    const int32_t status = GetItemStatus(item);
    const int32_t wanted =
        enabled ? (status & ~QLIB_MENU_GRAYED) | QLIB_MENU_ENABLED : (status & ~QLIB_MENU_ENABLED) | QLIB_MENU_GRAYED;
    if (wanted != status) SetItemStatus(item, wanted);
}

// The same exchange for the checked and unchecked bits; whether the item is enabled is preserved.
void AVGMenubar::SetItemChecked(const char* path, bool checked) {
    IQCDBNode* item = FindItem(nullptr, path);
    if (!item) return;
    const int32_t status = GetItemStatus(item);
    const int32_t wanted = checked ? (status & ~QLIB_MENU_UNCHECKED) | QLIB_MENU_CHECKED
                                   : (status & ~QLIB_MENU_CHECKED) | QLIB_MENU_UNCHECKED;
    // An unchanged status is not written, so repeated refreshes leave settled items untouched.
    if (wanted != status) SetItemStatus(item, wanted);
}

AVGMenubarMng::AVGMenubarMng() { SetDelays(kShowDelayMs, kHideDelayMs); }

void AVGMenubarMng::Update() {
    QLibMenubarMng::Update();
    IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
    QLibMenubar* bar = window ? window->GetMenubar() : nullptr;
    IQScPlayer* player = GetScenarioPlayer();
    // Without a bar or a player the state stays as it is until a later update finds both.
    if (!bar || !player) return;
    const int32_t state = bar->GetState();
    int32_t next = state;
    if (player->IsRequestRunning()) {
        // Each busy state is one below its free state: kGame (4) drops to 3 when a handler starts
        // and returns to 4 when it ends. kNoItems (0) matches neither branch and is left alone.
        if (state == kIdle || state == kGame || state == kReplay) next = state - 1;
    } else if (state == kIdleBusy || state == kGameBusy || state == kReplayBusy) {
        next = state + 1;
    }
    // Only a real change may reach SetState, since AVGMenubar's version forgets the watched times
    // and refreshes; calling it on every update would make each submenu check rebuild.
    if (next != state) bar->SetState(next);
}

AVGMenubar* GetGameMenubar() {
    IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
    // The cast also yields null when the window has no bar or holds one of another class.
    return window ? dynamic_cast<AVGMenubar*>(window->GetMenubar()) : nullptr;
}
