// The backlog screen (see backlog_screen.h).
#include "game/backlog_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "game/game_env.h"
#include "game/history_page_view.h"
#include "game/parts_picture.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/display.h"
#include "shell/draw_target.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "shell/mouse.h"
#include "sprite/root_job.h"
#include "stage/director.h"
#include "stage/text_markup.h"
#include "storage/cdb_access.h"

namespace {

// Builds the backlog's controls and turns each frame's input into a page index and queued events.
// Update lets the handler of the current mode run first, then checks the keys and buttons common
// to both modes, and reloads the text window if the index has changed. Single mode moves m_index
// itself, while multi mode scrolls the list and takes the index from the list's "screenupdate"
// event. Index 0 is the newest page and m_count - 1 the oldest, so "next" lowers the index and
// "prev" raises it. Voices go through one voice job, attached when needed and shut down in OnEnd.
constexpr const char* kToolbarWindow = "pic/parts/history/log_win.png";
constexpr const char* kToolbarButtons = "pic/parts/history/log_btn.png";
constexpr const char* kModeButton = "pic/parts/history/btn_mode.png";
constexpr const char* kCloseButton = "pic/parts/history/btn_close.png";
// Wheel delta of one notch.
constexpr int32_t kWheelNotch = 120;
// Steps of Page Up / Page Down in multi mode.
constexpr int32_t kPageKeySteps = 10;

// The input devices of the root job (the keyboard also as the process-wide one).
struct Devices {
    ref_ptr<IQMouse> mouse;
    ref_ptr<IQInput> input;
};

Devices GetDevices() {
    Devices d;
    if (QLibRootJob* root = QLibGetRootJob()) {
        IQMouse* mouse = nullptr;
        IQInput* input = nullptr;
        root->GetInputDevices(&mouse, &input);
        // GetInputDevices hands over references, so they are adopted without counting again; the
        // singleton below is borrowed and is counted by Reset.
        d.mouse = AdoptRef(mouse);
        d.input = AdoptRef(input);
    }
    // The keyboard has this fallback but the mouse has none, so callers must expect a null mouse.
    if (!d.input) d.input.Reset(QLibIfSingleton<IQInput>::Get(IID_IQInput));
    return d;
}

// Half-size copy of the picture last drawn, or empty.
ref_ptr<IQBg> CaptureScreen() {
    IQDrawTarget* target = nullptr;
    // The display's target comes first; the root job's is used when there is no display or it has
    // no target.
    if (IQDisplay* display = QLibIfSingleton<IQDisplay>::Get(IID_IQDisplay)) target = display->GetDrawTarget();
    if (!target)
        if (QLibRootJob* root = QLibGetRootJob()) target = root->GetDrawTarget();
    IQBg* screen = target ? target->GetBg() : nullptr;
    const SIZE size = PictureSize(screen);
    // Integer halving turns a side of one pixel into 0, and a missing picture has no usable size
    // either; both give an empty result. A 1280 by 720 picture gives a copy of 640 by 360.
    if (size.cx / 2 <= 0 || size.cy / 2 <= 0) return {};
    ref_ptr<IQBg> copy = CreateBg(size.cx / 2, size.cy / 2, false, false);
    if (!copy) return {};
    const SIZE half{size.cx / 2, size.cy / 2};
    copy->Blt(screen, 0, 0, 255, nullptr, &half, nullptr, 2);
    return copy;
}

}  // namespace

HistoyScreenJob::HistoyScreenJob(IQScPlayer* player, IQCDBNode* history, QLibScDirector* director)
    : HistoyScreenJob(player, history, director, new HistoryVoiceJob(director)) {}

