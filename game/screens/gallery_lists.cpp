/*
 * Loads the gallery's CG and scene entries, lays out their thumbnails and turns clicks, wheel and
 * keys into scrolling and events. A derived constructor runs LoadEntries, which fills m_entries
 * and m_completion from the table and global trees. SetupLayout comes afterwards and calls the
 * virtual CreateItems, which makes one item for each entry already loaded. Items report through
 * ItemCallback into the list's own event queue, and Update works on the front of that queue
 * together with the input devices.
 */
#include "game/screens/gallery_lists.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/callback.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/string_util.h"
#include "game/parts_picture.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "shell/mouse.h"
#include "sprite/root_job.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

namespace {

constexpr const char* kButtonUpPicture = "pic/parts/memory/btn_up.png";
constexpr const char* kButtonDownPicture = "pic/parts/memory/btn_down.png";
constexpr const char* kScrollBasePicture = "pic/parts/memory/scr_base.png";
constexpr const char* kScrollPickPicture = "pic/parts/memory/scr_pick.png";
constexpr int32_t kWheelNotch = 120;

// The leading decimal digits of a child's name (0 without any), capped at INT32_MAX.
int32_t LeadingNumber(const char* name) {
    // The cap is tested after each digit, so n is at most INT32_MAX before the next multiplication
    // and the 64-bit value cannot overflow, however long the name is. "12a" gives 12 and "a12"
    // gives 0.
    int64_t n = 0;
    for (const char* p = name; p && *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT32_MAX) return INT32_MAX;
    }
    return int32_t(n);
}

// A non-zero integer at path of the global save data (read only: a missing item is
// not seen and is not added).
bool GlobalFlag(IQCDBNode* global, const std::string& path) { return ReadCDBLong(global, path.c_str()) != 0; }

AvgUICallbackStatus NamedStatus(const char* name) {
    AvgUICallbackStatus status;
    status.name = name;
    return status;
}

}  // namespace

