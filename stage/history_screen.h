// The engine's history screen: the speaker names and texts of the backlog pages as a
// vertical list inside the "%text" area of "pic/parts/history/history_base.png", with
// a selection highlight, a slider, up / down / exit / voice buttons and voice replay.
//
// List coordinates: entry 0 (the most recent page) ends at 0 and every further entry
// lies directly above the previous one. The scroll position is the list coordinate
// shown at the vertical middle of the text area; a new selection scrolls there over
// 400 ms (quadratic ease-out). Entries are read from the history node twelve in the
// first frame and three per frame after that; text sprites exist only for entries
// near the scroll range. The job never closes itself: it raises a closing flag that
// the director's ShowHistory watches. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "image/geometry.h"
#include "sprite/button.h"
#include "sprite/font_desc.h"
#include "sprite/slider.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_parts.h"
#include "sprite/text_sprite.h"
#include "storage/cdb_node.h"

class IQScPlayer;
class QLibScVoiceMng;

// One backlog page of the list.
struct HistoryEntry {
    int32_t pageIndex = -1;  // -1 until loaded
    int32_t top = 0;         // list coordinates
    int32_t height = 0;
    ref_ptr<QLibTextSprite> sprite;  // only while near the visible area
    std::string name;
    std::string text;
    std::string voice;
    int32_t volume = 0;
    bool loaded = false;
};

// The selection highlight: "pic/parts/history/history_select.png" stretched by its
// "%zoom" layer to the sprite's size, rebuilt whenever the size changes.
class HistorySelectSpriteParts : public QLibSpriteParts {
public:
    HistorySelectSpriteParts();
    ~HistorySelectSpriteParts() override;
    void Update() override;

private:
    int32_t m_lastWidth = 0;
    int32_t m_lastHeight = 0;
    ref_ptr<QLibSpriteBg> m_picture;
};

class HisotryTextJob : public QLibJob {
public:
    // font: the entries' font; null keeps the text sprite's default.
    HisotryTextJob(IQScPlayer* player, IQCDBNode* history, const FontDesc* font = nullptr);
    ~HisotryTextJob() override;

    void OnStart() override;
    void Update() override;
    void OnEnd() override;
    // Stops the screen's voices at once (the job left the tree).
    void OnDetach();
    // A new text sprite for an entry: wrapped to the text area's width, growing in
    // height, the name line (when there is a name) and the text as tagged text.
    virtual ref_ptr<QLibTextSprite> CreateEntrySprite(const HistoryEntry& entry);

    // Read by the director's ShowHistory.
    bool IsClosing() const { return m_closing; }
    int32_t GetIndex() const { return m_index; }
    QLibTimeCounter& GetSettleClock() { return m_settle; }

    // For tests and check tools.
    const std::vector<HistoryEntry>& GetEntries() const { return m_entries; }
    int32_t GetLoadedCount() const { return m_loaded; }
    int32_t GetRowHeight() const { return m_rowHeight; }
    int32_t GetScrollPosition() const { return m_scrollPos; }
    const RECT& GetTextArea() const { return m_textArea; }
    QLibBasicSlider* GetSlider() { return m_slider.Get(); }
    QLibBasicButton* GetHighlightButton() { return m_highlightButton.Get(); }
    QLibBasicButton* GetVoiceButton() { return m_buttons[kVoice].Get(); }
    QLibBasicButton* GetButton(int32_t which) { return m_buttons[which].Get(); }
    enum : int32_t { kUp = 0, kDown, kExit, kVoice, kButtonCount };

protected:
    // Plays an entry's voice through the screen's voice player (virtual for tests).
    virtual void PlayVoice(const HistoryEntry& entry);

private:
    void LoadEntries();
    void UpdateEntrySprites();
    void Navigate();
    int32_t SelectedHeight() const;
    int32_t SelectedTop() const;

    ref_ptr<QLibSpriteBg> m_base;
    ref_ptr<QLibBasicSlider> m_slider;
    ref_ptr<HistorySelectSpriteParts> m_highlight;
    ref_ptr<QLibBasicButton> m_highlightButton;
    ref_ptr<QLibBasicButton> m_buttons[kButtonCount];
    ref_ptr<IQCDBNode> m_history;
    std::vector<HistoryEntry> m_entries;
    int32_t m_rowHeight = 0;
    bool m_closing = false;
    RECT m_textArea{};
    int32_t m_index = 0;
    int32_t m_shownIndex = -1;
    QLibTimeCounter m_scroll;
    QLibTimeCounter m_settle;
    int32_t m_scrollStart = 0;
    int32_t m_scrollTarget = 0;
    int32_t m_scrollPos = 0;
    int32_t m_maximum = 0;
    int32_t m_loaded = 0;
    ref_ptr<QLibScVoiceMng> m_voices;
    IQScPlayer* m_player = nullptr;
    bool m_hasFont = false;
    FontDesc m_font;
};
