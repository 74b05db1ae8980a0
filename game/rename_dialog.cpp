/*
 * Asks for a new name in a modeless box while the game's frames go on, and builds the button rows
 * and message boxes that go with it. Open describes and creates the box; Step then drains its
 * events into OnEditChanged, OnOk and OnCancel. Closing means resetting m_dialog, which is what
 * makes Step answer false and ends the frame loop in RunRenameDialog. m_text is written by Open
 * and by an accepted OK alone, so each other way out leaves the opening name.
 */
#include "game/rename_dialog.h"

#include <cstdio>

#include "core/app_base.h"
#include "game/save_files.h"

namespace game {

bool RenameDialog::Open(platform::HWND owner, const std::string& name) {
    m_text = name;
    m_owner = owner;
    m_refusal.reset();
    platform::DialogDesc desc;
    desc.title = "新しい名前を入力してください。";
    desc.modal = false;
    // The save screen waits for the name: it takes no input meanwhile.
    desc.holdsWindow = true;
    platform::DialogPage page;
    platform::ControlDesc label;
    label.text = "名前：";
    page.controls.push_back(label);
    platform::ControlDesc edit;
    edit.kind = platform::ControlKind::Edit;
    edit.id = kRenameEditId;
    edit.text = name;
    edit.width = 220;
    edit.sameLine = true;
    page.controls.push_back(edit);
    desc.pages.push_back(page);
    AddOkCancelButtons(desc);
    m_dialog = platform::CreateDialog(owner, desc);
    if (!m_dialog) return false;
    m_dialog->LimitText(kRenameEditId, int32_t(kRenameTextBytes));
    // Set by hand here because OnEditChanged, which keeps OK in step with the field, runs only
    // after a change.
    m_dialog->Enable(platform::kDialogOk, !name.empty());
    m_dialog->SetFocus(kRenameEditId);
    return true;
}

void RenameDialog::OnEditChanged() {
    if (!m_dialog) return;
    const std::string text = m_dialog->GetText(kRenameEditId);
    const std::string filtered = FilterRenameText(text);
    // Writing back only on a difference leaves correct input untouched. Filtered text passes the
    // filter unchanged, so a change event raised by this write would find nothing more to replace.
    if (filtered != text) m_dialog->SetText(kRenameEditId, filtered.c_str());
    m_dialog->Enable(platform::kDialogOk, !filtered.empty());
}

void RenameDialog::OnOk() {
    if (!m_dialog) return;
    const std::string text = m_dialog->GetText(kRenameEditId);
    if (text.empty()) return;
    // OnOk can be called without a preceding OnEditChanged, so the text is judged again here. A
    // refusal leaves the dialog open with the shortened text.
    if (text.size() > kRenameTextBytes || FilterRenameText(text) != text) {
        char message[128];
        std::snprintf(message, sizeof message, "名前は全角%d文字以内で入力してください", kRenameTextWideChars);
        m_refusal = CreateRefusalBox(m_owner, "制限文字数を超えています", message);
        // Cut by whole characters, so a double-byte character is never split.
        m_dialog->SetText(kRenameEditId, FilterRenameText(text).c_str());
        return;
    }
    m_text = text;
    m_dialog.reset();
}

void RenameDialog::OnCancel() { m_dialog.reset(); }

bool RenameDialog::Step() {
    platform::DialogEvent event;
    if (m_refusal)
        while (m_refusal->PollEvent(&event))
            if (event.code == platform::DialogEvent::Code::Clicked) m_refusal.reset();
    // m_dialog is tested on each turn because OnOk and OnCancel destroy it inside the loop; the
    // event is a local, so its fields stay readable afterwards.
    while (m_dialog && m_dialog->PollEvent(&event)) {
        if (event.code == platform::DialogEvent::Code::Changed && event.id == kRenameEditId) OnEditChanged();
        if (event.code != platform::DialogEvent::Code::Clicked) continue;
        if (event.id == platform::kDialogOk) OnOk();
        if (event.id == platform::kDialogCancel) OnCancel();
    }
    if (!m_dialog) m_refusal.reset();
    return m_dialog != nullptr;
}

void SetButtonRow(platform::DialogDesc& desc, std::initializer_list<DialogButton> buttons, int32_t defaultButton,
                  int32_t cancelButton) {
    desc.buttons.clear();
    for (const DialogButton& b : buttons) {
        platform::ControlDesc button;
        button.kind = platform::ControlKind::Button;
        button.id = b.id;
        button.text = b.text;
        // False for the first button, as the row is still empty then, and true for each later one.
        button.sameLine = !desc.buttons.empty();
        desc.buttons.push_back(button);
    }
    desc.defaultButton = defaultButton;
    desc.cancelButton = cancelButton;
}

void AddOkCancelButtons(platform::DialogDesc& desc) {
    SetButtonRow(desc, {{platform::kDialogOk, "OK"}, {platform::kDialogCancel, "キャンセル"}}, platform::kDialogOk,
                 platform::kDialogCancel);
}

std::unique_ptr<platform::Dialog> CreateRefusalBox(platform::HWND owner, const char* caption, const char* text) {
    return platform::CreateMessageBox(owner, caption, text, {{platform::kDialogOk, "OK"}}, platform::kDialogOk,
                                      platform::kDialogOk);
}

// The step runs before the application is looked at, so a step that answers false at once gives
// true even without an application.
bool StepFramesWhile(const std::function<bool()>& step) {
    IQApp* app = GetCurrentApp();
    while (step()) {
        if (!app) return false;
        app->DoFrame();
    }
    for (int i = 0; i < 3 && app; ++i) app->DoFrame();
    return true;
}

std::string RunRenameDialog(platform::HWND owner, const std::string& name) {
    RenameDialog dialog;
    if (!dialog.Open(owner, name)) return name;
    // False here means the frames could not be run; the dialog is still open and goes away with
    // the local object.
    if (!StepFramesWhile([&] { return dialog.Step(); })) return name;
    return dialog.Text();
}

}  // namespace game