namespace gallery {

// The product is taken in 64 bits because seen * 100 outgrows 32 bits from about 43 million up. 1
// of 300 truncates to 0 and is raised to 1; 299 of 300 gives 99, so 100 appears only once seen
// reaches total.
int32_t CompletionPercent(uint32_t seen, uint32_t total) {
    if (total == 0) return 0;
    uint32_t p = uint32_t(uint64_t(seen) * 100u / total);
    if (p == 0 && seen > 0) p = 1;
    return int32_t(std::min(p, 100u));
}

std::vector<int32_t> ListedNumbers(IQCDBNode* table, const char* node, int32_t letter) {
    std::vector<int32_t> numbers;
    // A null table, a null name and a missing node all end in an empty list, which the callers
    // turn into 0 percent.
    IQCDBNode* rows = table && node ? table->FindNode(node) : nullptr;
    if (!rows) return numbers;
    // BeginChild and EndChild belong together: the loop must not return early, or the enumeration
    // stays open.
    QLibCDBEnum* e = rows->BeginChild();
    while (IQCDBNode* row = rows->NextChild(e)) {
        const int32_t n = LeadingNumber(row->GetName());
        // Only positive numbers name entries: 0 marks an empty place of a CG set.
        if (n <= 0) continue;
        IQCDBDataString* type = GetCDBString(row, "type");
        const char* t = type ? type->Get() : "";
        // The first byte is compared as a signed char, so a byte from 0x80 up counts as negative
        // and matches only a letter passed in the same signed form.
        if (t[0] == '\0' || int32_t(static_cast<signed char>(t[0])) == letter) numbers.push_back(n);
    }
    rows->EndChild(e);
    // Sorting comes before std::unique, which removes only neighbouring duplicates. The CG list
    // also needs the ascending order to find where one set ends.
    std::sort(numbers.begin(), numbers.end());
    // Two names of one number ("7" and "07") list it once.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

}  // namespace gallery

MemThumbListMenu::MemThumbListMenu(int32_t typeLetter) : m_typeLetter(typeLetter) {
    m_items.Attach(new AvgDefaultListItemContainer<MemThumbItem>);
}

MemThumbListMenu::~MemThumbListMenu() {
    m_items = nullptr;
    m_scrollBase = nullptr;
}

// The lambda holds a plain pointer to this list, so an item must not report after the list is
// gone. Update later finds these records in the queue by name.
AvgUICallback MemThumbListMenu::ItemCallback() {
    return [this](const AvgUICallbackStatus& status) { PushEvent(status); };
}

void MemThumbListMenu::AttachItems() { SetItemSource(MakeCallback(this, &MemThumbListMenu::GetItemContainer).Get()); }

void MemThumbListMenu::SetupLayout() {
    // The scroll base doubles as the marker of a finished layout; a second pass would append all
    // items again and add another pair of buttons.
    if (m_scrollBase) return;  // laid out once
    ref_ptr<IQBg> layout = LoadPartsPicture(gallery::kLayoutPicture);
    IQBg* picture = layout.Get();
    const RECT margin = LayerRectOrEmpty(picture, "%margin");
    SetStepsPerPage(kStepsPerPage);
    SetStepScrollTime(kScrollTime);
    SetJumpScrollTime(kScrollTime);
    SetGaps(RectHeight(margin), RectWidth(margin));
    SetBottomUp(false);
    SetColumns(0);
    SetListClipRect(LayerRectOrEmpty(picture, "%scrollarea"));
    SetListRect(LayerRectOrEmpty(picture, "%list"));
    SetKeyboardNavigation(true);

    // The virtual call reaches the derived list, whose entries must be loaded by now. It also
    // hands the container to the list, so Arrange has items to place.
    CreateItems();
    Arrange();

    const RECT up = LayerRectOrEmpty(picture, "%btn_up");
    const RECT down = LayerRectOrEmpty(picture, "%btn_down");
    AddScrollButton(up.left, up.top, LoadPartsPicture(kButtonUpPicture).Get(), NamedStatus("btn_up"));
    AddScrollButton(down.left, down.top, LoadPartsPicture(kButtonDownPicture).Get(), NamedStatus("btn_down"));

    const RECT base = LayerRectOrEmpty(picture, "%scr_base");
    m_scrollBase = NewPictureSprite();
    m_scrollBase->SetBg(LoadPartsPicture(kScrollBasePicture).Get());
    m_scrollBase->SetPosition(base.left, base.top, 0);
    AddChild(m_scrollBase.Get(), 0);

    SetScrollPick(LoadPartsPicture(kScrollPickPicture).Get(), LayerRectOrEmpty(picture, "%scr_area"),
                  NamedStatus("scr_pick"));
}

void MemThumbListMenu::Update() {
    AvgListControl::Update();
    // The queue holds only named records here (the scroll controls and the items).
    const bool pending = !PeekEventName().empty();

    // Taken once, before anything is popped. The button tests further down peek again, so after a
    // "scr_pick" or "select" has gone they look at the record behind it.
    if (pending) {
        const std::string name = PeekEventName();
        AvgUICallbackStatus status;
        if (name == "scr_pick") {
            PopEvent(&status);
            // The first value is the scroll target; a record without values is dropped with no
            // scrolling.
            if (!status.values.empty()) ScrollTo(status.values[0]);
        } else if (name == "select") {
            PopEvent(nullptr);
        }
    }

    IQMouse* rawMouse = nullptr;
    if (QLibRootJob* root = QLibGetRootJob()) root->GetInputDevices(&rawMouse, nullptr);
    ref_ptr<IQMouse> mouse;
    if (rawMouse) {
        mouse.Reset(rawMouse);  // the device came with a reference of its own
        rawMouse->Release();
    }
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    const int32_t wheel = mouse ? mouse->GetWheel() : 0;

    enum class Direction { None, Up, Down } direction = Direction::None;
    int32_t steps = 0, hold = 0;
    // Within each direction the wheel comes before the page key and the page key before the
    // button. A wheel value of -240 gives 2 steps down. The upward tests run second and overwrite
    // the result when both directions apply.
    if (wheel < 0) {
        direction = Direction::Down;
        steps = std::abs(wheel / kWheelNotch);
    } else if (ButtonStepped(input, kPageDown)) {
        direction = Direction::Down;
        steps = kStepsPerPage;
        hold = input->GetHoldTime(kPageDown);
    } else if (pending && PeekEventName() == "btn_down") {
        PopEvent(nullptr);
        direction = Direction::Down;
        steps = 1;
    }
    if (wheel > 0) {
        direction = Direction::Up;
        steps = std::abs(wheel / kWheelNotch);
        // Clears a hold time the page-down test may have left, so wheel steps are not multiplied
        // below.
        hold = 0;
    } else if (ButtonStepped(input, kPageUp)) {
        direction = Direction::Up;
        steps = kStepsPerPage;
        hold = input->GetHoldTime(kPageUp);
    } else if (pending && PeekEventName() == "btn_up") {
        PopEvent(nullptr);
        direction = Direction::Up;
        steps = 1;
        hold = 0;
    }
    // Only the page keys set hold, so a long press turns 10 steps into 50 while wheel and button
    // steps stay as they are.
    if (hold > kFastHold) steps *= 5;
    if (direction == Direction::Down) ScrollDown(steps);
    if (direction == Direction::Up) ScrollUp(steps);
    FollowArrowKeys(input);

    if (PeekEventName() == "on") {
        AvgUICallbackStatus status;
        PopEvent(&status);
        m_items->ForEach([](int32_t, MemThumbItem* item) {
            if (item) item->SetOn(false);
        });
        // The same record is queued again under a new name, so its values, strings and index reach
        // the screen unchanged and the next frame does not treat it as a click. The screen has to
        // take it, because records behind it wait until it leaves the front.
        status.name = "push";
        PushEvent(status);
    }
}

void MemThumbListMenu::FollowArrowKeys(IQInput* input) {
    if (!input) return;
    int32_t direction = 0;
    if (ButtonStepped(input, QLIB_INPUT_DOWN))
        direction = 1;
    else if (ButtonStepped(input, QLIB_INPUT_UP))
        direction = -1;
    if (direction == 0) return;
    const int32_t count = GetItemCount();
    int32_t focused = -1;
    for (int32_t i = 0; i < count && focused < 0; ++i)
        if (AvgListParts* item = GetItem(i); item && item->IsFocused()) focused = i;
    if (focused < 0) return;
    // The next thumbnail that can take the focus in the same column; a hidden one (outside
    // the clip rectangle) cannot be reached by the focus search, so the list scrolls to it
    // and focuses it once the scroll has ended.
    const int32_t stride = direction * std::max(GetColumns(), 1);
    for (int32_t i = focused + stride; i >= 0 && i < count; i += stride) {
        AvgListParts* item = GetItem(i);
        // Locked thumbnails, such as those showing the dummy picture, are passed over. The search
        // ends at the first unlocked one, and a visible one is left to the list's own keyboard
        // navigation.
        if (!item || item->IsLocked()) continue;
        if (!item->IsVisible()) EnsureVisible(i, true);
        return;
    }
}

// The base constructor has already created the empty entry vector. Loading here makes the
// completion available before any layout exists.
MemThumbCgListMenu::MemThumbCgListMenu(int32_t typeLetter) : MemThumbEntryList(typeLetter) { LoadEntries(); }

MemThumbCgListMenu::~MemThumbCgListMenu() = default;

// Packs the sorted numbers into sets from slot 0 without gaps, which CgData::Count relies on. The
// number and order of sets depend on the table alone, so a reload after new CGs were seen changes
// only seen bits and existing item indices still fit.
void MemThumbCgListMenu::LoadEntries() {
    const std::vector<int32_t> numbers = gallery::ListedNumbers(gallery::TableTree(), "cg", m_typeLetter);
    IQCDBNode* global = gallery::GlobalTree();
    IQCDBNode* globalRoot = global ? global->GetRoot() : nullptr;
    // Rewritten in place: the items read their entries by index.
    m_entries->clear();
    uint32_t seenCount = 0;
    CgData record;
    int32_t k = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const int32_t n = numbers[i];
        if (GlobalFlag(globalRoot, QLibFormatString("cg/%d", n))) {
            ++seenCount;
            // Set before k advances, so the bit and the number stored below share a slot.
            record.SetSeen(k, true);
        }
        record.numbers[k++] = n;
        const bool last = i + 1 == numbers.size();
        // A set closes at the last number, when the next number falls in another group of 20, or
        // when its slots are full. For 17, 19, 20 the quotients are 0, 0, 1, giving the sets {17,
        // 19} and {20}.
        if (last || uint32_t(numbers[i + 1]) / 20u != uint32_t(n) / 20u || k == CgData::kSlots) {
            m_entries->push_back(record);
            record = CgData{};
            k = 0;
        }
    }
    // Counts single CGs, not sets.
    m_completion = gallery::CompletionPercent(seenCount, uint32_t(numbers.size()));
}

