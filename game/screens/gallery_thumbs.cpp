/*
 * Supplies the gallery's thumbnail items and the CG set record behind them. An item reads its
 * entry by index from the vector it shares with the list, and RequestRealize builds its frame and
 * picture from that entry. Picture names run from a "cg" row through FindCgThumbnail and
 * TablePicturePath to LoadPartsPicture. On a completed click OnRelease packs the entry into an
 * "on" record and passes it to the callback given at construction.
 */
#include "game/screens/gallery_thumbs.h"

#include <utility>

#include "core/string_util.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace gallery {

// Asks the player anew on each call and gives null without one, so callers test the result before
// use.
IQCDBNode* TableTree() {
    IQScPlayer* player = GetScenarioPlayer();
    return player ? player->GetTableCDB() : nullptr;
}

IQCDBNode* GlobalTree() {
    IQScPlayer* player = GetScenarioPlayer();
    return player ? player->GetGlobalCDB() : nullptr;
}

std::string TablePicturePath(std::string_view name) { return ConfinedDataPath("pic", std::string(name)); }

// True means that the row exists, not that it names a picture: a row without "thumbnail" text
// gives true and an empty string.
bool FindCgThumbnail(IQCDBNode* table, int32_t number, std::string* thumbnail) {
    IQCDBNode* row = table ? table->FindNode(QLibFormatString("cg/%d", number).c_str()) : nullptr;
    if (!row) return false;
    IQCDBDataString* text = GetCDBString(row, "thumbnail");
    if (thumbnail) *thumbnail = text ? text->Get() : "";
    return true;
}

}  // namespace gallery

namespace {

// Shows the thumbnail picture of CG row `number` on sprite; false without the row.
bool ShowCgThumbnail(QLibSpriteBg* sprite, int32_t number, std::string* name) {
    std::string thumbnail;
    if (!gallery::FindCgThumbnail(gallery::TableTree(), number, &thumbnail)) return false;
    *name = gallery::TablePicturePath(thumbnail);
    // The row exists but has no usable picture name, so the sprite is left as it was and the
    // result is still true.
    if (name->empty()) return true;
    ref_ptr<IQBg> picture = LoadPartsPicture(name->c_str());
    sprite->SetBg(picture.Get());
    return true;
}

}  // namespace

void AppendStatusText(AvgUICallbackStatus* status, const char* text) {
    // A null text is added as an empty string, so later strings keep their positions.
    if (status) status->strings.emplace_back(text ? text : "");
}

void CgData::SetSeen(int32_t slot, bool on) {
    // The range check also keeps the shift below valid. Slot 3 stands for bit 0x8.
    if (slot < 0 || slot >= kSlots) return;
    if (on)
        seen |= 1u << slot;
    else
        seen &= ~(1u << slot);
}

// The first 0 ends the set, so {21, 22, 0, ...} counts 2; a number behind a gap would not be
// counted.
int32_t CgData::Count() const {
    int32_t n = 0;
    while (n < kSlots && numbers[n] != 0) ++n;
    return n;
}

void CgData::ToValues(std::vector<int32_t>* values) const {
    if (!values) return;
    // All slots are written, empty ones as 0, so the seen bits sit at index kSlots however many
    // CGs the set has. FromValues reads the same layout.
    values->assign(numbers, numbers + kSlots);
    values->push_back(int32_t(seen & kSeenMask));
}

bool CgData::FromValues(const std::vector<int32_t>& values) {
    // A list that is too short is refused before anything is written, so the record keeps its old
    // contents.
    if (values.size() < kValueCount) return false;
    for (int32_t i = 0; i < kSlots; ++i) numbers[i] = values[size_t(i)];
    seen = uint32_t(values[kSlots]) & kSeenMask;
    return true;
}

MemThumbItem::MemThumbItem(AvgUICallback callback) : AvgListParts(std::move(callback)) {}

MemThumbItem::~MemThumbItem() = default;

ref_ptr<QLibSpriteBg> MemThumbItem::PrepareFrame(const char* frameName) {
    ref_ptr<IQBg> frame = LoadPartsPicture(frameName);
    // Without the layer the small picture sits at the frame's corner with no size of
    // its own until it gets a picture.
    const RECT place = LayerRectOrEmpty(frame.Get(), "%thumb");
    ref_ptr<QLibSpriteBg> thumbnail = NewPictureSprite();
    thumbnail->SetPosition(place.left, place.top, 0);
    thumbnail->SetSize(RectWidth(place), RectHeight(place));
    AddChild(thumbnail.Get(), 0);
    SetParts(frame.Get(), "");
    // The sprite is already a child of this item; the returned reference lets the caller change
    // its picture later.
    return thumbnail;
}

