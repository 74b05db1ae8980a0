/*
 * Asks the player for a family and a given name in a dialog that is polled, checks them, and
 * stores them in one process-wide pair that PlayerNames reads. Checks step through the text by
 * whole characters of one or two bytes. Opening fills the fields from the stored pair; Step must
 * then be called repeatedly to turn clicks into OnOk, OnCancel or OnDefault. OnOk stores the names
 * only when both pass the length and content checks, and refusals go through a queue that shows
 * one message box at a time.
 */
#include "game/name_entry_dialog.h"

#include <cstdio>
#include <utility>

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/sjis.h"
#include "game/rename_dialog.h"
#include "shell/window.h"

namespace game {

namespace {

// Built on first use. PlayerNames hands out a reference to this same object, so its holder sees
// later changes.
PlayerNameSet& Names() {
    static PlayerNameSet names;
    return names;
}

// The trail bytes of Shift-JIS: 0x7F is left out, and the range reaches down into ASCII, where
// 0x5C is also the backslash. A byte can therefore not be judged without the one before it.
bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes of the character at i: 2 for a lead byte with a trail byte after it, else 1.
size_t CharSize(const std::string& s, size_t i) {
    // Needs i below the size. A lead byte at the very end, or before a byte outside the trail
    // range, counts as one byte, so ClassifyPlayerName refuses it as half-width.
    return sjis::IsLeadByte(uint8_t(s[i])) && i + 1 < s.size() && IsTrailByte(uint8_t(s[i + 1])) ? 2 : 1;
}

// The symbols the text markup gives a meaning, refused in names.
const char* const kRefusedSymbols[] = {"＜", "＞", "＠", "＝", "≪", "≫"};

// Current holds the single instance, so the functions below keep at most one name dialog open; id
// is the last number given out.
struct OpenDialog {
    NameEntryDialog dialog;
    int32_t id = 0;
};

OpenDialog& Current() {
    static OpenDialog current;
    return current;
}

}  // namespace

void SetPlayerNames(std::string family, std::string given) {
    Names().family = std::move(family);
    Names().given = std::move(given);
}

const PlayerNameSet& PlayerNames() { return Names(); }

// Names of the story's characters.
const std::vector<std::string>& ReservedGivenNames() {
    static const std::vector<std::string> names = {"もも", "葵", "美咲", "陽菜"};
    return names;
}

const std::vector<std::string>& ReservedFamilyNames() {
    static const std::vector<std::string> names = {"桜井", "藤堂", "神崎"};
    return names;
}

// Characters are checked over the whole name first and reserved words after that, so a half-width
// character or refused symbol is what gets reported when both apply. A null list skips the
// reserved words. An empty name is Ok here; OnOk turns empty names away itself.
NameCheck ClassifyPlayerName(const std::string& name, const std::vector<std::string>* reserved) {
    for (size_t i = 0; i < name.size();) {
        const size_t n = CharSize(name, i);
        if (n == 1) return NameCheck::HalfWidth;
        // Two bytes of the name are compared with the whole literal, so an entry can match only if
        // it is exactly one two-byte character.
        for (const char* symbol : kRefusedSymbols)
            if (name.compare(i, 2, symbol) == 0) return NameCheck::Symbol;
        i += n;
    }
    if (!reserved) return NameCheck::Ok;
    // A reserved name counts only where it starts on a character of the name, so the
    // second byte of one character and the first of the next never make a match.
    for (const std::string& word : *reserved) {
        // An empty word would match at the first position of any name that is not empty.
        if (word.empty()) continue;
        // A word may start at any character, not just the first: a two-byte word is found in a
        // four-byte name at i = 0 or i = 2. Near the end compare takes the shorter rest, which
        // does not match.
        for (size_t i = 0; i < name.size(); i += CharSize(name, i))
            if (name.compare(i, word.size(), word) == 0) return NameCheck::Reserved;
    }
    return NameCheck::Ok;
}

const char* NameCheckText(NameCheck check) {
    switch (check) {
        case NameCheck::HalfWidth: return "名前は全角文字で入力してください";
        case NameCheck::Symbol: return "次の記号は名前に使用できません\n  ＜＞≪≫＠＝";
        case NameCheck::Reserved: return "この名前は使用できません";
        case NameCheck::Ok: break;
    }
    return "";
}

const char* NameCheckCaption(NameCheck check) {
    switch (check) {
        case NameCheck::HalfWidth: return "半角文字が含まれています";
        case NameCheck::Symbol: return "使用できない記号です";
        case NameCheck::Reserved: return "使用できない名前です";
        case NameCheck::Ok: break;
    }
    return "";
}

// Keeps whole characters from the front while they fit in kPlayerNameBytes. With one byte left and
// a two-byte character next it stops, so no character is split and the result may be a byte short
// of the limit.
std::string CutPlayerName(const std::string& name) {
    size_t end = 0;
    while (end < name.size()) {
        const size_t n = CharSize(name, end);
        if (end + n > kPlayerNameBytes) break;
        end += n;
    }
    return name.substr(0, end);
}

// Drops the boxes and messages of an earlier opening. The owner is kept because refusal boxes are
// created with it later. On false there is no dialog, and Step answers false too.
bool NameEntryDialog::Open(platform::HWND owner) {
    m_owner = owner;
    m_box.reset();
    m_waiting.clear();
    m_messages.clear();
    platform::DialogDesc desc;
    desc.title = "主人公の名前を入力してください。";
    desc.modal = false;
    // The story waits for the names: the game behind the dialog takes no input meanwhile.
    desc.holdsWindow = true;
    platform::DialogPage page;
    auto add = [&](platform::ControlKind kind, int32_t id, const char* text, int32_t width, bool sameLine) {
        platform::ControlDesc c;
        c.kind = kind;
        c.id = id;
        c.text = text;
        c.width = width;
        c.sameLine = sameLine;
        page.controls.push_back(c);
    };
    add(platform::ControlKind::Label, 0, "姓", 0, false);
    add(platform::ControlKind::Edit, kNameFamilyEditId, Names().family.c_str(), 100, true);
    add(platform::ControlKind::Label, 0, "名", 0, true);
    add(platform::ControlKind::Edit, kNameGivenEditId, Names().given.c_str(), 100, true);
    add(platform::ControlKind::Button, kNameDefaultButtonId, "デフォルト", 0, true);
    // The page is copied here, so controls have to be added before this line.
    desc.pages.push_back(page);
    AddOkCancelButtons(desc);
    m_dialog = platform::CreateDialog(owner, desc);
    if (!m_dialog) return false;
    m_dialog->SetFocus(kNameFamilyEditId);
    // The stored names may be empty, and OK then has to start out disabled.
    UpdateOk();
    return true;
}

void NameEntryDialog::UpdateOk() {
    if (!m_dialog) return;
    const bool both = !m_dialog->GetText(kNameFamilyEditId).empty() && !m_dialog->GetText(kNameGivenEditId).empty();
    // Step comes here on each pass, so the button is touched only when its state has to change.
    if (m_dialog->IsEnabled(platform::kDialogOk) != both) m_dialog->Enable(platform::kDialogOk, both);
}

// A length refusal does not end the checks: the field gets the shortened text, but the full text
// is still validated, and if that fails both fields return to the stored names. A name whose only
// trouble is its length thus takes two rounds: the first OK shortens it, the next can store it.
void NameEntryDialog::OnOk() {
    if (!m_dialog) return;
    const std::string given = m_dialog->GetText(kNameGivenEditId);
    const std::string family = m_dialog->GetText(kNameFamilyEditId);
    if (given.empty() || family.empty()) return;
    bool tooLong = false;
    char text[96];
    if (family.size() > kPlayerNameBytes) {
        std::snprintf(text, sizeof text, "姓は%d文字以内で入力してください", kPlayerNameWideChars);
        ShowMessage("制限文字数を超えています", text);
        m_dialog->SetText(kNameFamilyEditId, CutPlayerName(family).c_str());
        tooLong = true;
    }
    if (given.size() > kPlayerNameBytes) {
        std::snprintf(text, sizeof text, "名は%d文字以内で入力してください", kPlayerNameWideChars);
        ShowMessage("制限文字数を超えています", text);
        m_dialog->SetText(kNameGivenEditId, CutPlayerName(given).c_str());
        tooLong = true;
    }
    if (!ValidatePlayerNames(given, family)) {
        m_dialog->SetText(kNameGivenEditId, Names().given.c_str());
        m_dialog->SetText(kNameFamilyEditId, Names().family.c_str());
        UpdateOk();
        return;
    }
    // Names that are too long are never stored: the shortened fields wait for another OK.
    if (tooLong) return;
    SetPlayerNames(family, given);
    // OnCancel closes the dialog and leaves the stored names alone, so it serves after a
    // successful OK as well.
    OnCancel();
}

void NameEntryDialog::OnCancel() {
    // The boxes the dialog owns close with it.
    m_dialog.reset();
    m_box.reset();
    m_waiting.clear();
}

// Empties the fields without touching the stored names; UpdateOk then disables OK until both are
// filled again.
void NameEntryDialog::OnDefault() {
    if (!m_dialog) return;
    m_dialog->SetText(kNameFamilyEditId, "");
    m_dialog->SetText(kNameGivenEditId, "");
    m_dialog->SetFocus(kNameFamilyEditId);
    UpdateOk();
}

bool NameEntryDialog::ValidatePlayerNames(const std::string& given, const std::string& family) {
    // Stops at the first refusal, so a refused given name leaves the family name unchecked and
    // queues one message, not two.
    return CheckPlayerName(given, &ReservedGivenNames()) && CheckPlayerName(family, &ReservedFamilyNames());
}

bool NameEntryDialog::CheckPlayerName(const std::string& name, const std::vector<std::string>* reserved) {
    const NameCheck check = ClassifyPlayerName(name, reserved);
    if (check == NameCheck::Ok) return true;
    ShowMessage(NameCheckCaption(check), NameCheckText(check));
    return false;
}

// m_messages keeps each text until the next Open, even after its box has gone, while m_waiting
// holds just what is still to be shown. With both names too long, the family message appears at
// once and the given one waits for a click.
void NameEntryDialog::ShowMessage(const char* caption, const std::string& text) {
    m_messages.push_back(text);
    m_waiting.push_back({caption, text});
    if (!m_box) ShowNextBox();
}

// Leaves m_box null when nothing is waiting, which is how ShowMessage knows that it may show a new
// text at once.
void NameEntryDialog::ShowNextBox() {
    m_box.reset();
    if (m_waiting.empty()) return;
    Box next = std::move(m_waiting.front());
    m_waiting.erase(m_waiting.begin());
    m_box = CreateRefusalBox(m_owner, next.caption.c_str(), next.text.c_str());
}

bool NameEntryDialog::Step() {
    platform::DialogEvent event;
    // m_box is tested again each time, since a click replaces it with the next box or with none.
    while (m_box && m_box->PollEvent(&event))
        if (event.code == platform::DialogEvent::Code::Clicked) ShowNextBox();
    // OnOk and OnCancel can drop the dialog in mid-loop, so it too is tested before each poll.
    while (m_dialog && m_dialog->PollEvent(&event)) {
        if (event.code != platform::DialogEvent::Code::Clicked) continue;
        if (event.id == platform::kDialogOk) OnOk();
        if (event.id == platform::kDialogCancel) OnCancel();
        if (event.id == kNameDefaultButtonId) OnDefault();
    }
    UpdateOk();
    return m_dialog != nullptr;
}

int32_t OpenNameEntryDialog(platform::HWND owner) {
    OpenDialog& current = Current();
    // Closes a dialog left open by an earlier call, along with its boxes.
    current.dialog.OnCancel();
    if (!current.dialog.Open(owner)) return 0;
    // A small number that names this dialog; never 0.
    current.id = current.id % 0x7FFF + 1;
    // After 32766 comes 32767; 32767 % 0x7FFF is 0, so the one after that is 1 again.
    return current.id;
}

int32_t OpenNameEntryDialog() {
    IQWindow* window = QLibIfSingleton<IQWindow>::Get(IID_IQWindow);
    return window ? OpenNameEntryDialog(window->GetHWND()) : 0;
}

// The pointer leads to static storage and stays valid after the dialog closes; only a fresh call
// tells whether one is open.
NameEntryDialog* ActiveNameEntryDialog() { return Current().dialog.IsOpen() ? &Current().dialog : nullptr; }

void RunNameEntryDialog() {
    NameEntryDialog& dialog = Current().dialog;
    if (!dialog.IsOpen()) return;
    // Without an application to step nobody could answer: the dialog goes.
    if (!StepFramesWhile([&] { return dialog.Step(); })) dialog.OnCancel();
}

}  // namespace game
