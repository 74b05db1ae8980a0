// The game's menu bar on the main window: the game's commands (new game, suspend, auto
// play, skip, text log, settings, screen capture, exit), the save and load screens,
// ten quick-save and ten quick-load slots, the automatic saves, the suspended game and
// the last automatic save, the screen mode, hiding the text window, mute, volume and
// the version box.
//
// AVGMenubar builds its items on the engine's menu bar (shell/menubar.h) when it is
// attached to the window and keeps them in line with what the game does:
//   - the menu state says whether a game, a gallery scene replay or nothing runs and
//     whether a request handler (a screen or dialog the scenario player runs for a
//     request) is running; SetState stores it and refreshes the items;
//   - Refresh greys, checks and labels the items from the state, the player's trees,
//     the display mode and whether the suspended game and the last automatic save exist
//     (menubar_refresh.cpp);
//   - BuildSubmenus watches the quick-save files, the suspended save and the last
//     automatic save and rebuilds the three save submenus when one of them changed or
//     the state was set (menubar_submenus.cpp);
//   - each item runs one command (menubar_commands.cpp), which posts a request to the
//     scenario player, writes the title screen's command keys, opens the configuration
//     dialog, flips a setting or calls an engine service.
// AVGMenubarMng is the job that shows the bar (in full screen only while the pointer
// rests at the top edge) and follows the start and end of request handlers.
//
// Command ids stay bounded: the entries of the submenus reuse the ids their slot had
// at the previous rebuild. The last automatic save is only the save whose game and save
// ids (both non-empty) match the current game's. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/menubar.h"

class IQScPlayer;
namespace game {
struct GameServices;
}

namespace menubar {

// Menu states. The odd ones are the even ones while a request handler runs.
constexpr int32_t kNoItems = 0;
constexpr int32_t kIdleBusy = 1;
constexpr int32_t kIdle = 2;  // no game runs (title screen, between games)
constexpr int32_t kGameBusy = 3;
constexpr int32_t kGame = 4;
constexpr int32_t kReplayBusy = 5;
constexpr int32_t kReplay = 6;  // a scene replay of the gallery

// Keys of the watched file times besides the quick saves 1-10, and the parameters
// of the two special load items.
constexpr int32_t kSuspendedSave = 10000;
constexpr int32_t kLastAutoSave = 20000;

constexpr int32_t kQuickSlots = 10;
// The most entries of the automatic-save submenu: the newest saves, as many as a menu
// shows.
constexpr int32_t kAutoSaveEntries = QLIB_MENU_ITEMS;

// Keyboard types: the US and Japanese names of the layout-dependent keys, or none.
constexpr int32_t kKeyboardUs = 4;
constexpr int32_t kKeyboardJapanese = 7;
constexpr int32_t kKeyboardOther = 0;

// Item paths (CP932).
extern const char* const kGameMenu;
extern const char* const kNewGame;
extern const char* const kSuspendGame;
extern const char* const kAutoPlay;
extern const char* const kSkip;
extern const char* const kTextLog;
extern const char* const kSettings;
extern const char* const kScreenCapture;
extern const char* const kExit;
extern const char* const kSaveScreen;
extern const char* const kQuickSaveMenu;
extern const char* const kSaveSettings;
extern const char* const kLoadScreen;
extern const char* const kQuickLoadMenu;
extern const char* const kAutoSaveMenu;
extern const char* const kLoadSuspended;
extern const char* const kLoadLastAuto;
extern const char* const kScreenModeMenu;
extern const char* const kWindowMode;
extern const char* const kFullScreenMode;
extern const char* const kHideTextWindow;
extern const char* const kMute;
extern const char* const kVolume;
extern const char* const kVersionInfo;

// The program's version ("1.2.3"), as the version box shows it.
const char* ProgramVersion();

// The name shown for a virtual-key code on a keyboard type; empty for a key without one.
std::string KeyName(int32_t virtualKey, int32_t keyboardType);
// The type of the keyboard layout in use: Japanese or US by the keys the layout types
// its punctuation with, else the other type.
int32_t DetectKeyboardType();

}  // namespace menubar

class AVGMenubar : public QLibMenubar {
public:
    // The bar asks its questions and finds the user folder through services, which
    // must outlive it; keyboardType gives the layout's keyboard type (empty:
    // menubar::DetectKeyboardType).
    explicit AVGMenubar(game::GameServices& services, std::function<int32_t()> keyboardType = {});
    ~AVGMenubar() override;

    void Refresh() override;
    // Stores the state, forgets the watched file times (the next check rebuilds the
    // submenus) and refreshes. Returns the state.
    int32_t SetState(int32_t state) override;
    // The engine's attach, then the items.
    void AttachToWindow(IQWindow* window) override;
    // The engine's show; when the bar was put on the window or rebuilt, the submenu
    // check and a refresh follow.
    bool Show(bool show, HWND window) override;
    // The name of the key bound to a key-configuration entry ("keyconf_auto", ...).
    void GetName(std::string& out, const std::string& shortcut) override;

    // Adds the items, the submenus at their places, then state 2.
    void BuildItems();
    // The change check and, on a change, the rebuild of the three submenus.
    void BuildSubmenus();
    // Set the item's enabled or checked bits when they differ (nothing for a path that
    // does not exist).
    void SetItemEnabled(const char* path, bool enabled);
    void SetItemChecked(const char* path, bool checked);