HistoyScreenJob::HistoyScreenJob(IQScPlayer* player, IQCDBNode* history, QLibScDirector* director,
                                 HistoryVoiceJob* voiceJob)
    : m_player(player), m_history(history), m_voiceJob(voiceJob) {
    // A negative page count is treated as no pages.
    m_count = std::max(0, ReadCDBLong(history, treepath::kInfoNum));
    m_screenPicture = CaptureScreen();
    IQCDBNode* local = player ? player->GetLocalCDB() : nullptr;
    if (local) m_input.Reset(local->GetNode("system/history/input"));
    IQCDBNode* config = player ? player->GetConfigCDB() : nullptr;
    m_mode = ReadCDBText(config, treepath::kControlHistoryMode) == "multi" ? Multi : Single;
    // One page shows the page before the newest, which is on the screen behind; while a
    // choice is up the screen shows the choice, and the newest page is the last one read.
    QLibScMenuWindow* choice = director ? director->GetMenuWindow() : nullptr;
    const bool atChoice = choice && choice->IsAttached();
    // The cap at m_count - 1 covers short histories. With five pages, single mode starts at min(4,
    // 1) = 1 and multi mode at 0; with one page both start at 0; with none the index is -1, for
    // which no page is found.
    m_index = m_mode == Multi || atChoice ? std::min(m_count - 1, 0) : std::min(m_count - 1, 1);
    m_sceneReplay = player && player->GetVariable("%memory%") != 0;
    if (local) {
        local->CreateLong("system/history/enable/voice")->Set(0);
        local->CreateLong("system/history/enable/next")->Set(0);
        local->CreateLong("system/history/enable/prev")->Set(1);
    }

    // A rectangle missing from the layout picture places its control at (0, 0).
    ref_ptr<IQBg> layout = LoadPartsPicture(kScreenPicture);
    const RECT toolbarPlace = LayerRectOrEmpty(layout.Get(), "%btn_win");
    const RECT modePlace = LayerRectOrEmpty(layout.Get(), "%modeswitch");
    const RECT closePlace = LayerRectOrEmpty(layout.Get(), "%close");

    ref_ptr<IQBg> toolbarWindow = LoadPartsPicture(kToolbarWindow);
    ref_ptr<IQBg> toolbarButtons = LoadPartsPicture(kToolbarButtons);
    m_toolbar.Reset(new AvgHistoryToolbar(toolbarWindow.Get(), toolbarButtons.Get()));
    m_toolbar->SetVisible(false);
    m_toolbar->SetPosition(toolbarPlace.left, toolbarPlace.top, 0);
    m_toolbar->Show();
    // Update refreshes this button when the index changes, so the state for the first page has to
    // be set here.
    m_toolbar->SetButtonEnable("load", CanResumeFrom(m_index));

    ref_ptr<IQBg> modePicture = LoadPartsPicture(kModeButton);
    m_modeButton.Reset(new AVGPtButton(modePicture.Get(), "", ButtonType::Push, true));
    m_modeButton->SetPosition(modePlace.left, modePlace.top, 0);
    ref_ptr<IQBg> closePicture = LoadPartsPicture(kCloseButton);
    m_closeButton.Reset(new AVGPtButton(closePicture.Get(), "", ButtonType::Push, true));
    m_closeButton->SetPosition(closePlace.left, closePlace.top, 0);
    // Notices stand below those of the two that sit in the upper half of the screen.
    for (AVGPtButton* button : {m_modeButton.Get(), m_closeButton.Get()}) {
        int32_t w = 0, h = 0;
        button->GetSize(&w, &h);
        const int32_t top = int32_t(button->GetPosition()[1]);
        // Takes the lowest bottom edge of the buttons that count. On a screen 720 high, a button
        // at 10 with height 40 counts because 10 is less than 360, and it moves the notices to at
        // least 50 plus the gap.
        if (top < GetGameScreenSize().cy / 2) m_popupTop = std::max(m_popupTop, top + h + AvgPopupMng::kGap);
    }

    m_textWindow.Reset(new AVG_TextWindow(director));
    m_textWindow->SetMarkupExpander(ExpandTextMarkup);
    m_textWindow->SetTextVisible(false);
    // The first Update sees no index change, so the starting page is loaded here. The toolbar must
    // exist by now because its "play" button is set, and automatic replay may already attach the
    // voice job.
    LoadHistoryPage(m_index);

    // These four stay attached in both modes. The page view goes in at 20, above the text window
    // and toolbar and below the two buttons at 21, so the mode and close buttons remain on top of
    // the list.
    AddChild(m_textWindow.Get(), kTextWindowPriority);
    AddChild(m_toolbar.Get(), kToolbarPriority);
    AddChild(m_modeButton.Get(), kButtonPriority);
    AddChild(m_closeButton.Get(), kButtonPriority);
}

HistoyScreenJob::~HistoyScreenJob() {
    // The next backlog opens in the mode the player left.
    if (IQCDBNode* config = m_player ? m_player->GetConfigCDB() : nullptr) {
        // The mode is stored on destruction, not on closing, so it reaches the configuration when
        // the last reference to the screen goes.
        config->CreateString(treepath::kControlHistoryMode)->Set(m_mode == Multi ? "multi" : "single");
        m_player->KeepGlobalCopy();  // as every setting changed during play
    }
}

