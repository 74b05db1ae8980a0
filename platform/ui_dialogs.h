// Dialogs drawn in a window over the game's picture: message boxes with buttons of the
// caller's choice, modal and modeless dialogs built from controls (labels, buttons, text
// fields with input-method text entry, check boxes, radio buttons, combo boxes, track
// bars, group boxes), property sheets (a dialog with one tab per page) and a folder
// picker.
//
// A dialog is built from a DialogDesc and belongs to its caller: destroying the Dialog
// closes it. Controls are addressed by their id, as dialog items are; texts are CP932.
// What the user does arrives as events that the caller polls once per frame (PollEvent):
// nothing of the caller runs inside the layer, so the game's frames keep stepping while
// a dialog is open. A modal dialog takes every mouse and keyboard event of the window
// (the game and the other dialogs see none) and dims the picture; a modeless one takes
// the events over it and the keyboard while it has the focus, or every event of the
// window while it is shown when it holds the window (DialogDesc::holdsWindow).
//
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

enum class ControlKind : uint8_t { Label, Button, Edit, CheckBox, RadioButton, ComboBox, TrackBar, GroupBox };

struct ControlDesc {
    ControlKind kind = ControlKind::Label;
    int32_t id = 0;    // 0: a control nobody addresses (a label)
    std::string text;  // caption, or a text field's first text
    // Position and size in pixels within the page; x < 0 places the control below the
    // previous one, width 0 gives the control its natural width.
    int32_t x = -1, y = -1, width = 0, height = 0;
    bool sameLine = false;    // with x < 0: right of the previous control
    bool groupStart = false;  // a radio button that starts a new group
    bool password = false;    // a text field that hides its text
};

struct DialogPage {
    std::string title;
    std::vector<ControlDesc> controls;
};

struct DialogDesc {
    std::string title;
    int32_t width = 0, height = 0;  // content size; 0 fits the content
    int32_t x = -1, y = -1;         // top-left in the window's client area; -1 centres it
    bool modal = true;
    // A modeless dialog the program waits for (it goes on drawing and playing, but runs
    // nothing else until the dialog closes): while it is shown the window under it (the
    // game, the menu bar) takes no key, text or click, as under a modal dialog, and a click
    // beside it leaves it the keyboard; the picture is not dimmed and other dialogs stay
    // usable.
    bool holdsWindow = false;
    // False: drawn without a caption bar of its own (nor a close box, and it cannot be
    // dragged), for a dialog that fills a window of its own whose frame shows the caption.
    bool captionBar = true;
    std::vector<DialogPage> pages;     // more than one: a property sheet with tabs
    std::vector<ControlDesc> buttons;  // the button row under the pages (OK, Cancel, Apply, ...)
    int32_t defaultButton = 0;         // Enter presses it (outside a text field)
    int32_t cancelButton = 0;          // Esc and the close box press it
};

// Ids of the buttons the layer makes itself.
constexpr int32_t kDialogOk = 1;
constexpr int32_t kDialogCancel = 2;

struct DialogEvent {
    enum class Code : uint8_t {
        Clicked,      // a button, check box or radio button was clicked (id)
        Changed,      // a text field's text, a combo box's selection or a track bar moved (id)
        TrackEnded,   // the user let go of a track bar (id)
        PageChanged,  // another page of a property sheet became current (id = its index)
    };
    Code code = Code::Clicked;
    int32_t id = 0;
};

// Check states.
constexpr int32_t kUnchecked = 0, kChecked = 1, kIndeterminate = 2;

class Dialog {
public:
    virtual ~Dialog() = default;
    virtual bool PollEvent(DialogEvent* event) = 0;