MemThumbEvListMenu::MemThumbEvListMenu(int32_t typeLetter) : MemThumbEntryList(typeLetter) { LoadEntries(); }

MemThumbEvListMenu::~MemThumbEvListMenu() = default;

void MemThumbEvListMenu::LoadEntries() {
    IQCDBNode* table = gallery::TableTree();
    const std::vector<int32_t> numbers = gallery::ListedNumbers(table, "event", m_typeLetter);
    IQCDBNode* global = gallery::GlobalTree();
    m_entries->clear();
    uint32_t seenCount = 0;
    // Each number gets an entry, seen or not, so unseen scenes still take a place in the list and
    // count in the total.
    for (int32_t n : numbers) {
        IQCDBNode* row = table ? table->FindNode(QLibFormatString("event/%d", n).c_str()) : nullptr;
        IQCDBDataString* label = row ? GetCDBString(row, "label") : nullptr;
        const std::string text = label ? label->Get() : "";
        // The read mark of the scene's label; a label that is not one key has none.
        const bool seen = !text.empty() && keyName::IsValid(text) && GlobalFlag(global, "labels/" + text);
        if (seen) ++seenCount;
        m_entries->push_back(EvData{n, seen});
    }
    m_completion = gallery::CompletionPercent(seenCount, uint32_t(numbers.size()));
}