// The scope lasts while the screen is in the tree; OnEnd resets it.
void HistoyScreenJob::OnStart() { m_popupScope.emplace(m_popupTop); }

void HistoyScreenJob::OnEnd() {
    m_popupScope.reset();
    if (!m_voiceJob) return;
    if (m_voiceJob->IsAttached()) m_voiceJob->Close();
    // The screen can still be referenced after it has closed, so the voice job is cut off from the
    // director here and not in the destructor.
    m_voiceJob->SetDirector(nullptr);
}

bool HistoyScreenJob::PopEvent(std::string* name, int32_t* param) {
    if (m_events.empty()) return false;
    // A null output is skipped, but the event is removed all the same.
    if (name) *name = m_events.front().name;
    if (param) *param = m_events.front().param;
    m_events.pop_front();
    return true;
}

void HistoyScreenJob::PostEvent(const char* name, int32_t param) {
    // A null name is stored as an empty string, which the flow handles like a pass without an
    // event.
    m_events.push_back(HistoryScreenEvent{name ? name : "", param});
}

void HistoyScreenJob::SetScreenVisible(bool visible) {
    const uint8_t v = visible ? 1 : 0;
    if (m_textWindow) m_textWindow->SetVisible(v);
    if (m_toolbar) m_toolbar->SetVisible(v);
    // The page view is missing until multi mode is first used. While it is detached in single mode
    // it still gets the flag, so it matches the other controls when it is attached again.
    if (m_pageView) m_pageView->SetVisible(v);
    if (m_modeButton) m_modeButton->SetVisible(v);
    if (m_closeButton) m_closeButton->SetVisible(v);
}

IQCDBNode* HistoyScreenJob::FindPageNode(int32_t index) {
    // The index is -1 when the history has no pages, so negative values are turned away before a
    // path is built.
    if (!m_history || index < 0) return nullptr;
    return m_history->FindNode(("history/" + std::to_string(index)).c_str());
}

// A resume from page i loads the snapshot taken when page i - 1 ended, so the newest
// page (0) never resumes; nor does any page during a gallery scene replay, a page
// without that snapshot, or a page that shows a menu.
bool HistoyScreenJob::CanResumeFrom(int32_t index) {
    if (m_sceneReplay || index < 1 || !m_history) return false;
    // For page 3 this looks for "save/2/page".
    if (!m_history->FindNode(("save/" + std::to_string(index - 1) + "/page").c_str())) return false;
    IQCDBNode* page = FindPageNode(index);
    if (!page) return false;
    return ReadCDBText(page, treepath::kSequenceCommand) != "$menu$";
}

void HistoyScreenJob::LoadHistoryPage(int32_t index) {
    IQCDBNode* page = FindPageNode(index);
    if (!page) return;
    const std::string name = ReadCDBText(page, treepath::kTextName);
    const std::string trueName = ReadCDBText(page, treepath::kTextTrueName);
    const std::string text = ReadCDBText(page, treepath::kTextText);
    const std::string voice = ReadCDBText(page, treepath::kTextVoice);
    const int32_t volume = ReadCDBLong(page, treepath::kPageSettingVoiceSettingVolume);
    if (m_textWindow) {
        m_textWindow->ClearText();
        m_textWindow->SetupPage(name.c_str(), trueName.c_str(), voice.c_str(), volume);
        m_textWindow->SetText(text.c_str());
    }
    // Without a voice job the text is still shown; only the replay and the "play" button are left
    // out.
    if (!m_voiceJob) return;
    IQCDBNode* config = m_player ? m_player->GetConfigCDB() : nullptr;
    // This runs on each page change in both modes, so with automatic replay on, scrolling the list
    // also starts voices.
    if (!voice.empty() && ReadCDBText(config, treepath::kControlVoiceAutoReplay) == "enable") ReplayVoice(index);
    if (m_toolbar) m_toolbar->SetButtonEnable("play", !voice.empty());
}

void HistoyScreenJob::ReplayVoice(int32_t index) {
    IQCDBNode* page = FindPageNode(index);
    if (!page || !m_voiceJob) return;
    const std::string trueName = ReadCDBText(page, treepath::kTextTrueName);
    const std::string voice = ReadCDBText(page, treepath::kTextVoice);
    const int32_t volume = ReadCDBLong(page, treepath::kPageSettingVoiceSettingVolume);
    // A job that has closed itself but has not yet left the tree still counts as attached here;
    // Update adds it again once it is out.
    if (!m_voiceJob->IsAttached()) AddChild(m_voiceJob.Get(), kVoicePriority);
    // Stopping first makes the new voice replace the old one instead of following it. A page
    // without a voice therefore also silences what was playing.
    m_voiceJob->StopVoices();
    m_voiceJob->QueueVoices(voice.c_str(), trueName.c_str(), volume);
}

