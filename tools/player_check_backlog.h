// player_check's "backlog" step: from a page left unread by "story:N", the reader turns
// the mouse wheel up to open the backlog, looks at the page it opens on, switches to the
// list of pages, scrolls back with the wheel, replays a page's voice with its button,
// then resumes the game from that page (its resume button, "yes" to the question). Done
// once the backlog has closed; a following "story" step reads on from the page resumed.
//
// Captures: backlog_page (one-page mode as opened), backlog_list (the list), backlog_scrolled
// (after the wheel), backlog_question (the resume question). Log lines: "backlog replay
// <voice>", "backlog resume <text>" (CP932); marks: backlog_replay (when the voice button
// is clicked), backlog_voice_heard (the first frame that finds the mixer has taken bytes
// of the voice: it began before, in the audio captured up to there or the mixer's next
// period). The resume waits until the voice has played to its end.
#pragma once
#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/backlog_screen.h"
#include "game/common_yes_no.h"
#include "game/game_player.h"
#include "game/history_page_view.h"
#include "game/history_voice.h"
#include "game/wait_cursor.h"
#include "sound/pcm_stream.h"
#include "sound/sc_voice_mng.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class BacklogSteps {
public:
    explicit BacklogSteps(Driver* driver) : d(driver) {}

    bool Step() {
        QLibJob* root = d->Root();
        HistoyScreenJob* screen = FindJob<HistoyScreenJob>(root);
        const bool open = screen && screen->IsAttached() && screen->GetPriority() == 10001;
        switch (m_phase) {
            case 0: {  // the page at rest, then the wheel
                AVG_TextWindow* text = ShownTextWindow(root);
                if (!text) return false;
                AvgWaitCursor* cursor = text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
                d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});  // it animates on its own
                if (!d->RestFor(300) || Fading() || PopupShown(root)) return false;
                d->IgnoreWhileResting(RECT{});
                d->Log("backlog open");
                Wheel(1);
                return Next();
            }
            case 1:  // the one-page mode at rest, then the mode button
                if (!open || !Settled()) return false;
                d->Capture("backlog_page");
                ClickSprite(screen->GetModeButton());
                return Next();
            case 2: {  // the list with its pictures, then the wheel back
                auto* view = dynamic_cast<AvgHistoryPageview*>(screen ? screen->GetPageView() : nullptr);
                if (!open || !view || !view->IsAllRealized() || !Settled()) return false;
                d->Capture("backlog_list");
                m_unscrolled = view->GetScrollTarget();
                MoveAway();
                Wheel(3);
                return Next();
            }
            case 3: {  // the wheel taken
                // Until the list's target has moved, the list rests as it was before the
                // wheel; and a frame too slow for the scroll's own time reaches the target
                // at once, before the list is drawn there: the rest counts from here.
                auto* view = dynamic_cast<AvgHistoryPageview*>(screen->GetPageView());
                if (!view || view->GetScrollTarget() == m_unscrolled) return TooLong("the wheel to be taken");
                d->RestFromNow();
                return Next();
            }
            case 4: {  // scrolled: replay the voice of a page on the screen
                auto* view = dynamic_cast<AvgHistoryPageview*>(screen->GetPageView());
                if (!view || !view->IsAllRealized() || view->GetScrollPosition() != view->GetScrollTarget() ||
                    !Settled())
                    return false;
                d->Capture("backlog_scrolled");
                d->Log("backlog scrolled from " + std::to_string(m_unscrolled) + " to " +
                       std::to_string(view->GetScrollTarget()) + ", pages " + std::to_string(view->GetFirstVisible()) +
                       "-" + std::to_string(view->GetLastVisible()) + " shown");
                AvgHistoryPageSprite* page = PickPage(view, screen, true);
                if (!page) {
                    d->Log("backlog: no page with a voice on the screen");
                    d->ok = false;
                    return true;
                }
                m_page = page->GetPageIndex();
                d->Log("backlog replay " + PageText(screen, m_page, "text/voice"));
                d->Mark("backlog_replay");
                m_before = Voices(screen);
                ClickSprite(page->GetVoiceButton());
                return Next();
            }
            case 5: {  // the voice heard: the mixer has taken its first bytes
                if (!VoicePlayed(screen)) return TooLong("the voice to sound");
                d->Mark("backlog_voice_heard");
                return Next();
            }
            case 6: {  // listened to the end, then resume from that page
                HistoryVoiceJob* voice = screen->GetVoiceJob();
                if (voice && voice->IsAttached()) return false;
                auto* view = dynamic_cast<AvgHistoryPageview*>(screen->GetPageView());
                AvgHistoryPageSprite* page = view ? view->GetPage(m_page) : nullptr;
                if (!page || !page->GetResumeButton()) {
                    d->Log("backlog: the page cannot be resumed from");
                    d->ok = false;
                    return true;
                }
                d->Log("backlog resume " + PageText(screen, m_page, "text/text"));
                ClickSprite(page->GetResumeButton());
                return Next();
            }
            case 7: {  // the question at rest: yes
                AvgCommonYesNo* question = FindJob<AvgCommonYesNo>(root);
                if (!question || !question->IsAttached() || question->GetAnswer() != -1 || !Settled()) return false;
                d->Capture("backlog_question");
                ClickSprite(question->GetYesButton());
                return Next();
            }
            default:  // until the backlog has gone
                return !screen || !screen->IsAttached();
        }
    }

