// Page play and page check.
//
// PlayPage brings the stage from the previous page to this one (planes, scene fade or
// zoom, stands, music, voice, text) and then waits frame by frame until the user,
// skipping, the page's own time or a request ends it. CheckPage checks what playing a
// row would need without playing it.
//
// Rules beyond the plain sequence:
//   - the stands of a page are arranged exactly once, whichever way its planes change
//     (a page with dynamic plane changes included);
//   - waiting for stand moves re-reads the wait level every frame (a move's end clears
//     it) and gives up after kStandWaitLimitMs, so a move that can never end does not
//     hold the page;
//   - the page control record never holds a time below 0, and a page that the user may
//     not advance always has a time (EvalPageFlags), so every page has a way to end;
//   - a voice keeps the page from advancing by itself at most kVoiceHoldLimitMs;
//   - without a current application (no frames) the page does not wait at all.
#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/string_util.h"
#include "scenario/sc_buttons.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "shell/scene_fader.h"
#include "sprite/root_job.h"
#include "stage/cross_fade.h"
#include "stage/director.h"
#include "stage/stage_startup.h"
#include "stage/stand_mng.h"
#include "stage/transition.h"
#include "storage/stream_mng.h"

namespace {

// Longest wait for stand moves before the page goes on.
constexpr uint32_t kStandWaitLimitMs = 30000;
// Longest time a playing voice keeps the page from advancing by itself.
constexpr uint32_t kVoiceHoldLimitMs = 60000;
// Priorities of the text window under the stage sprite and, raised, under the root job.
constexpr int32_t kTextWindowPriority = 100;
constexpr int32_t kRaisedWindowPriority = 10001;

std::string Text(IQCDBNode* node, const char* path) {
    if (!node) return std::string();
    IQCDBDataString* s = node->CreateString(path);
    return s && s->Get() ? std::string(s->Get()) : std::string();
}

int32_t Long(IQCDBNode* node, const char* path) {
    if (!node) return 0;
    IQCDBDataLong* v = node->CreateLong(path);
    return v ? v->Get() : 0;
}

bool IsSceneFading() {
    IQSceneFader* fader = GetStageSceneFader();
    return fader && fader->IsFading();
}

// Whether one of the buttons that advance a page was pressed in this frame.
bool AdvancePressed() {
    IQInput* input = QLibIfSingleton<IQInput>::Get(IID_IQInput);
    for (uint32_t code : {ScButton::Advance, ScButton::PageDown, ScButton::CtrlSkip, ScButton::SkipToMenu})
        if (ButtonPressed(input, code)) return true;
    return false;
}

// Whether a widget takes this frame's input instead of the page: it has the focus, or the
// click went to a disabled one (a greyed button under the pointer).
bool WidgetTakesInput() {
    QLibRootJob* root = QLibGetRootJob();
    return root && (root->GetFocus() || root->IsClickOnDisabled());
}

}  // namespace

struct QLibScDirector::PageState {
    bool windowRaised = false;
};

void QLibScDirector::PageStateDeleter::operator()(PageState* state) const { delete state; }

QLibScDirector::PageState& QLibScDirector::Page() {
    if (!m_pageState) m_pageState.reset(new PageState);
    return *m_pageState;
}

// What the steps of one PlayPage share.
struct QLibScDirector::PagePlay {
    PagePlay(IQScPlayer* player, QLibStandMng* stands, QLibScTextWindow* window, PageState& state, PageControl& control)
        : player(player), stands(stands), window(window), state(state), control(control) {}

    IQScPlayer* player;
    QLibStandMng* stands;
    QLibScTextWindow* window;
    PageState& state;
    PageControl& control;
    IQCDBNode* page = nullptr;
    IQCDBNode* previous = nullptr;
    std::string text;   // the page's text ("text/text")
    bool hide = false;  // the page hides the text window
    bool standsArranged = false;
    bool waitForStands = true;

    // Arranges the stands unless that was done on this page, finishing the moves up to
    // finishLevel (0: none).
    void ArrangeStandsOnce(int32_t finishLevel) {
        if (stands && !standsArranged) {
            stands->ArrangeStands();
            if (finishLevel > 0) stands->FinishMoves(finishLevel);
        }
        standsArranged = true;
    }
};