ref_ptr<AvgListControl> HistoyScreenJob::NewPageView() {
    return ref_ptr<AvgListControl>(new AvgHistoryPageview(m_player.Get(), m_history.Get(), m_screenPicture.Get()));
}

void HistoyScreenJob::Update() {
    QLibJob::Update();
    // A voice job that closed itself at the end of its queue leaves the tree only after
    // this job's update; voices queued on it meanwhile attach it again here.
    if (m_voiceJob && !m_voiceJob->GetQueue().empty() && !m_voiceJob->IsAttached())
        AddChild(m_voiceJob.Get(), kVoicePriority);
    // Kept before the mode handlers run, so the single comparison below catches a change made by
    // either of them.
    const int32_t before = m_index;
    if (m_toolbar) m_toolbar->SetButtonLock(m_mode == Multi);
    // Taken from the toolbar in multi mode too, where it is dropped, so a leftover click does not
    // act after a switch to single mode.
    const std::string toolbarEvent = m_toolbar ? m_toolbar->PopEvent() : std::string();
    if (m_mode == Single)
        UpdateSingle(toolbarEvent);
    else
        UpdateMulti();

    Devices devices = GetDevices();
    IQInput* input = devices.input.Get();
    bool closeClicked = false;
    if (m_closeButton && m_closeButton->IsOn()) {
        // The button stays on until it is reset; without this each later frame would post another
        // "cancel".
        m_closeButton->SetOn(false);
        closeClicked = true;
    }
    if (ButtonPressed(input, BacklogKey::Cancel) || closeClicked) PostEvent("cancel", 0);
    // The key and the tree flag share one branch, so one update posts at most one "hide".
    if (ButtonPressed(input, BacklogKey::Hide))
        PostEvent("hide", 0);
    else if (m_input && ReadCDBLong(m_input.Get(), "hide") != 0)
        PostEvent("hide", 0);

    if (m_index != before) {
        if (m_toolbar) {
            // With five pages "prev" is off at index 4, the oldest, and "next" is off at index 0,
            // the newest.
            m_toolbar->SetButtonEnable("prev", m_index != m_count - 1);
            m_toolbar->SetButtonEnable("next", m_index != 0);
        }
        LoadHistoryPage(m_index);
        if (m_mode == Single && m_toolbar) m_toolbar->SetButtonEnable("load", CanResumeFrom(m_index));
    }

    // Handled last, so this frame's input and index change are finished under the old mode and the
    // new mode starts with the next update.
    if (m_modeButton && m_modeButton->IsOn()) {
        m_modeButton->SetOn(false);
        SwitchMode();
    }
}

void HistoyScreenJob::UpdateSingle(const std::string& toolbarEvent) {
    IQInput* input = GetDevices().input.Get();
    std::string event = toolbarEvent;
    int32_t hold = 0;
    // The first stepped key in this order wins and replaces the toolbar's event; the hold time
    // stays 0 for a toolbar click, which therefore moves one page.
    for (uint32_t code : {BacklogKey::Down, BacklogKey::Right, BacklogKey::PageDown}) {
        if (!ButtonStepped(input, code)) continue;
        // At index 0 or 1 Page Down closes the backlog, while Down and Right still step to page 0
        // and stop there.
        if (code == BacklogKey::PageDown && m_index <= 1) {
            // Paging past the newest pages closes the backlog.
            PostEvent("cancel", 0);
        } else {
            event = "next";
            hold = input->GetHoldTime(code);
        }
        break;
    }
    // From index 5 a key held longer than kFastHold goes to 3, a short press to 4. From index 1 a
    // held key gives max(-1, 0) = 0.
    if (event == "next") m_index = std::max(m_index - (hold > kFastHold ? 2 : 1), 0);
    for (uint32_t code : {BacklogKey::Up, BacklogKey::Left, BacklogKey::PageUp}) {
        if (!ButtonStepped(input, code)) continue;
        event = "prev";
        hold = input->GetHoldTime(code);
        break;
    }
    // Stops at the oldest page: with five pages, a held key at index 3 gives min(5, 4) = 4. The
    // step toward newer pages has already been applied, so keys of both directions in one frame
    // both count.
    if (event == "prev") m_index = std::min(m_index + (hold > kFastHold ? 2 : 1), m_count - 1);
    const bool voiceRequested = m_input && ReadCDBLong(m_input.Get(), "voiceplay") != 0;
    if (event == "play" || voiceRequested) {
        ReplayVoice(m_index);
        // Cleared once served, so one request plays the voice once.
        if (m_input) m_input->CreateLong("voiceplay")->Set(0);
    }
    // The index test keeps a backlog without pages from posting a "load".
    if (event == "load" && m_index >= 0) PostEvent("load", m_index);
}