    // The suspended game's save (the first "abort" automatic save) and the current
    // game's last automatic save: the path (empty when none) and, when asked, the
    // last-write time (100 ns ticks since 1601, UTC).
    std::string FindSuspendedSave(uint64_t* time = nullptr);
    std::string FindLastAutoSave(uint64_t* time = nullptr);

    // The commands (parameter of the item, item node).
    void OnNewGame(unsigned long param, IQCDBNode* item);
    void OnSuspendGame(unsigned long param, IQCDBNode* item);
    void OnAutoPlay(unsigned long param, IQCDBNode* item);
    void OnSkipToMenu(unsigned long param, IQCDBNode* item);
    void OnTextLog(unsigned long param, IQCDBNode* item);
    void OnSettings(unsigned long param, IQCDBNode* item);
    void OnScreenCapture(unsigned long param, IQCDBNode* item);
    void OnExit(unsigned long param, IQCDBNode* item);
    void OnSaveScreen(unsigned long param, IQCDBNode* item);
    void OnQuickSaveSlot(unsigned long slot, IQCDBNode* item);
    void OnSaveSettings(unsigned long param, IQCDBNode* item);
    void OnLoadScreen(unsigned long param, IQCDBNode* item);
    void OnQuickLoadSlot(unsigned long slot, IQCDBNode* item);
    void OnLoadAutoSave(unsigned long index, IQCDBNode* item);
    void OnLoadSpecial(unsigned long which, IQCDBNode* item);
    void OnScreenMode(unsigned long fullScreen, IQCDBNode* item);
    void OnHideTextWindow(unsigned long param, IQCDBNode* item);
    void OnMute(unsigned long param, IQCDBNode* item);
    void OnVolume(unsigned long param, IQCDBNode* item);
    void OnVersionInfo(unsigned long param, IQCDBNode* item);

    // The last-write times the last check saw, by key (1-10, 10000, 20000).
    const std::map<int32_t, uint64_t>& GetWatchedTimes() const { return m_watchedTimes; }
    // The file behind each entry of the automatic-save submenu, by entry parameter.
    const std::map<int32_t, std::string>& GetAutoSavePaths() const { return m_autoSavePaths; }

private:
    using Command = void (AVGMenubar::*)(unsigned long, IQCDBNode*);
    struct AutoSaveRecord {
        std::string path;
        uint64_t time = 0;
    };
    // Listings of the automatic saves made while the player's AUTOSAVE folder had the
    // time it still has, by kind (and "first" or "all"), and the last automatic save
    // found then by the game's and the save's ids. A folder that had changed within the
    // last seconds when it was listed is listed again next time (a file made in the same
    // tick of the file system's clock leaves the folder's time as it was).
    struct AutoSaveListings {
        std::string folder;  // host path; empty: nothing kept
        int64_t seconds = 0;
        uint32_t nanoseconds = 0;
        std::map<std::string, std::vector<AutoSaveRecord>> byKind;
        std::map<std::string, AutoSaveRecord> lastByIds;
    };
    // The automatic saves of a kind in listing order (only the first with firstOnly).
    std::vector<AutoSaveRecord> ListAutoSaves(const char* kind, bool firstOnly);

    void AddRow(const char* path, const char* shortcut, int32_t type, int32_t param, Command command);
    // Stores a watched time; true when it differs from the one stored before.
    bool Watch(int32_t key, uint64_t time);
    void RebuildQuickMenu(bool load);
    // The quick-load entry of a slot: its time when it loads, its time with that it
    // cannot be read and why (greyed) when the judge of every save list refuses it,
    // "[データなし]" without a file.
    void AddLoadEntry(IQCDBNode* submenu, std::vector<uint32_t>& ids, size_t place, int32_t slot);
    void RebuildAutoSaveMenu();
    // Adds a submenu entry whose command id is the one its place had before (a new id
    // only for a place not seen yet).
    void AddEntry(IQCDBNode* submenu, std::vector<uint32_t>& ids, size_t place, const char* text, int32_t status,
                  Command command, int32_t param);
    // Runs the configuration dialog at a page outside a game, or posts the request
    // that opens it inside one.
    void OpenConfig(const char* request, const char* page);

    // The quick save of a slot under the user folder; empty without one.
    std::string QuickSaveFile(int32_t slot);
    int32_t KeyboardType();

    game::GameServices& m_services;
    std::function<int32_t()> m_keyboardType;
    std::map<int32_t, uint64_t> m_watchedTimes;
    std::map<int32_t, std::string> m_autoSavePaths;
    std::vector<uint32_t> m_quickSaveIds, m_quickLoadIds, m_autoSaveIds;
    AutoSaveListings m_listings;
};

class AVGMenubarMng : public QLibMenubarMng {
public:
    // Shows the bar 200 ms after the pointer reached the top edge and hides it 400 ms
    // after it left.
    AVGMenubarMng();
    // The engine's showing and hiding, then the state follows the request handler:
    // 2, 4 and 6 become 1, 3 and 5 while one runs and back when it has ended.
    void Update() override;
};

// The menu bar of the main window when it is the game's (null otherwise).
AVGMenubar* GetGameMenubar();