    virtual void SetText(int32_t id, const char* cp932) = 0;
    virtual std::string GetText(int32_t id) = 0;
    virtual void Enable(int32_t id, bool enable) = 0;
    virtual bool IsEnabled(int32_t id) = 0;
    virtual void SetFocus(int32_t id) = 0;
    // Check boxes and radio buttons (checking a radio button unchecks its group).
    virtual void SetCheck(int32_t id, int32_t state) = 0;
    virtual int32_t GetCheck(int32_t id) = 0;
    // Text fields: at most limit CP932 bytes (0: no limit); read-only fields show their text.
    virtual void LimitText(int32_t id, int32_t bytes) = 0;
    virtual void SetReadOnly(int32_t id, bool readOnly) = 0;
    // The text an input method is composing in the focused field (empty when none).
    virtual std::string GetComposition() = 0;
    // Combo boxes: items in order, the selection (-1 none).
    virtual int32_t AddString(int32_t id, const char* cp932) = 0;
    virtual void ResetContent(int32_t id) = 0;
    virtual int32_t GetCount(int32_t id) = 0;
    virtual void SetCurSel(int32_t id, int32_t index) = 0;
    virtual int32_t GetCurSel(int32_t id) = 0;
    // Track bars: range, steps of the arrow and page keys, position, tick marks.
    virtual void SetRange(int32_t id, int32_t minimum, int32_t maximum) = 0;
    virtual void SetSteps(int32_t id, int32_t line, int32_t page) = 0;
    virtual void SetPos(int32_t id, int32_t pos) = 0;
    virtual int32_t GetPos(int32_t id) = 0;
    virtual void SetTic(int32_t id, int32_t pos) = 0;
    // Property sheets.
    virtual void SetPage(int32_t index) = 0;
    virtual int32_t GetPage() = 0;
    // The dialog as a whole.
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() = 0;
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    // Its rectangle, and a control's, in the window's client area as last drawn (empty
    // before the first frame and for a control of a page that is not shown).
    virtual ScreenRect GetRect() = 0;
    virtual ScreenRect GetControlRect(int32_t id) = 0;
};

// Null when the window has no user-interface layer (no window).
std::unique_ptr<Dialog> CreateDialog(HWND owner, const DialogDesc& desc);

struct MessageBoxButton {
    int32_t id = 0;
    std::string text;
};
// A modal box with the text and a row of buttons; a Clicked event carries the pressed
// button's id (Esc and the close box press cancelId). Without captionBar the box shows
// no caption of its own (DialogDesc::captionBar).
std::unique_ptr<Dialog> CreateMessageBox(HWND owner, const char* caption, const char* text,
                                         const std::vector<MessageBoxButton>& buttons, int32_t defaultId,
                                         int32_t cancelId, bool captionBar = true);

// A modal folder picker: the folder tree from the initial folder (when there is no such
// folder, from the user's documents folder, else the home folder), a path field, "OK"
// (kDialogOk) and "キャンセル" (kDialogCancel). OK is enabled only for a folder that
// acceptable accepts (all folders when it is empty). GetText(kFolderPickerPath) is the
// chosen folder (CP932).
constexpr int32_t kFolderPickerPath = 100;
std::unique_ptr<Dialog> CreateFolderPicker(HWND owner, const char* caption, const char* initialFolder,
                                           std::function<bool(const std::string& folder)> acceptable = {});

// Message boxes (platform/message_box.h) are drawn in the window as modal boxes while
// it shows a picture. While one waits for its answer it calls step over and over: the
// application steps one frame of its own there (which draws the box) and returns true;
// false, or no step, and the layer shows the window's last picture under the box.
void SetModalFrameStep(std::function<bool()> step);

// Whether the user-interface layer holds the pointer and the keys in any window now: a
// modal dialog (a message box and the folder picker included) or a dialog that holds the
// window is shown, or a menu bar has a lit title or an open menu. The game keeps its
// sprites from the pointer and the keys while it does: the layer takes the window's
// events, but the game reads the pointer's position itself.
bool UiHoldsInput();

// Builds the window's layer frame now (what the display does once per frame); true when
// the window must be presented. For programs and tests that drive a window without the
// display.
bool PrepareUiFrame(HWND window);

// Whether the dialogs' font is still being built in the background, or built and not yet
// taken into use (the frame that takes it draws the dialogs again). For tests that count
// what a dialog at rest draws.
bool UiFontBuilding();

// Where the layers' keyboard goes, in words (an active text field, the text input on or
// off, the window the keys go to): for a check to tell what it saw.
std::string UiKeyboardState();

}  // namespace platform