void HistoyScreenJob::UpdateMulti() {
    // Created on the first update in multi mode. NewPageView is virtual, and a call from the
    // constructor would not reach a subclass's version.
    if (!m_pageView) {
        m_pageView = NewPageView();
        if (m_pageView) AddChild(m_pageView.Get(), kPageViewPriority);
    }
    AvgUICallbackStatus status;
    // One list event is taken per frame; further ones wait for the next update.
    const bool hasStatus = m_pageView && m_pageView->PopEvent(&status);
    const std::string listEvent = hasStatus ? status.name : std::string();

    Devices devices = GetDevices();
    IQInput* input = devices.input.Get();
    const int32_t wheel = devices.mouse ? devices.mouse->GetWheel() : 0;
    int32_t hold = 0;
    bool next = false, prev = false;
    int32_t steps = 0;
    // The first source that asks for a direction gives the step count.
    auto pick = [&](bool* direction, uint32_t arrow1, uint32_t arrow2, bool wheelHere, uint32_t pageKey,
                    const char* listName) {
        if (ButtonStepped(input, arrow1)) {
            steps = 1, hold = input->GetHoldTime(arrow1);
        } else if (ButtonStepped(input, arrow2)) {
            steps = 1, hold = input->GetHoldTime(arrow2);
        } else if (wheelHere) {
            // Comes before the page key because turning the wheel also raises the Page Up and Page
            // Down buttons, which would count as ten steps. A wheel value of -240 gives 2 steps,
            // and less than one notch gives 0.
            steps = std::abs(wheel / kWheelNotch);
        } else if (ButtonStepped(input, pageKey)) {
            steps = kPageKeySteps, hold = input->GetHoldTime(pageKey);
        } else if (listEvent == listName) {
            steps = 1;
        } else {
            // No source asked for this direction, so its flag stays false and the step count is
            // not used.
            return;
        }
        *direction = true;
    };
    pick(&next, BacklogKey::Down, BacklogKey::Right, wheel < 0, BacklogKey::PageDown, "btn_down");
    const int32_t nextSteps = steps;
    steps = 0;
    pick(&prev, BacklogKey::Up, BacklogKey::Left, wheel > 0, BacklogKey::PageUp, "btn_up");
    const int32_t prevSteps = steps;
    // Page Down held longer than kFastHold scrolls 10 * 5 = 50 steps. The wheel and the list's own
    // buttons set no hold time, so on their own they keep factor 1.
    const int32_t factor = hold > kFastHold ? 5 : 1;
    if (m_pageView) {
        if (next) m_pageView->ScrollDown(nextSteps * factor);
        if (prev) m_pageView->ScrollUp(prevSteps * factor);
    }

    // The events below need a value. "btn_up" and "btn_down" were handled above and may come
    // without one.
    if (!hasStatus || status.values.empty()) return;
    const int32_t value = status.values.front();
    if (listEvent == "scr_pick") {
        if (m_pageView) m_pageView->ScrollTo(value);
    } else if (listEvent == "voice") {
        // The value is the page of the card that raised the event, which need not be the current
        // index.
        ReplayVoice(value);
    } else if (listEvent == "load") {
        PostEvent("load", value);
    } else if (listEvent == "screenupdate") {
        // Sets the index alone; Update notices the change and loads that page into the text
        // window.
        m_index = value;
    }
}

void HistoyScreenJob::SwitchMode() {
    if (m_mode == Single) {
        m_mode = Multi;
        // On the first switch there is no view yet, and UpdateMulti creates and attaches it in the
        // next update. The current index carries over between the modes.
        if (m_pageView) AddChild(m_pageView.Get(), kPageViewPriority);
    } else {
        m_mode = Single;
        // The view stays with the screen for the next switch.
        if (m_pageView) m_pageView->Close();
    }
}
