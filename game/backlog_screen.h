// HistoyScreenJob: the backlog screen. It shows the pages the game has already shown,
// either one page at a time in a text window of the game's own kind with a toolbar
// (single mode), or as a scrolling list of page cards with pictures (multi mode, the
// page view). A mode button switches between the two; a close button closes.
//
// The screen decides nothing itself: it turns the player's input into events
// ("cancel", "hide", "load" with the page index) in a queue that the backlog flow
// (game/backlog_flow.h) reads between frames, and it keeps the current page index,
// which the flow uses to show that page's stage behind the backlog.
//
// The history tree: "info/num" pages, "history/%d" the page records (0 = newest),
// "save/%d" the resume snapshots (a resume from page i loads snapshot i - 1). Records
// are only looked up, never created. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/job.h"
#include "core/ref_ptr.h"
#include "game/history_toolbar.h"
#include "game/history_voice.h"
#include "game/list_control.h"
#include "game/popup_mng.h"
#include "game/pt_button.h"
#include "game/text_window.h"
#include "image/bg.h"
#include "scenario/sc_buttons.h"
#include "shell/input.h"
#include "storage/cdb_node.h"

class AvgDirector;
class IQScPlayer;
class QLibScDirector;

struct HistoryScreenEvent {
    std::string name;
    int32_t param = 0;
};

// The logical input buttons the backlog reads: the arrows and the game's buttons.
namespace BacklogKey {
enum : uint32_t {
    Up = QLIB_INPUT_UP,
    Down = QLIB_INPUT_DOWN,
    Left = QLIB_INPUT_LEFT,
    Right = QLIB_INPUT_RIGHT,
    PageUp = ScButton::PageUp,      // Page Up, the wheel turned away from the user
    PageDown = ScButton::PageDown,  // Page Down, the wheel turned toward the user
    Hide = ScButton::HideWindow,    // the configured window-hide key or button
    Cancel = ScButton::Cancel,      // Escape, the right mouse button
};
}

class HistoyScreenJob : public QLibJob {
public:
    static constexpr const char* kFolder = "pic/parts/history/";
    static constexpr const char* kScreenPicture = "pic/parts/history/history.png";
    // Priorities of the children (lower ones update and draw first).
    static constexpr int32_t kVoicePriority = 0, kTextWindowPriority = 10, kToolbarPriority = 11,
                             kPageViewPriority = 20, kButtonPriority = 21;
    // A navigation key held longer than this pages two at a time (single mode) or
    // scrolls five times as far (multi mode).
    static constexpr int32_t kFastHold = 1000;

    enum Mode : int32_t { Single = 0, Multi = 1 };

    // director: passed on to the text window and the voice job (not held).
    HistoyScreenJob(IQScPlayer* player, IQCDBNode* history, QLibScDirector* director);
    ~HistoyScreenJob() override;

    // While the screen is in the tree, notices stand below its mode and close buttons.
    void OnStart() override;
    void Update() override;
    // The voice job is closed and can start no further voices; notices go back up.
    void OnEnd() override;

    // The oldest event, removed; false (outputs unchanged) when the queue is empty.
    bool PopEvent(std::string* name, int32_t* param);
    void PostEvent(const char* name, int32_t param);
    void ClearEvents() { m_events.clear(); }
    size_t GetEventCount() const { return m_events.size(); }
    // Shows or hides everything the screen draws.
    void SetScreenVisible(bool visible);
    // "history/%d" of the history tree, or null.
    IQCDBNode* FindPageNode(int32_t index);
    // Whether the game can resume from page index (see the .cpp).
    bool CanResumeFrom(int32_t index);
    // Shows page index in the text window (and replays its voice when automatic replay
    // is on); a missing page changes nothing.
    void LoadHistoryPage(int32_t index);
    // Queues page index's voice on the voice job (stopping what plays).
    void ReplayVoice(int32_t index);

    int32_t GetCurrentIndex() const { return m_index; }
    int32_t GetPageCount() const { return m_count; }
    int32_t GetMode() const { return m_mode; }
    IQCDBNode* GetHistory() { return m_history.Get(); }
    IQBg* GetScreenPicture() { return m_screenPicture.Get(); }
    AVG_TextWindow* GetTextWindow() { return m_textWindow.Get(); }
    AvgHistoryToolbar* GetToolbar() { return m_toolbar.Get(); }
    AVGPtButton* GetModeButton() { return m_modeButton.Get(); }
    AVGPtButton* GetCloseButton() { return m_closeButton.Get(); }
    AvgListControl* GetPageView() { return m_pageView.Get(); }
    HistoryVoiceJob* GetVoiceJob() { return m_voiceJob.Get(); }

protected:
    // The page view of multi mode: a list control over the history tree that raises
    // "btn_up", "btn_down", "scr_pick", "voice", "load" and "screenupdate" events.
    virtual ref_ptr<AvgListControl> NewPageView();
    // With a voice job of the caller's (tests give one with their own voice output).
    HistoyScreenJob(IQScPlayer* player, IQCDBNode* history, QLibScDirector* director, HistoryVoiceJob* voiceJob);

private:
    void UpdateSingle(const std::string& toolbarEvent);
    void UpdateMulti();
    void SwitchMode();
    // Counted: the screen may outlive the flow in the job tree's queue of closed jobs.
    ref_ptr<IQScPlayer> m_player;
    ref_ptr<IQCDBNode> m_input;
    int32_t m_mode = Single;
    ref_ptr<IQCDBNode> m_history;
    int32_t m_index = -1;
    int32_t m_count = 0;
    ref_ptr<AVG_TextWindow> m_textWindow;
    ref_ptr<HistoryVoiceJob> m_voiceJob;
    bool m_sceneReplay = false;
    std::deque<HistoryScreenEvent> m_events;
    ref_ptr<AVGPtButton> m_modeButton;
    ref_ptr<AVGPtButton> m_closeButton;
    ref_ptr<AvgHistoryToolbar> m_toolbar;
    ref_ptr<AvgListControl> m_pageView;
    ref_ptr<IQBg> m_screenPicture;
    int32_t m_popupTop = AvgPopupMng::kTop;  // below the buttons along the top edge
    std::optional<PopupTopScope> m_popupScope;
};
