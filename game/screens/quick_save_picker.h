// The quick-save slot picker: a column of the ten quick-save slots over the running
// scene (number, title and date, or "データなし"), from which the user picks one with the
// pointer or the keyboard. Frames keep running while it is open. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "game/save_scan.h"
#include "sprite/text_sprite.h"

namespace game {
struct GameServices;
}

// The title of an empty slot, in the words the menu bar's quick-save list uses.
inline constexpr char kEmptyQuickSlotTitle[] = "データなし";

// One slot of the column ("parts/save2/qsavesel.png" with "%num", "%title", "%date").
class QSaveDataSelectSprite : public AVGPtButton {
public:
    // The scanner stands on the slot (its valid, time and title are read).
    QSaveDataSelectSprite(int32_t slotIndex, const AVGSaveFileInfo& slot, bool loadMode);
    ~QSaveDataSelectSprite() override;

    QLibTextSprite* GetNumText() { return m_numText.Get(); }
    QLibTextSprite* GetTitleText() { return m_titleText.Get(); }
    QLibTextSprite* GetDateText() { return m_dateText.Get(); }
    // The title: the save's, kEmptyQuickSlotTitle, or "読み込めません" for a file that cannot be
    // loaded, whose row shows the title with the date and, on the date's line, why (as
    // much of it as fits).
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetWhy() const { return m_why; }
    const std::string& GetDate() const { return m_date; }
    // The slot's file (engine path); empty for an empty slot.
    const std::string& GetPath() const { return m_path; }

private:
    bool m_loadMode = false;
    ref_ptr<QLibTextSprite> m_numText;
    ref_ptr<QLibTextSprite> m_titleText;
    ref_ptr<QLibTextSprite> m_dateText;
    std::string m_title;
    std::string m_date;
    std::string m_why;
    std::string m_path;
};

namespace QuickSavePicker {
// The column on the 1600 x 1200 screen the game is drawn for.
constexpr int32_t kLeft = 680;
constexpr int32_t kTop = 550;
constexpr int32_t kStep = 56;
constexpr int32_t kScreenWidth = 1600, kScreenHeight = 1200;

// Rows at least this far apart, and the column this far above what it keeps clear of.
constexpr int32_t kGap = 4;

// Where entry index (0-9) of entryHeight goes on a screen: the column above as it stands
// on the 1600 x 1200 screen; on another screen the same place scaled, its rows at least an
// entry and kGap pixels apart and all ten moved up as far as needed to end kGap above
// clearFrom (the top of the text window's buttons, which the column leaves in view), or,
// when ten rows do not fit above it, above the screen's bottom edge.
POINT EntryPosition(int32_t index, SIZE screen, int32_t entryHeight, int32_t clearFrom);
}  // namespace QuickSavePicker

// What a click on a slot that cannot be loaded does in load mode: checks the slot's file
// (engine path) again as a load does; when it still will not load, tells the player why
// (a box naming the file and the cause, one line in the system log) and answers false;
// true when the file loads by now.
using UnloadableSlotClick = std::function<bool(const std::string& path)>;

// Opens the column over the quick saves of store and returns the chosen quick save
// 1-10, or -1 when the user cancelled (Escape, a right click, or a left click outside
// the column). In load mode empty slots and slots whose file cannot be loaded cannot be
// chosen (the keys pass them over); a click on one that cannot be loaded runs
// unloadable, and the column stays unless its file loads by now (then it is chosen).
int32_t RunQuickSaveSlotPicker(const SaveStore& store, bool loadMode, const UnloadableSlotClick& unloadable);

// Installs the picker as the services' quick-save slot chooser; a click on a slot that
// cannot be loaded tells why as every load does (game::OpenSaveToLoad).
void InstallQuickSavePicker(game::GameServices& services);
