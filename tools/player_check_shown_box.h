// player_check's steps around a message box shown as the player shows it to a user, and
// the ways out of a game:
//
//   shown_box   waits for the box of QLIB_CHECK_SHOWN_BOX (tools/check_guard.h), which
//               the player draws in its window while its frames go on; once the box has
//               been drawn a while it is captured (shown_box) and answered with Enter
//               (real input: the key goes to the window through the X server). Done once
//               it has closed and the game's own picture rests again; "shown box up for
//               <n> frames" in the log (the frames that ran while it waited).
//               "shown_box:up" is done once the box is captured: it stays up, unanswered.
//   abort_menu  on the page at rest: the system menu's "ゲーム中断" by a right click on
//               the page (captured as sysmenu_abort), yes to the game's question
//               (abort_question); done once the question has gone ("aborted" in the log).
//               A title_again after it waits for the title.
//   abort_unsaved:stay / abort_unsaved:leave
//               after an abort_menu whose interrupted game could not be saved: the game's
//               box that says why (logged "box <text>", captured abort_unsaved_box) is
//               answered with a click, then the question whether to leave without the
//               save (captured abort_unsaved_question, "no" focused: "focus no" in the
//               log) with "no" (stay) or "yes" (leave). Done once the question has gone;
//               the resume tasks of the task list are logged ("resume tasks: <n>"), and
//               after stay the page must be the one the abort left ("stayed on <text>").
//   terminate   a termination request (SIGTERM) to the player, as a session's end sends
//               it: the log is written first ("terminate" in it), and the time it is sent
//               goes into terminate.txt (seconds since the epoch), the threads of a
//               low priority into low_priority_threads.txt (tools/player_check_request.h);
//               the player must end within kTerminateFrames frames, else the run gives
//               up as at its limit.
//   big_global:KIB  gives the global tree a block of KIB kibibytes that do not pack
//               (check/blob) and writes the global save: "wrote a global save of <n>
//               bytes" in the log (the file's size)
//   mark_global gives the global tree a mark that no write of the game's has had yet
//               (check/mark, a number from the clock): "marked the global data <n>" in
//               the log; the end after a termination request must write it
#pragma once
#include <sys/stat.h>
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/common_msg_box.h"
#include "game/common_yes_no.h"
#include "game/jump_list.h"
#include "game/shell/app_class.h"
#include "game/system_menu.h"
#include "game/text_window.h"
#include "platform/ui_dialogs.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/host_path.h"
#include "tools/check_guard.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_loads.h"
#include "tools/player_check_request.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"
#include "tools/player_check_sysmenu.h"

namespace playercheck {

// The most frames the player may take to end after a termination request.
constexpr uint32_t kTerminateFrames = 400;

class ShownBoxSteps {
public:
    explicit ShownBoxSteps(Driver* driver) : d(driver) {}

