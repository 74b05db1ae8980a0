// The dialog that asks for a new name of a save folder or a save: a text field with the
// current name, OK and Cancel, over the game's window. The game keeps running while it
// is open: the caller steps it once per frame. The field keeps only what
// FilterRenameText allows, so the name never passes 26 bytes; OK is enabled only while
// the field is not empty.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/ui_dialogs.h"
#include "platform/window.h"

namespace game {

constexpr int32_t kRenameEditId = 1013;

class RenameDialog {
public:
    // Creates and shows the dialog centred in owner's client area with name in its text
    // field. False when the window has no dialog layer (nothing is shown).
    bool Open(platform::HWND owner, const std::string& name);
    // Handles what the user did since the last step; false once the dialog has closed.
    bool Step();
    bool IsOpen() const { return m_dialog != nullptr; }
    // The accepted name once OK closed the dialog; the name it was opened with otherwise.
    const std::string& Text() const { return m_text; }

    // What Step does for each event, open to a caller that feeds the field itself.
    void OnEditChanged();
    void OnOk();
    void OnCancel();
    platform::Dialog* GetDialog() { return m_dialog.get(); }

private:
    std::unique_ptr<platform::Dialog> m_dialog;
    std::unique_ptr<platform::Dialog> m_refusal;  // the box that refuses an over-long name
    std::string m_text;
    platform::HWND m_owner = nullptr;
};

// What the game's small dialogs share: the box that explains a refused entry (an OK
// button; Enter, Esc and the close box close it), and the frame loop that runs while a
// dialog is open, and its button row. StepFramesWhile steps the application's frames while step answers
// true, then three frames more; false when there is no application to step.
// A row of buttons under a dialog's page, side by side ({id, text} each, CP932); Enter
// presses defaultButton, Esc and the close box cancelButton (0: none).
struct DialogButton {
    int32_t id;
    const char* text;
};
void SetButtonRow(platform::DialogDesc& desc, std::initializer_list<DialogButton> buttons, int32_t defaultButton,
                  int32_t cancelButton);
// The "OK" and "キャンセル" row under a dialog's page; Enter presses OK, Esc and the
// close box Cancel.
void AddOkCancelButtons(platform::DialogDesc& desc);
std::unique_ptr<platform::Dialog> CreateRefusalBox(platform::HWND owner, const char* caption, const char* text);
bool StepFramesWhile(const std::function<bool()>& step);

// Opens the dialog, steps the application's frames until it has closed and three
// frames more, and returns the name to use: the old one when the user cancelled or the
// dialog could not be shown.
std::string RunRenameDialog(platform::HWND owner, const std::string& name);

}  // namespace game