QLIB_SC_SEQ_RESULT QLibScDirector::PlayPage() {
    IQScPlayer* player = GetPlayer();
    if (!player) return QLIB_SC_SEQ_CONTINUE;
    PagePlay play(player, GetStandMng(), GetTextWindow(), Page(), GetPageControl());
    play.state.windowRaised = false;
    ResetStandModeAndRunPageEffects(play);
    PreparePagePictures(play.page, play.previous);
    AddToBacklogAndReadWindowFlags(play);
    if (play.stands) play.stands->SelectMode(play.page, play.previous);
    ChangePlanes(play);
    ArrangeStandsAndWaitForMoves(play);
    PlayPageMusic(play.page, play.previous);
    PlayPageVoice(play);
    GetPageClock().Start(0, 0);
    ShowPageText(play);
    const QLIB_SC_SEQ_RESULT result = WaitForPageEnd(play);
    EndPage(play);
    return result;
}

// The stand mode, the page control record and the page's effect lines and continual
// effects (which may change the page: the record is read again after them).
void QLibScDirector::ResetStandModeAndRunPageEffects(PagePlay& play) {
    if (play.stands) play.stands->ResetMode();
    EvalPageFlags(play.player->GetPageCDB());
    RunContinualEffects(play.player->GetPageCDB());
    EvalPageFlags(play.player->GetPageCDB());
    play.page = play.player->GetPageCDB();
    play.previous = play.player->GetPrevPageCDB();
}

// The backlog entry of a page with text, the hide flag, and the nonwait default of the
// scene fade (1 unless the page gives a number).
void QLibScDirector::AddToBacklogAndReadWindowFlags(PagePlay& play) {
    IQCDBNode* page = play.page;
    play.text = Text(page, treepath::kTextText);
    if (!play.text.empty()) play.player->AddHistoryPage(page, play.control.closesText != 0);
    play.hide = Long(page, treepath::kPageSettingWindowHide) != 0;
    if (page) {
        IQCDBData* nonwait = page->GetData(treepath::kPageSettingSceneFadeNonwait);
        if (!nonwait || nonwait->GetType() != QLIB_CDB_LONG) {
            page->RemoveData(treepath::kPageSettingSceneFadeNonwait);
            page->CreateLong(treepath::kPageSettingSceneFadeNonwait)->Set(1);
        }
    }
}

// The planes of the page: exactly one way runs (hurried while skipping, a dynamic
// change, a plain cross fade when the planes stay, a scene fade with or without
// waiting for the text window), and the stands are arranged once. Where the planes
// change, the pictures prepared for them are waited for first, frame by frame, before
// the screen is captured for the fade.
void QLibScDirector::ChangePlanes(PagePlay& play) {
    IQCDBNode* page = play.page;
    IQCDBNode* previous = play.previous;
    const bool hide = play.hide;
    if (play.control.fastForward && play.player->GetSkipMode() >= 2) {
        AwaitPagePictures();
        ApplyPlanes(page, previous, 0);
        ShowTextWindow(hide, 0);
        play.ArrangeStandsOnce(2);
        play.waitForStands = false;
    } else if (Long(page, treepath::kPageSettingSceneFadeDynamic) != 0) {
        AwaitPagePictures();
        ApplyPlanes(page, previous, 700);
        ShowTextWindow(hide, 700);
    } else if (const uint32_t mask = ComparePlanes(page, previous); mask == 0) {
        PrepareTransition();
        ApplyPlanes(page, previous, 0);
        RunTransition(new SfCrossFade(4), 0);
    } else if (Long(page, treepath::kPageSettingSceneFadeNonwait) == 0) {
        AwaitPagePictures();
        PrepareTransition();
        WaitFrame();
        ApplyPlanes(page, previous, 0);
        ShowTextWindow(hide, 0);
        play.ArrangeStandsOnce(3);
        WaitFrame();
        SceneFade(page, mask);
        ZoomTransition(page, previous);
    } else {
        ShowTextWindow(hide, 700);
        RaiseTextWindow(play);
        WaitFrame();
        AwaitPagePictures();
        PrepareTransition();
        WaitFrame();
        ApplyPlanes(page, previous, 0);
        WaitFrame();
        SceneFade(page, mask);
        ZoomTransition(page, previous);
    }
}

