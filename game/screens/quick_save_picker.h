// The quick-save slot picker: a column of the ten quick-save slots over the running
// scene (number, title and date, or "no data"), from which the user picks one with the
// pointer or the keyboard. Frames keep running while it is open. Main thread only.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "game/save_scan.h"
#include "sprite/text_sprite.h"

namespace game {
struct GameServices;
}

// One slot of the column ("parts/save2/qsavesel.png" with "%num", "%title", "%date").
class QSaveDataSelectSprite : public AVGPtButton {
public:
    // The scanner stands on the slot (its valid, time and title are read).
    QSaveDataSelectSprite(int32_t slotIndex, const AVGSaveFileInfo& slot, bool loadMode);
    ~QSaveDataSelectSprite() override;

    QLibTextSprite* GetNumText() { return m_numText.Get(); }
    QLibTextSprite* GetTitleText() { return m_titleText.Get(); }
    QLibTextSprite* GetDateText() { return m_dateText.Get(); }
    // The title: the save's, "no data", or "読み込めません" for a file that cannot be
    // loaded, whose row shows the title with the date and, on the date's line, why (as
    // much of it as fits).
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetWhy() const { return m_why; }
    const std::string& GetDate() const { return m_date; }

private:
    bool m_loadMode = false;
    ref_ptr<QLibTextSprite> m_numText;
    ref_ptr<QLibTextSprite> m_titleText;
    ref_ptr<QLibTextSprite> m_dateText;
    std::string m_title;
    std::string m_date;
    std::string m_why;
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

// Opens the column over the quick saves of store and returns the chosen quick save
// 1-10, or -1 when the user cancelled (Escape, a right click, or a left click outside
// the column). In load mode empty slots cannot be chosen.
int32_t RunQuickSaveSlotPicker(const SaveStore& store, bool loadMode);

// Installs the picker as the services' quick-save slot chooser.
void InstallQuickSavePicker(game::GameServices& services);
