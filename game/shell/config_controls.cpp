/*
 * Turns typed operations into dialog calls by control id, and passes control events to one
 * callback. The dialog pointer is tested before use, because it stays null until SetDialog. A
 * combo box keeps its values here in a map, under the index the dialog gave the text, so looking
 * up a value needs no dialog.
 */
#include "game/shell/config_controls.h"

#include <utility>

AVGCCBase::AVGCCBase(uint32_t itemId, AVGCCCallback* callback) : m_itemId(itemId), m_callback(callback) {}

AVGCCBase::~AVGCCBase() = default;

bool AVGCCBase::Notify(CCDialog dialog, uint32_t code) {
    // The false given without a callback counts as a refusal when the code is Apply.
    return m_callback ? m_callback->Invoke(dialog, this, code) : false;
}

void AVGCCBase::Enable(bool enable) {
    if (m_dialog) m_dialog->Enable(Id(), enable);
}

AVGCCComboBox::~AVGCCComboBox() = default;

int32_t AVGCCComboBox::AddItem(const char* text, std::string value, int32_t position) {
    (void)position;  // the lists are filled in order: every caller appends
    if (!GetDialog()) return -1;
    const int32_t index = GetDialog()->AddString(Id(), text ? text : "");
    if (index < 0) return -1;
    // The value is stored only after the dialog has accepted the text, so the map holds no index
    // that the list lacks. A text item carries the number 0.
    m_values[index] = Value{std::move(value), 0};
    return index;
}

int32_t AVGCCComboBox::AddItem(const char* text, int32_t value, int32_t position) {
    (void)position;
    if (!GetDialog()) return -1;
    const int32_t index = GetDialog()->AddString(Id(), text ? text : "");
    if (index < 0) return -1;
    m_values[index] = Value{std::string(), value};
    return index;
}

int32_t AVGCCComboBox::SetCurSel(int32_t index) {
    if (!GetDialog()) return -1;
    GetDialog()->SetCurSel(Id(), index);
    // Read back instead of returning the argument, so the caller learns what the dialog really
    // selected.
    return GetDialog()->GetCurSel(Id());
}

int32_t AVGCCComboBox::GetCurSel() { return GetDialog() ? GetDialog()->GetCurSel(Id()) : -1; }

int32_t AVGCCComboBox::GetCount() { return GetDialog() ? GetDialog()->GetCount(Id()) : 0; }

int32_t AVGCCComboBox::FindString(const std::string& value) const {
    // The map runs in index order, so duplicates give the first: with 5, 7, 7 at indexes 0 to 2,
    // looking up 7 gives 1.
    for (const auto& [index, v] : m_values)
        if (v.text == value) return index;
    return -1;
}

int32_t AVGCCComboBox::FindNumber(int32_t value) const {
    for (const auto& [index, v] : m_values)
        if (v.number == value) return index;
    return -1;
}

std::string AVGCCComboBox::GetItemString(int32_t index) const {
    const auto it = m_values.find(index);
    return it == m_values.end() ? std::string() : it->second.text;
}

int32_t AVGCCComboBox::GetItemNumber(int32_t index) const {
    const auto it = m_values.find(index);
    // An unknown index gives 0, which looks the same as a stored 0.
    return it == m_values.end() ? 0 : it->second.number;
}

void AVGCCStatic::SetText(const std::string& text) {
    if (GetDialog()) GetDialog()->SetText(Id(), text.c_str());
}

int32_t AVGCCTrackBar::SetRange(int32_t minimum, int32_t maximum, int32_t step) {
    if (!GetDialog()) return -1;
    GetDialog()->SetRange(Id(), minimum, maximum);
    GetDialog()->SetSteps(Id(), step, step);
    return 0;
}

int32_t AVGCCTrackBar::SetPos(int32_t pos) {
    if (!GetDialog()) return -1;
    GetDialog()->SetPos(Id(), pos);
    return 0;
}

int32_t AVGCCTrackBar::GetPos() { return GetDialog() ? GetDialog()->GetPos(Id()) : -1; }

int32_t AVGCCTrackBar::SetTic(int32_t pos) {
    if (!GetDialog()) return -1;
    GetDialog()->SetTic(Id(), pos);
    return 1;
}

void AVGCCCheckBox::SetCheck(bool checked) {
    if (GetDialog()) GetDialog()->SetCheck(Id(), checked ? platform::kChecked : platform::kUnchecked);
}

bool AVGCCCheckBox::GetCheck() { return GetDialog() && GetDialog()->GetCheck(Id()) == platform::kChecked; }

void AVGCCEditBox::SetText(const char* text) {
    if (GetDialog()) GetDialog()->SetText(Id(), text ? text : "");
}

std::string AVGCCEditBox::GetText() {
    if (!GetDialog()) return {};
    std::string text = GetDialog()->GetText(Id());
    // The cut holds whatever LimitText has set: a text of 2000 bytes comes back as its first 1023.
    if (text.size() > kMaxText) text.resize(kMaxText);
    return text;
}

void AVGCCEditBox::SetReadOnly(bool readOnly) {
    if (GetDialog()) GetDialog()->SetReadOnly(Id(), readOnly);
}

void AVGCCEditBox::LimitText(int32_t bytes) {
    if (GetDialog()) GetDialog()->LimitText(Id(), bytes);
}
