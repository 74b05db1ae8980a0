#include "game/screens/gallery_lists.h"

namespace gallery {

int32_t CompletionPercent(uint32_t, uint32_t) { return 0; }

std::vector<int32_t> ListedNumbers(IQCDBNode*, const char*, int32_t) { return {}; }

}  // namespace gallery

MemThumbListMenu::MemThumbListMenu(int32_t typeLetter)
    : m_typeLetter(typeLetter) {
    m_items.Attach(new AvgDefaultListItemContainer<MemThumbItem>);
}
MemThumbListMenu::~MemThumbListMenu() = default;
void MemThumbListMenu::Update() { AvgListControl::Update(); }
void MemThumbListMenu::SetupLayout() {}
AvgUICallback MemThumbListMenu::ItemCallback() {
    return [this](const AvgUICallbackStatus& s) { PushEvent(s); };
}
void MemThumbListMenu::AttachItems() {}

MemThumbCgListMenu::MemThumbCgListMenu(int32_t typeLetter)
    : MemThumbListMenu(typeLetter), m_entries(std::make_shared<CgEntries>()) {}
MemThumbCgListMenu::~MemThumbCgListMenu() = default;
void MemThumbCgListMenu::LoadEntries() {}
void MemThumbCgListMenu::CreateItems() {}

MemThumbEvListMenu::MemThumbEvListMenu(int32_t typeLetter)
    : MemThumbListMenu(typeLetter), m_entries(std::make_shared<EvEntries>()) {}
MemThumbEvListMenu::~MemThumbEvListMenu() = default;
void MemThumbEvListMenu::LoadEntries() {}
void MemThumbEvListMenu::CreateItems() {}
