#include "game/name_entry_dialog.h"

#include <utility>

namespace game {

namespace {

PlayerNameSet& Names() {
    static PlayerNameSet names;
    return names;
}

}  // namespace

void SetPlayerNames(std::string family, std::string given) {
    Names().family = std::move(family);
    Names().given = std::move(given);
}

const PlayerNameSet& PlayerNames() { return Names(); }

const std::vector<std::string>& ReservedGivenNames() {
    static const std::vector<std::string> names;
    return names;
}
const std::vector<std::string>& ReservedFamilyNames() {
    static const std::vector<std::string> names;
    return names;
}

NameCheck ClassifyPlayerName(const std::string&, const std::vector<std::string>*) { return NameCheck::Ok; }
const char* NameCheckText(NameCheck) { return ""; }
const char* NameCheckCaption(NameCheck) { return ""; }
std::string CutPlayerName(const std::string& name) { return name; }

bool NameEntryDialog::Open(platform::HWND owner) {
    m_owner = owner;
    return false;
}
bool NameEntryDialog::Step() { return false; }
void NameEntryDialog::UpdateOk() {}
void NameEntryDialog::OnOk() {}
void NameEntryDialog::OnCancel() { m_dialog.reset(); }
void NameEntryDialog::OnDefault() {}
bool NameEntryDialog::ValidatePlayerNames(const std::string&, const std::string&) { return true; }
bool NameEntryDialog::CheckPlayerName(const std::string&, const std::vector<std::string>*) { return true; }
void NameEntryDialog::ShowMessage(const char*, const std::string& text) { m_lastMessage = text; }

int32_t OpenNameEntryDialog() { return 0; }
int32_t OpenNameEntryDialog(platform::HWND) { return 0; }
void RunNameEntryDialog() {}

}  // namespace game
