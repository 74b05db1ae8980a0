// player_check's step of the text window's buttons, taken on the page the story left on
// the screen (a "story:N" before it):
//
//   voice_click  on a page without a voice, the VOICE button is greyed: the pointer goes
//                onto it and rests, a click on it (capture voice_click) leaves the page
//                as it is for 60 frames, and then a click on the page's text turns it
//                (a new text, or the story's next window). Logged: "voice click: <what>"
//                for each stage; a failure logs what went wrong and fails the run.
//
// The page it leaves is read again by a later "story" as a new one.
#pragma once
#include <memory>
#include <string>

#include "game/text_window.h"
#include "game/text_window_buttons.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

namespace playercheck {

class VoiceClickStep {
public:
    explicit VoiceClickStep(Driver* driver) : d(driver) {}

    static void Register(StepRegistry* steps) {
        steps->Add("voice_click", [](Driver* d, const std::string&) {
            auto step = std::make_shared<VoiceClickStep>(d);
            return [step] { return step->Run(); };
        });
    }

private:
    // Frames the page must stay after the click on the greyed button; frames a click on
    // the page is given to turn it.
    static constexpr int32_t kStayFrames = 60, kTurnFrames = 600;

    bool Run() {
        QLibJob* root = d->Root();
        AVG_TextWindow* text = ShownTextWindow(root);
        switch (m_stage) {
            case 0: {  // the page at rest, its voice button greyed: the pointer onto it
                AvgWaitCursor* cursor = text && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
                d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
                if (!text || !d->RestFor(250) || Fading() || PopupShown(root)) return false;
                AVG_TextWindowMenuBtn* voice = text->GetButton(TextWindowButton::Voice);
                if (!voice || !voice->IsVisible()) return Fail("no voice button shown");
                if (voice->IsEnabled()) return Fail("the voice button of a page without a voice is not greyed");
                m_page = text->GetLastText();
                m_at = ScreenCentre(voice);
                d->Log("voice click: the voice button greyed");
                d->MoveTo(m_at.x, m_at.y);
                break;
            }
            case 1:  // the pointer rested on it a few frames: the click
                if (++m_frames < 10) return false;
                d->Capture("voice_click");
                d->Click(m_at.x, m_at.y);
                break;
            case 2:  // the page stays
                if (!text || text->GetLastText() != m_page)
                    return Fail("the click on the greyed voice button turned the page");
                if (++m_frames < kStayFrames) return false;
                d->Log("voice click: the page stayed");
                {
                    const POINT c = ScreenCentre(text->GetPageText());
                    d->Click(c.x, c.y);
                }
                break;
            case 3: {  // a click on the page turns it
                AVG_TextWindow* any = FindJob<AVG_TextWindow>(root);
                const bool turned =
                    !any || !any->IsAttached() || any->IsEffectRunning() || any->GetLastText() != m_page;
                if (!turned) {
                    if (++m_frames < kTurnFrames) return false;
                    return Fail("a click on the page did not turn it");
                }
                d->Log("voice click: a click on the page turned it");
                return true;
            }
            default: return true;
        }
        ++m_stage;
        m_frames = 0;
        return false;
    }

    bool Fail(const std::string& what) {
        d->Log("voice click: " + what);
        d->ok = false;
        m_stage = 99;
        return true;
    }

    Driver* d;
    int32_t m_stage = 0, m_frames = 0;
    std::string m_page;
    POINT m_at{};
};

}  // namespace playercheck