// The text window goes above the stage for the scene fade (back at the page's end or
// when a request is served).
void QLibScDirector::RaiseTextWindow(PagePlay& play) {
    if (!play.window) return;
    QLibDebugChannel().Printf("%s", "ウインドウのオーダーを一時的に引き上げる");
    if (QLibRootJob* root = QLibGetRootJob()) {
        root->AddChild(play.window, kRaisedWindowPriority);
        play.state.windowRaised = true;
    }
}

void QLibScDirector::LowerTextWindow(PagePlay& play) {
    if (play.state.windowRaised && play.window && GetStageSprite()) {
        GetStageSprite()->AddChild(play.window, kTextWindowPriority);
        play.state.windowRaised = false;
    }
}

// The stands, and the wait for their moves: the level is read again every frame, since
// the end of a move clears it.
void QLibScDirector::ArrangeStandsAndWaitForMoves(PagePlay& play) {
    if (!play.waitForStands) return;
    play.ArrangeStandsOnce(0);
    QLibStandMng* stands = play.stands;
    if (stands && stands->GetWaitLevel() > 0) {
        QLibTimeCounter waited;
        waited.Start(0, 0);
        while (HasCurrentApp() && stands->HasMoves() && stands->GetWaitLevel() > play.player->GetSkipMode() &&
               waited.GetTime() < int32_t(kStandWaitLimitMs))
            WaitFrame();
        stands->SetWaitLevel(0);
    }
    WaitFrame();
}

// The voice of the page, unless skipping past it.
void QLibScDirector::PlayPageVoice(PagePlay& play) {
    const int32_t effectiveSkip = GetEffectiveSkipMode();
    const bool skippingVoice = effectiveSkip >= 3 || (effectiveSkip >= 2 && !play.control.closesText);
    const std::string voice = Text(play.page, treepath::kTextVoice);
    QLibScVoiceMng* voices = GetVoiceMng();
    if (skippingVoice || voice.empty() || !voices) return;
    voices->Load(voice.c_str(), Text(play.page, treepath::kTextTrueName).c_str(),
                 Long(play.page, treepath::kPageSettingVoiceSettingVolume));
    voices->Play();
}

void QLibScDirector::ShowPageText(PagePlay& play) {
    QLibScTextWindow* window = play.window;
    IQCDBNode* page = play.page;
    if (play.text.empty() || !window) return;
    ShowTextWindow(false, 700);
    window->SetupPage(Text(page, treepath::kTextName).c_str(), Text(page, treepath::kTextTrueName).c_str(),
                      Text(page, treepath::kTextVoice).c_str(), Long(page, treepath::kPageSettingVoiceSettingVolume));
    window->SetText(play.text.c_str());
    window->StartEffect("text_effect");
    if (play.control.fastForward && Text(play.player->GetConfigCDB(), treepath::kViewTextSpeed) == "high")
        window->SetEffectDone(3);
    if (play.control.autoAdvance) play.control.waitTime = AutoPlayDelay(play.text.c_str());
}

// The wait, frame by frame, until the user, skipping, the page's time or a request ends
// the page.
QLIB_SC_SEQ_RESULT QLibScDirector::WaitForPageEnd(PagePlay& play) {
    IQScPlayer* player = play.player;
    QLibScTextWindow* window = play.window;
    PageControl& control = play.control;
    QLibScVoiceMng* voices = GetVoiceMng();
    QLibTimeCounter& clock = GetPageClock();
    for (;;) {
        ClearNextPageRequest();
        // Without an application no frame passes and nothing could end the wait.
        if (!HasCurrentApp()) break;
        WaitFrame();
        const bool settled = !IsAnyLayerChanging() && !IsSceneFading();
        if (control.fastForward && player->GetSkipMode() >= 1) {
            if (window) window->SetEffectDone(3);
            if (play.stands) play.stands->FinishMoves(1);
        }
        if (play.text.empty() || !window) {
            if (settled) break;
            continue;
        }
        if (window->IsEffectRunning()) {
            if (GetEffectiveSkipMode() >= 1) {
                window->SetEffectDone(3);
                if (play.stands) play.stands->FinishMoves(1);
            }
            continue;
        }
        if (control.userAdvance) {
            bool ends = false;
            if (ServePageRequests(play, &ends) == QLIB_SC_SEQ_EXIT) return QLIB_SC_SEQ_EXIT;
            if (ends) break;
        }
        const int32_t skip = GetEffectiveSkipMode();
        if (skip >= 3 || (skip >= 2 && !control.closesText)) break;
        if (IsNextPageRequested()) break;
        const uint32_t elapsed = uint32_t(clock.GetTime());
        const bool voicePlaying = voices && voices->IsPlaying() && elapsed < kVoiceHoldLimitMs;
        if (control.waitTime > 0 && !voicePlaying && settled && elapsed > uint32_t(control.waitTime)) break;
    }
    return QLIB_SC_SEQ_CONTINUE;
}