private:
    bool Next() {
        ++m_phase;
        m_frames = 0;
        return false;
    }
    // Gives up a phase that has waited too many frames (done, the run failed).
    bool TooLong(const char* what) {
        if (++m_frames < 60 * 20) return false;
        d->Log(std::string("backlog: gave up waiting for ") + what);
        d->ok = false;
        return true;
    }
    bool Settled() { return d->RestFor(400) && !Fading(); }
    // The voices the screen's voice job has (the story's last ones until it starts its own).
    static std::vector<ref_ptr<IQPcmStream>> Voices(HistoyScreenJob* screen) {
        HistoryVoiceJob* job = screen->GetVoiceJob();
        QLibScVoiceMng* manager = job ? job->GetVoiceMng() : nullptr;
        std::vector<ref_ptr<IQPcmStream>> voices;
        for (size_t i = 0; manager && i < manager->GetVoiceCount(); ++i) voices.emplace_back(manager->GetVoice(i));
        return voices;
    }
    // Whether the replayed voice has begun to sound: a voice started after the click
    // whose stream the mixer has taken bytes of.
    bool VoicePlayed(HistoyScreenJob* screen) {
        for (const ref_ptr<IQPcmStream>& voice : Voices(screen)) {
            if (std::find(m_before.begin(), m_before.end(), voice) != m_before.end()) continue;
            if (auto* stream = dynamic_cast<QLibPcmStream*>(voice.Get()); stream && stream->GetPlayed() > 0)
                return true;
        }
        return false;
    }
    void ClickSprite(QLibSprite* sprite) {
        if (!sprite) return;
        const POINT c = ScreenCentre(sprite);
        d->Click(c.x, c.y);
    }
    // The pointer off the list, so that no page is hovered (and zoomed) in the pictures.
    void MoveAway() { synthetic::MouseMove(WindowId(), 790, 300); }
    Uint32 WindowId() { return SDL_GetWindowID(static_cast<SDL_Window*>(d->Window()->GetNativeHandle())); }
    // Notches of the wheel turned away from the user (up).
    void Wheel(int32_t notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    static std::string PageText(HistoyScreenJob* screen, int32_t index, const char* path) {
        IQCDBNode* page = screen->FindPageNode(index);
        IQCDBData* data = page ? page->GetData(path) : nullptr;
        if (!data || data->GetType() != QLIB_CDB_STRING) return "";
        const char* text = static_cast<IQCDBDataString*>(data)->Get();
        return text ? text : "";
    }
    // The oldest page wholly inside the list's area whose voice (and resume) buttons are
    // there.
    AvgHistoryPageSprite* PickPage(AvgHistoryPageview* view, HistoyScreenJob* screen, bool resumable) {
        (void)screen;
        AvgHistoryPageSprite* picked = nullptr;
        for (int32_t i = view->GetFirstVisible(); i <= view->GetLastVisible(); ++i) {
            AvgHistoryPageSprite* page = view->GetPage(i);
            if (!page || !page->GetVoiceButton() || (resumable && !page->GetResumeButton())) continue;
            const RECT r = ScreenRect(page);
            if (r.top < 60 || r.bottom > 590) continue;
            if (!picked || i > picked->GetPageIndex()) picked = page;
        }
        return picked;
    }

    Driver* d;
    int32_t m_phase = 0;
    int32_t m_page = -1;
    int32_t m_frames = 0;                        // the frames the phase has waited
    int32_t m_unscrolled = 0;                    // the list's scroll target before the wheel
    std::vector<ref_ptr<IQPcmStream>> m_before;  // the voices there were at the click
};

inline void AddBacklogSteps(StepRegistry* steps) {
    steps->Add("backlog", [](Driver* driver, const std::string&) {
        auto state = std::make_shared<BacklogSteps>(driver);
        return [state] { return state->Step(); };
    });
}

}  // namespace playercheck
