// The gallery's thumbnails: the entries they stand for and the list items that show them.
//
// CgData is one CG thumbnail: a variant set of up to 20 CG numbers (20g .. 20g+19 form set
// g; 0 marks an empty place) with one seen bit per place. It travels in events as 21
// integers: the 20 numbers, then the seen bits (bit i for place i). EvData is one scene:
// its event number and whether its label has been read.
//
// MemThumbItem is the base of the gallery's list items: a list item that hands its
// callback on and adds nothing else. MemCgThumbItem and MemEvThumbItem prepare their
// pictures on the main thread when the list asks (RequestRealize, once): a frame button
// from "thumb.png" ("thumb_full.png" for a CG set seen in full) with a small picture at
// the frame's "%thumb" corner: the thumbnail of the first seen CG of the set, or of the
// event's CG, or "dmy_thumb.png" with the item locked when nothing has been seen. A click
// (a press released over the item) reports "on" to the list: the CG item with its set's
// 21 values, the event item with "look" (seen) or "no" and the event number. A press that
// ends without a click reports nothing.
//
// Items read their entry through the list's shared entry array and an index; an index
// outside the array reads as an empty entry. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ref_ptr.h"
#include "game/list_parts.h"
#include "game/repeat_button.h"
#include "sprite/sprite_bg.h"

class IQCDBNode;

namespace gallery {

constexpr const char* kLayoutPicture = "pic/parts/memory/memory.png";
constexpr const char* kThumbFrame = "pic/parts/memory/thumb.png";
constexpr const char* kThumbFrameFull = "pic/parts/memory/thumb_full.png";
constexpr const char* kDummyThumb = "pic/parts/memory/dmy_thumb.png";

// The running scenario player's table and global trees; null without a player.
IQCDBNode* TableTree();
IQCDBNode* GlobalTree();

// "pic/" followed by a picture name from the game's tables; empty for a name that would
// leave the picture folder (ConfinedDataPath).
std::string TablePicturePath(std::string_view name);

// The thumbnail text of table row "cg/<number>", or false without such a row (nothing is
// added to the table).
bool FindCgThumbnail(IQCDBNode* table, int32_t number, std::string* thumbnail);

}  // namespace gallery

// Appends a copy of text (null: the empty text) as the record's last text.
void AppendStatusText(AvgUICallbackStatus* status, const char* text);

struct CgData {
    static constexpr int32_t kSlots = 20;
    static constexpr size_t kValueCount = 21;
    static constexpr uint32_t kSeenMask = (1u << kSlots) - 1;

    int32_t numbers[kSlots] = {};
    uint32_t seen = 0;  // bit i: numbers[i] has been seen

    bool IsSeen(int32_t slot) const { return slot >= 0 && slot < kSlots && (seen >> slot) & 1u; }
    void SetSeen(int32_t slot, bool on);
    bool AnySeen() const { return (seen & kSeenMask) != 0; }
    // The numbers in use (up to the first empty place).
    int32_t Count() const;
    // Replaces the contents of values with the 21 values.
    void ToValues(std::vector<int32_t>* values) const;
    // False (the record unchanged) with fewer than 21 values; further values are ignored.
    bool FromValues(const std::vector<int32_t>& values);
};

struct EvData {
    int32_t number = 0;
    bool seen = false;
};

using CgEntries = std::vector<CgData>;
using EvEntries = std::vector<EvData>;

class MemThumbItem : public AvgListParts {
public:
    explicit MemThumbItem(AvgUICallback callback);
    ~MemThumbItem() override;

protected:
    // Makes the item a button of the frame picture with a small-picture sprite at the
    // frame's "%thumb" corner (a child drawn under the frame), and answers that sprite.
    ref_ptr<QLibSpriteBg> PrepareFrame(const char* frameName);
    // The dummy picture on thumbnail, and the item locked (nothing of it seen).
    void ShowDummy(QLibSpriteBg* thumbnail, std::string* name);
};

// What both item kinds share: the entry they stand for, read through the list's entry
// array and an index, and the pictures chosen when they were prepared.
template <class Entry>
class MemThumbEntryItem : public MemThumbItem {
public:
    using Entries = std::vector<Entry>;

    // The entry now (an empty entry when the index is outside the entries).
    Entry GetEntry() const {
        if (!m_entries || m_entry < 0 || size_t(m_entry) >= m_entries->size()) return Entry{};
        return (*m_entries)[size_t(m_entry)];
    }
    QLibSpriteBg* GetThumbnail() { return m_thumbnail.Get(); }
    // The frame picture and the small picture chosen when the item was prepared (empty
    // before; the small picture stays empty without a table row).
    const std::string& GetFrameName() const { return m_frameName; }
    const std::string& GetThumbnailName() const { return m_thumbnailName; }

protected:
    MemThumbEntryItem(std::shared_ptr<const Entries> entries, int32_t entry, AvgUICallback callback)
        : MemThumbItem(std::move(callback)), m_entries(std::move(entries)), m_entry(entry) {}
    // Prepares the frame and its small picture (see PrepareFrame).
    void BuildFrame(const char* frameName) {
        m_frameName = frameName;
        m_thumbnail = PrepareFrame(frameName);
    }

    ref_ptr<QLibSpriteBg> m_thumbnail;
    std::string m_frameName;
    std::string m_thumbnailName;

private:
    std::shared_ptr<const Entries> m_entries;
    int32_t m_entry;
};

class MemCgThumbItem : public MemThumbEntryItem<CgData> {
public:
    MemCgThumbItem(std::shared_ptr<const CgEntries> entries, int32_t entry, AvgUICallback callback);
    ~MemCgThumbItem() override;

    void RequestRealize() override;
    void OnRelease(bool cancelled, bool byMouse) override;
};

class MemEvThumbItem : public MemThumbEntryItem<EvData> {
public:
    MemEvThumbItem(std::shared_ptr<const EvEntries> entries, int32_t entry, AvgUICallback callback);
    ~MemEvThumbItem() override;

    void RequestRealize() override;
    void OnRelease(bool cancelled, bool byMouse) override;
};