// A waiting page that the user may advance: a pending request is served (the page's
// own wait ends with it, and auto play gives it a new one); ends is set when the page
// is to end (next page asked for, or an advance button).
QLIB_SC_SEQ_RESULT QLibScDirector::ServePageRequests(PagePlay& play, bool* ends) {
    IQScPlayer* player = play.player;
    QLibScTextWindow* window = play.window;
    PageControl& control = play.control;
    if (player->GetPendingRequest()) {
        window->SetWaitCursorVisible(false);
        LowerTextWindow(play);
        control.waitTime = 0;
        player->MakeThumbnailQuiet();
    }
    const QLIB_SC_SEQ_RESULT r = player->DispatchRequest();
    if (control.waitTime == 0 && m_autoPlayStatePath.ReadOrCreateLong(player->GetSystemCDB()) == 1) {
        GetPageClock().Start(0, 0);
        control.waitTime = AutoPlayDelay(play.text.c_str());
    }
    if (r == QLIB_SC_SEQ_EXIT) return r;
    window->SetWaitCursorVisible(true);
    // The buttons first: the root job is looked up only in a frame where one went down.
    *ends = IsNextPageRequested() || (AdvancePressed() && !WidgetTakesInput());
    return QLIB_SC_SEQ_CONTINUE;
}

// The end of the page: the scene fade stopped, text and moves finished, the thumbnail,
// the voice stopped when the settings say so, the music fade finished, the text cleared
// when the page closes it, and the text window back in its place.
void QLibScDirector::EndPage(PagePlay& play) {
    QLibScTextWindow* window = play.window;
    QLibScVoiceMng* voices = GetVoiceMng();
    if (window) window->SetWaitCursorVisible(false);
    if (IsSceneFading()) {
        WaitFrame();
        if (IQSceneFader* fader = GetStageSceneFader()) fader->Stop();
        WaitFrame();
    }
    if (window) window->SetEffectDone(3);
    if (play.stands) play.stands->FinishMoves(1);
    FinishLayerChanges();
    if (!play.text.empty()) play.player->MakeThumbnailQuiet();
    WaitFrame();
    if (Text(play.player->GetConfigCDB(), treepath::kSoundStopVoicePageend) == "enable" && voices) voices->Stop(300);
    if (QLibScMusicMng* music = GetMusicMng()) music->FinishFade();
    if (play.control.closesText && window) window->ClearText();
    LowerTextWindow(play);
    DropPagePictures();
    WaitFrame();
}

// ---- Page check ----

namespace {

bool HasTextItem(IQCDBNode* table, const std::string& path) {
    IQCDBData* d = table ? table->GetData(path.c_str()) : nullptr;
    return d && d->GetType() == QLIB_CDB_STRING;
}

bool HasLongItem(IQCDBNode* node, const std::string& path) {
    IQCDBData* d = node ? node->GetData(path.c_str()) : nullptr;
    return d && d->GetType() == QLIB_CDB_LONG;
}

bool StreamOpens(const std::string& path) { return bool(OpenStream(path.c_str())); }

}  // namespace

