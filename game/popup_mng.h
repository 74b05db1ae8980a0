// Popup notices: short messages that confirm a save ("オートセーブしました。" ...). A
// notice fades in at the top-right corner of the screen, stays for its display time,
// then slides up out of the screen; younger notices wait below it and move up once it
// has gone. They take no input and nothing waits for them.
//
// AvgPopupMng is a job under the root job (priority 0, so it runs before the notices)
// that keeps the notices in posting order, stacks them from its top (y 20 unless a
// screen moves it below buttons of its own, PopupTopScope) with 10-pixel gaps and lets
// only the oldest leave. A notice posted while one of the same text waits or shows is
// not stacked: that one stays, its display time counted again (a desktop command handed
// over hundreds of times is one notice). AvgPopupWindow is one notice: a window picture
// composed from "pic/parts/common/cmn_window.png" around a text sprite, its whole frame
// inside the game's screen, kRightMargin from its right edge (at its left edge when it
// is wider than the screen). Main thread only.
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "core/counter.h"
#include "core/guid.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"

// Phases of a notice's state clock.
namespace PopupPhase {
enum : int32_t { Waiting = 0, Appearing = 1, Shown = 2, Leaving = 3, Gone = 4, Moving = 5 };
}

class AvgPopupWindow : public QLibSprite {
public:
    static constexpr int32_t kFadeInMs = 300, kLeaveMs = 600, kMoveMs = 200;
    static constexpr int32_t kRightMargin = 20;

    AvgPopupWindow(const char* text, int32_t displayTime);
    ~AvgPopupWindow() override;

    void Update() override;

    bool IsWaiting() const { return m_clock.GetPhase() == PopupPhase::Waiting; }
    void StartShow() { m_clock.Start(0, PopupPhase::Appearing); }
    bool IsLeaveDue() const { return m_leaveDue && m_clock.GetPhase() == PopupPhase::Shown; }
    // Slides from the current y to 10 pixels above the screen.
    void StartLeave();
    bool IsFinished() const { return m_clock.GetPhase() == PopupPhase::Gone; }
    // Waiting: the new target; shown: a move there; fading in or moving: a move there
    // once that is over (the last y given wins); leaving: nothing.
    void MoveTo(int32_t y);

    int32_t GetPhase() const { return m_clock.GetPhase(); }
    const std::string& GetMessage() const { return m_message; }
    // Whether it has not begun to leave.
    bool IsStaying() const;
    // Posted again: a notice shown counts its display time anew.
    void Renew();
    // A held notice does not leave when its time is up, only once it is let go (for a
    // look at it at rest however slowly the frames come).
    void Hold(bool held) { m_held = held; }
    int32_t GetWindowHeight() const { return m_height; }
    int32_t GetTargetY() const { return m_targetY; }
    // The notice's left edge from the screen's right edge (before the clamp to the left).
    int32_t GetRightOffset() const { return m_rightOffset; }
    QLibSpriteBg* GetWindowSprite() { return m_window.Get(); }
    QLibTextSprite* GetTextSprite() { return m_text.Get(); }

private:
    int32_t CurrentY();
    // The fade-in or a move is over: shown, or on to the move given meanwhile.
    void Settle();

    ref_ptr<QLibSpriteBg> m_window;
    ref_ptr<QLibTextSprite> m_text;
    std::string m_message;
    int32_t m_displayTime;
    int32_t m_height = 0;
    QLibTimeCounter m_clock;
    int32_t m_targetY = 0;
    int32_t m_startY = 0;
    int32_t m_nextY = 0;  // where to go after the fade-in or move, when m_moveDue
    bool m_moveDue = false;
    int32_t m_rightOffset = 0;
    bool m_leaveDue = false;
    bool m_held = false;
};

class AvgPopupMng : public QLibJob {
public:
    // The id the application registers the manager under.
    static constexpr GUID IID = MakeGUID("{482F7445-DFD0-4C96-8FCA-A1D20E834DCD}");
    static constexpr int32_t kTop = 20, kGap = 10;

    AvgPopupMng() = default;
    ~AvgPopupMng() override;

    // A new notice under the root job at the priority, queued last; one of the same
    // text that has not begun to leave is renewed instead.
    void AddPopup(const char* text, int32_t displayTime, int32_t priority);
    void Update() override;
    // Where the stack starts; the queued notices move there at the next frame.
    void SetTop(int32_t top);
    int32_t GetTop() const { return m_top; }

    const std::list<ref_ptr<AvgPopupWindow>>& GetQueue() const { return m_queue; }

private:
    std::list<ref_ptr<AvgPopupWindow>> m_queue;
    int32_t m_top = kTop;
    bool m_topMoved = false;
};

// While it lives, the process-wide manager's notices stack from top (a screen with
// buttons along its top edge keeps them clear); the top it found comes back after.
class PopupTopScope {
public:
    explicit PopupTopScope(int32_t top);
    ~PopupTopScope();
    PopupTopScope(const PopupTopScope&) = delete;
    PopupTopScope& operator=(const PopupTopScope&) = delete;

private:
    ref_ptr<AvgPopupMng> m_mng;
    int32_t m_previous = AvgPopupMng::kTop;
};

// Registers the manager as the process-wide one (null removes it).
void RegisterPopupMng(AvgPopupMng* mng);
// The process-wide manager, or null.
AvgPopupMng* GetPopupMng();
// Posts a notice through the process-wide manager; nothing without one.
void PostPopup(const char* text, int32_t displayTime, int32_t priority);
