// The protagonist's name: a family name and a given name (CP932, three full-width
// characters each at most), kept process-wide, and the dialog that asks for them over
// the game with Japanese input.
//
// The dialog shows the stored names in a family-name and a given-name field; OK is
// enabled only while both hold text; "デフォルト" empties both. OK checks the entries
// (length, full-width only, no markup symbols, no name of the story's characters) and
// explains a refusal in a message box; the dialog then stays open and nothing is
// stored. Entries that pass are stored and close the dialog; Cancel and the close box
// keep what was stored. The game goes on stepping frames while the dialog is open.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_dialogs.h"
#include "platform/window.h"

namespace game {

// Control ids of the dialog.
constexpr int32_t kNameFamilyEditId = 1001;
constexpr int32_t kNameGivenEditId = 1002;
constexpr int32_t kNameDefaultButtonId = 1012;
// Longest name in bytes, and in full-width characters.
constexpr size_t kPlayerNameBytes = 6;
constexpr int kPlayerNameWideChars = 3;

struct PlayerNameSet {
    std::string family;
    std::string given;
};

void SetPlayerNames(std::string family, std::string given);
const PlayerNameSet& PlayerNames();

// Names the protagonist may not take (CP932), each field against its own list.
const std::vector<std::string>& ReservedGivenNames();
const std::vector<std::string>& ReservedFamilyNames();

// Why a name is refused.
enum class NameCheck {
    Ok,
    HalfWidth,  // a single-byte character (ASCII, half-width katakana) or a broken one
    Symbol,     // one of ＜＞＠＝≪≫
    Reserved,   // contains a reserved name (whole characters)
};
// The check of one name without its length; reserved may be null (no list).
NameCheck ClassifyPlayerName(const std::string& name, const std::vector<std::string>* reserved);
// The message box text and caption of a refusal (empty for Ok).
const char* NameCheckText(NameCheck check);
const char* NameCheckCaption(NameCheck check);
// The name cut after its last whole character within kPlayerNameBytes.
std::string CutPlayerName(const std::string& name);

// The dialog. Message boxes it shows are owned by it and closed with it.
class NameEntryDialog {
public:
    // Creates and shows the dialog centred over the owner's client area, the fields
    // holding PlayerNames. False when the window has no dialog layer.
    bool Open(platform::HWND owner);
    // Handles what the user did since the last step and enables OK when both fields
    // hold text; false once the dialog has closed.
    bool Step();
    bool IsOpen() const { return m_dialog != nullptr; }

    // What Step does for each event, open to a caller that feeds the fields itself.
    void UpdateOk();
    void OnOk();
    void OnCancel();
    void OnDefault();
    platform::Dialog* GetDialog() { return m_dialog.get(); }
    // The message box on screen (null when none is open), and the texts of every box
    // shown since the dialog opened, in order. Boxes show one at a time.
    platform::Dialog* GetMessageBox() { return m_box.get(); }
    const std::vector<std::string>& Messages() const { return m_messages; }

    // Checks the given name, then the family name; shows the first refusal and
    // returns false.
    bool ValidatePlayerNames(const std::string& given, const std::string& family);
    bool CheckPlayerName(const std::string& name, const std::vector<std::string>* reserved);

private:
    struct Box {
        std::string caption;
        std::string text;
    };
    void ShowMessage(const char* caption, const std::string& text);
    void ShowNextBox();

    std::unique_ptr<platform::Dialog> m_dialog;
    std::unique_ptr<platform::Dialog> m_box;
    std::vector<Box> m_waiting;
    std::vector<std::string> m_messages;
    platform::HWND m_owner = nullptr;
};

// Opens the process-wide dialog over the game window; a small non-zero id of the dialog
// (what "win_dialog/hwnd" holds), or 0 when it cannot be made (the caller then keeps
// the names it set).
int32_t OpenNameEntryDialog();
int32_t OpenNameEntryDialog(platform::HWND owner);
// Steps the application's frames until the dialog opened last has closed, then three
// frames more. Returns at once when no dialog is open.
void RunNameEntryDialog();
// The dialog OpenNameEntryDialog opened, while it is open (null otherwise).
NameEntryDialog* ActiveNameEntryDialog();

}  // namespace game