    static void Register(StepRegistry* steps) {
        steps->Add("shown_box", [](Driver* d, const std::string& arg) {
            auto step = std::make_shared<ShownBoxSteps>(d);
            step->m_leaveUp = arg == "up";
            return [step] { return step->ShownBox(); };
        });
        steps->Add("abort_menu", [](Driver* d, const std::string&) {
            auto step = std::make_shared<ShownBoxSteps>(d);
            return [step] { return step->Abort(); };
        });
        steps->Add("abort_unsaved", [](Driver* d, const std::string& param) {
            auto step = std::make_shared<ShownBoxSteps>(d);
            step->m_leave = param == "leave";
            return [step] { return step->AbortUnsaved(); };
        });
        steps->Add("terminate", [](Driver* d, const std::string&) {
            return [d] {
                d->Log("terminate");
                d->WriteFiles();  // the watch may end the process without returning
                d->LimitFramesFromNow(kTerminateFrames);
                NoteTerminationRequest(d->OutFolder());
                std::raise(SIGTERM);
                return true;
            };
        });
        steps->Add("big_global", [](Driver* d, const std::string& arg) {
            const uint32_t bytes = uint32_t(std::atoi(arg.c_str())) * 1024u;
            return [d, bytes] { return BigGlobal(d, bytes); };
        });
        steps->Add("mark_global", [](Driver* d, const std::string&) {
            return [d] {
                IQScPlayer* player = GetScenarioPlayer();
                if (!player || !player->GetGlobalCDB()) return false;
                timespec t{};
                clock_gettime(CLOCK_REALTIME, &t);
                const int32_t mark = int32_t((t.tv_sec % 1000) * 1000000 + t.tv_nsec / 1000);
                WriteCDBLong(player->GetGlobalCDB(), "check/mark", mark);
                d->Log("marked the global data " + std::to_string(mark));
                return true;
            };
        });
    }

private:
    static bool BigGlobal(Driver* d, uint32_t bytes) {
        IQScPlayer* player = GetScenarioPlayer();
        if (!player || !player->GetGlobalCDB()) return false;
        std::vector<uint8_t> block(bytes);
        uint32_t x = 2463534242u;  // xorshift: bytes no packing makes smaller
        for (uint8_t& b : block) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = uint8_t(x);
        }
        IQCDBDataBinary* blob = player->GetGlobalCDB()->CreateBinary("check/blob");
        const bool set = blob && QLibSucceeded(blob->SetData(block.data(), bytes));
        const bool written = set && QLibSucceeded(player->SaveGlobalData());
        const std::string name = ReadCDBText(player->GetSystemCDB(), treepath::kGlobalSavedataFilename);
        struct stat st {};
        if (!written || ::stat(QLibHostPath(name.c_str()).c_str(), &st) != 0) {
            d->Log("could not write a big global save");
            d->ok = false;
            return true;
        }
        d->Log("wrote a global save of " + std::to_string(st.st_size) + " bytes");
        return true;
    }

    // Frames the box is drawn before it is captured; frames Enter is given to close it.
    static constexpr int32_t kDrawnFrames = 30, kAnswerFrames = 600;

    bool ShownBox() {
        switch (m_stage) {
            case 0:  // the box comes up
                if (!checkguard::ShownBoxUp()) return false;
                m_answered = checkguard::ShownBoxesAnswered();
                d->Log("shown box up");
                break;
            case 1:  // drawn over the window's picture, its font built: captured, then Enter
                ++m_upFrames;
                if (m_frames++ < kDrawnFrames || platform::UiFontBuilding() || !platform::UiHoldsInput()) return false;
                d->Capture("shown_box");
                if (m_leaveUp) return true;
                d->Key(SDL_SCANCODE_RETURN);
                break;
            case 2:  // the box has closed
                if (checkguard::ShownBoxesAnswered() == m_answered) {
                    ++m_upFrames;
                    if (m_frames++ < kAnswerFrames) return false;
                    d->Log("shown box: Enter did not answer it");
                    d->Capture("shown_box_failed");
                    d->WriteFiles();
                    std::fflush(nullptr);
                    std::_Exit(1);  // the box would wait for good
                }
                d->Log("shown box up for " + std::to_string(m_upFrames) + " frames");
                break;
            case 3:  // the window's own picture again
                if (platform::UiHoldsInput() || !d->RestFor(300) || Fading()) return false;
                d->Capture("shown_box_answered");
                return true;
            default: return true;
        }
        ++m_stage;
        m_frames = 0;
        return false;
    }