HRESULT QLibScDirector::CheckPage(IQScPlayer* player, IQCDBNode* row, void*) {
    // The given player is the director's for the time of the call.
    ref_ptr<IQScPlayer> kept(GetPlayer());
    struct Restore {
        QLibScDirector* director;
        ref_ptr<IQScPlayer>& player;
        ~Restore() { director->SetPlayer(player.Get()); }
    } restore{this, kept};
    SetPlayer(player);
    if (!row || !player) return QLIB_S_OK;
    if (!Text(row, treepath::kSequenceCommand).empty()) return QLIB_S_OK;

    // Effect lines in check mode.
    if (IQCDBNode* lines = row->FindNode(treepath::kEffectLine)) {
        std::vector<ref_ptr<IQCDBNode>> children;
        QLibCDBEnum* e = lines->BeginChild();
        while (IQCDBNode* child = lines->NextChild(e)) children.emplace_back(child);
        lines->EndChild(e);
        for (auto& child : children) ExecEffectLine(child.Get(), row, true);
    }

    // Name and text against the text window.
    const std::string name = Text(row, treepath::kTextName);
    const std::string text = Text(row, treepath::kTextText);
    if (QLibScTextWindow* window = GetTextWindow()) {
        window->SetupPage(name.c_str(), Text(row, treepath::kTextTrueName).c_str(), nullptr, 0);
        window->SetText(text.c_str());
        if (window->IsNameOverflow()) ReportError("名前がはみ出している:%s", name.c_str());
        if (window->IsTextOverflow()) ReportError("テキストがはみ出している:%s", text.c_str());
        window->ClearText();
    }

    // Pictures and stands against the data tables.
    IQCDBNode* table = player->GetTableCDB();
    IQCDBNode* plane = row->FindNode("plane");
    const int32_t bg = Long(plane, treepath::kBgNo);
    if (bg != 0 && !HasTextItem(table, QLibFormatString("bg/%d/filename", bg)))
        ReportError("未定義のＢＧが使用されている:%d", bg);
    const int32_t cg = Long(plane, treepath::kCgNo);
    if (cg != 0 && !HasTextItem(table, QLibFormatString("cg/%d/filename", cg)))
        ReportError("未定義のＣＧが使用されている:%d", cg);
    for (int32_t i = 0; i < 10; ++i) {
        const std::string stand = Text(plane, QLibFormatString("stand/%d/name", i).c_str());
        if (stand.empty()) continue;
        std::string cloth = Text(plane, QLibFormatString("stand/%d/cloth", i).c_str());
        const int32_t face = Long(plane, QLibFormatString("stand/%d/face", i).c_str());
        const std::string base = "stand/" + stand;
        if (!HasTextItem(table, base + "/stx")) {
            if (stand != "n") ReportError("未定義のキャラＩＤが使用されている:%s", stand.c_str());
            continue;
        }
        if (!cloth.empty()) {
            if (cloth == "default" && HasTextItem(table, base + "/default_cloth"))
                cloth = GetCDBString(table, (base + "/default_cloth").c_str())->Get();
            const std::string map = base + "/face_map/" + cloth;
            if (!table->FindNode(map.c_str()))
                ReportError("未定義の服装ＩＤが使用されている:%s", cloth.c_str());
            else if (!HasLongItem(table, map + "/" + std::to_string(face)))
                ReportError("未定義の表情番号が使用されている:%d", face);
            continue;
        }
        IQCDBNode* maps = table->FindNode((base + "/face_map").c_str());
        if (!maps) {
            ReportError("テーブルデータが異常:%s", stand.c_str());
            continue;
        }
        bool found = false;
        QLibCDBEnum* e = maps->BeginChild();
        while (IQCDBNode* child = maps->NextChild(e))
            if (HasLongItem(child, std::to_string(face))) {
                found = true;
                break;
            }
        maps->EndChild(e);
        if (!found) ReportError("未定義の表情番号が使用されている:%d", face);
    }

    // Voice files, when the system asks for it.
    const std::string voice = Text(row, treepath::kTextVoice);
    if (Long(player->GetSystemCDB(), treepath::kCheckAvgBehaviorCheckFileexist) == 1 && !voice.empty()) {
        for (const std::string& file : QLibScVoiceMng::SplitCell(voice.c_str())) {
            const std::string path = ConfinedDataPath("voice", file);
            // A name that would leave the voice folder counts as missing.
            if (path.empty() || (!StreamOpens(path) && !StreamOpens(path + ".wav") && !StreamOpens(path + ".ogg")))
                ReportError("ボイスファイルが存在しない:%s", file.c_str());
        }
    }
    return QLIB_S_OK;
}
