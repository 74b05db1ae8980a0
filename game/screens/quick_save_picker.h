// The quick-save slot picker: a column of the ten quick-save slots over the running
// scene (number, title and date, or "no data"), from which the user picks one with the
// pointer or the keyboard. Frames keep running while it is open. Main thread only.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "game/pt_button.h"
#include "game/save_scan.h"
#include "sprite/text_sprite.h"

// One slot of the column ("parts/save2/qsavesel.png" with "%num", "%title", "%date").
class QSaveDataSelectSprite : public AVGPtButton {
public:
    // The scanner stands on the slot (its valid, time and title are read).
    QSaveDataSelectSprite(int32_t slotIndex, const AVGSaveFileInfo& slot, bool loadMode);
    ~QSaveDataSelectSprite() override;

    QLibTextSprite* GetNumText() { return m_numText.Get(); }
    QLibTextSprite* GetTitleText() { return m_titleText.Get(); }
    QLibTextSprite* GetDateText() { return m_dateText.Get(); }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetDate() const { return m_date; }

private:
    bool m_loadMode = false;
    ref_ptr<QLibTextSprite> m_numText;
    ref_ptr<QLibTextSprite> m_titleText;
    ref_ptr<QLibTextSprite> m_dateText;
    std::string m_title;
    std::string m_date;
};

namespace QuickSavePicker {
constexpr int32_t kLeft = 680;
constexpr int32_t kTop = 550;
constexpr int32_t kStep = 56;
}  // namespace QuickSavePicker

// Opens the column and returns the chosen slot 1-10, or -1 when the user cancelled
// (Escape, a right click, or a left click outside the column). In load mode empty
// slots cannot be chosen.
int32_t RunQuickSaveSlotPicker(bool loadMode);

// Installs the picker as the game's quick-save slot chooser.
void InstallQuickSavePicker();