    bool Abort() {
        switch (m_stage) {
            case 0: {  // the system menu on the page at rest, its abort command chosen
                AVG_TextWindow* text = ShownTextWindow(d->Root());
                if (m_menu.phase == 0) {
                    AvgWaitCursor* cursor = text && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
                    d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
                    if (!text || !d->RestFor(300) || Fading() || PopupShown(d->Root())) return false;
                }
                const POINT at = m_menu.phase == 0 ? ScreenCentre(text->GetPageText()) : POINT{};
                if (!ChooseFromSystemMenu(d, &m_menu, at, SystemMenuCommand::Abort, "abort")) return false;
                break;
            }
            case 1: {  // yes to the question
                AvgCommonYesNo* box = OpenQuestion();
                if (!box || !d->RestFor(200)) return false;
                d->Capture("abort_question");
                const POINT c = ScreenCentre(box->GetYesButton());
                d->Click(c.x, c.y);
                break;
            }
            case 2:  // the question has gone
                if (FindJob<AvgCommonYesNo>(d->Root())) return false;
                d->Log("aborted");
                return true;
            default: return true;
        }
        ++m_stage;
        return false;
    }

    // The frames the box and the question may take to come and go.
    static constexpr int32_t kUnsavedFrames = 1200;

    bool AbortUnsaved() {
        if (++m_frames > kUnsavedFrames) {
            d->Log("abort unsaved: stuck at stage " + std::to_string(m_stage));
            d->Capture("abort_unsaved_stuck");
            d->ok = false;
            return true;
        }
        switch (m_stage) {
            case 0: {  // the page the abort left, while the menu's question closes
                if (AVG_TextWindow* text = ShownTextWindow(d->Root()); text && m_page.empty())
                    m_page = ShownText(text->GetPageText());
                if (!AnswerMessageBox(d, "abort_unsaved_box")) return false;
                break;
            }
            case 1: {  // the question, drawn and at rest
                if (FindJob<AvgCommonMsgBox>(d->Root())) return false;
                // The focus it opens with (the pointer may take it later).
                if (AvgCommonYesNo* opening = FindJob<AvgCommonYesNo>(d->Root());
                    opening && opening->IsAttached() && m_focus.empty() && opening->GetFocusedChoice() != -1)
                    m_focus = opening->GetFocusedChoice() == 0 ? "no" : "yes";
                AvgCommonYesNo* box = OpenQuestion();
                if (!box || !d->RestFor(300)) return false;
                d->Log("focus " + (m_focus.empty() ? std::string("none") : m_focus));
                d->Capture("abort_unsaved_question");
                const POINT c = ScreenCentre(m_leave ? box->GetYesButton() : box->GetNoButton());
                d->Click(c.x, c.y);
                break;
            }
            case 2: {  // the question has gone
                if (FindJob<AvgCommonYesNo>(d->Root())) return false;
                int32_t resume = 0;
                if (auto* app = dynamic_cast<AppClass*>(GetCurrentApp()); app && app->GetJumpList())
                    for (const JumpListItem& item : app->GetJumpList()->GetItems(kJumpListTasks))
                        resume += item.arguments == kResumeCommand;
                d->Log("resume tasks: " + std::to_string(resume));
                if (m_leave) {
                    d->Log("left unsaved");
                    return true;
                }
                break;
            }
            case 3: {  // stayed: the same page at rest (its wait cursor turning)
                AVG_TextWindow* text = ShownTextWindow(d->Root());
                AvgWaitCursor* cursor = text && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
                d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
                if (!text || !d->RestFor(500) || Fading()) return false;
                const std::string shown = ShownText(text->GetPageText());
                d->Log("stayed on " + shown);
                if (shown != m_page) {
                    d->Log("abort unsaved: the page was " + m_page);
                    d->ok = false;
                }
                d->Capture("abort_unsaved_stayed");
                return true;
            }
            default: return true;
        }
        ++m_stage;
        m_frames = 0;
        return false;
    }

    Driver* d;
    int32_t m_stage = 0, m_frames = 0, m_upFrames = 0, m_answered = 0;
    bool m_leaveUp = false;  // "shown_box:up": done once captured, the box left up
    SystemMenuWalk m_menu;
    bool m_leave = false;
    std::string m_page, m_focus;
};

}  // namespace playercheck