void MemThumbItem::ShowDummy(QLibSpriteBg* thumbnail, std::string* name) {
    *name = gallery::kDummyThumb;
    ref_ptr<IQBg> picture = LoadPartsPicture(gallery::kDummyThumb);
    thumbnail->SetBg(picture.Get());
    // The lock makes the list's arrow key search pass over this item.
    SetLock(true);
}

MemCgThumbItem::MemCgThumbItem(std::shared_ptr<const CgEntries> entries, int32_t entry, AvgUICallback callback)
    : MemThumbEntryItem(std::move(entries), entry, std::move(callback)) {}

MemCgThumbItem::~MemCgThumbItem() = default;

void MemCgThumbItem::RequestRealize() {
    // A repeated request stops here, before a second frame and thumbnail would be added.
    if (IsRealizeRequested()) return;
    const CgData entry = GetEntry();
    bool allSeen = false;
    int32_t firstSeen = 0;
    if (!entry.AnySeen()) {
        SetLock(true);
    } else {
        allSeen = true;
        // One unseen CG is enough to clear allSeen, and the first seen one supplies the picture.
        // For 20, 21, 22 with only 21 seen, the set gets the plain frame and the thumbnail of 21.
        // As set numbers are never 0, firstSeen == 0 means that none was seen.
        for (int32_t i = 0; i < CgData::kSlots && entry.numbers[i] != 0; ++i) {
            if (!entry.IsSeen(i))
                allSeen = false;
            else if (firstSeen == 0)
                firstSeen = entry.numbers[i];
        }
    }
    BuildFrame(allSeen ? gallery::kThumbFrameFull : gallery::kThumbFrame);
    if (firstSeen == 0)
        ShowDummy(m_thumbnail.Get(), &m_thumbnailName);
    else
        ShowCgThumbnail(m_thumbnail.Get(), firstSeen, &m_thumbnailName);
    MemThumbItem::RequestRealize();
}

void MemCgThumbItem::OnRelease(bool cancelled, bool) {
    // Only a click opens the set: a press that ended elsewhere or was cancelled does not.
    if (cancelled) return;
    AvgUICallbackStatus status;
    status.name = "on";
    // The entry is read again at the click, so the record carries seen bits that a reload changed
    // after the thumbnail was built.
    GetEntry().ToValues(&status.values);
    Notify(status);
}

MemEvThumbItem::MemEvThumbItem(std::shared_ptr<const EvEntries> entries, int32_t entry, AvgUICallback callback)
    : MemThumbEntryItem(std::move(entries), entry, std::move(callback)) {}

MemEvThumbItem::~MemEvThumbItem() = default;

void MemEvThumbItem::RequestRealize() {
    if (IsRealizeRequested()) return;
    const EvData entry = GetEntry();
    BuildFrame(gallery::kThumbFrame);
    if (!entry.seen) {
        ShowDummy(m_thumbnail.Get(), &m_thumbnailName);
    } else if (IQCDBNode* table = gallery::TableTree()) {
        if (IQCDBNode* row = table->FindNode(QLibFormatString("event/%d", entry.number).c_str())) {
            IQCDBDataLong* cg = GetCDBLong(row, "cg");
            // A scene has no thumbnail of its own and borrows that of a CG: "cg" 42 in its row
            // shows the picture of "cg/42". Without that CG row the frame stays without a picture.
            ShowCgThumbnail(m_thumbnail.Get(), cg ? cg->Get() : 0, &m_thumbnailName);
        }
    }
    MemThumbItem::RequestRealize();
}

void MemEvThumbItem::OnRelease(bool cancelled, bool) {
    if (cancelled) return;
    const EvData entry = GetEntry();
    AvgUICallbackStatus status;
    status.name = "on";
    // The receiver gets "look" or "no" as the first string and the scene number as the first
    // value, so it can tell a seen scene without searching the entries.
    AppendStatusText(&status, entry.seen ? "look" : "no");
    status.values.push_back(entry.number);
    status.index = GetListIndex();
    Notify(status);
}
