/*
 * Shows one picture full screen above a strip of buttons and runs its own frame loop until the
 * user leaves. MakeEntries turns the slot numbers and seen bits into a map ordered by slot, and
 * WatchCgVariants hangs the buttons from it under one MotherSp. Clicks arrive as a button's on
 * state, which the loop reads and clears before it picks the next entry. MotherSp works out the
 * strip's opacity by itself in its per-frame update, from one counter for the fade and one for the
 * pointer.
 */
#include "game/screens/cg_viewer.h"

#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/screens/screen_transitions.h"
#include "image/lanczos_stretch.h"
#include "scenario/sc_buttons.h"
#include "scenario/scenario_player.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sprite/root_job.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace cgview {

namespace {

// The key that leaves the viewer besides cancel: Right arrow and keypad 6.
constexpr uint32_t kLeaveKey = QLIB_INPUT_RIGHT;

IQInput* Input() { return QLibIfSingleton<IQInput>::Get(IID_IQInput); }

// The text item at path below node, or nullptr when there is none.
// The picture to show full screen: as it is when at least as wide as the screen, else
// stretched to the screen's size (each side by its own scale).
ref_ptr<IQBg> ScreenPicture(const std::string& path) {
    ref_ptr<IQBg> picture = LoadPartsPicture(path.c_str());
    const SIZE screen = GetGameScreenSize();
    const SIZE size = PictureSize(picture.Get());
    // Only the width decides: on a 1280 x 720 screen a 1280 x 600 picture is returned as it is,
    // while a 640 x 720 one is stretched to twice its width. A picture that failed to load is
    // returned as null.
    if (!picture || size.cx >= screen.cx) return picture;
    ref_ptr<IQBg> filled = CreateBg(screen.cx, screen.cy, false, false);
    // When the stretch fails, the picture is still shown at its own size.
    if (!filled || QLibFailed(LanczosStretchBg(picture.Get(), filled.Get()))) return picture;
    return filled;
}

}  // namespace

// ---- variant buttons ----

CgBt::CgBt() : QLibUIButton(ButtonType::Push, true) {}

CgBt::CgBt(const std::string& path) : CgBt() {
    m_picture = NewPictureSprite();
    ref_ptr<IQBg> thumbnail = LoadPartsPicture(path.c_str());
    if (thumbnail) m_picture->SetBg(thumbnail.Get());
    AddChild(m_picture.Get(), 0);
    const SIZE size = PictureSize(thumbnail.Get());
    SetSize(size.cx, size.cy);
}

CgBt::~CgBt() = default;

void CgBt::Update() {
    QLibUIButton::Update();
    SetAlpha(IsFocused() ? 255 : kButtonDimAlpha);
}

// Goes through CgBt's default constructor, so m_picture stays null and GetPictureSprite returns
// null for a placeholder.
CgBtDmy::CgBtDmy() {
    m_box.Reset(new QLibSpriteBox);
    m_box->SetSize(kPlaceholderW, kPlaceholderH);
    m_box->SetColor(96, 96, 96, 160);
    AddChild(m_box.Get(), 0);
    SetSize(kPlaceholderW, kPlaceholderH);
}

CgBtDmy::~CgBtDmy() = default;

// Left empty so that neither the focus dimming of CgBt::Update nor the button's own per-frame step
// runs.
void CgBtDmy::Update() {}

// ---- the strip holder ----

MotherSp::MotherSp() : QLibUIButton(ButtonType::Push, false) {
    const SIZE screen = GetGameScreenSize();
    SetSize(screen.cx, screen.cy);
    SetPosition(0, 0, 0);
    // Phase 0 at time 0 is the start of a fade-out, so the strip opens at full opacity and fades
    // away unless the pointer moves in the bottom third.
    m_strip.Start(0, 0);
    m_pointer.Start(0, 0);
}

MotherSp::~MotherSp() = default;

// Out-of-range times are answered first, which keeps the float within what uint8_t can hold. At
// 150 ms a fade-out gives 255 * (1 - 0.25), cut to 191, and a fade-in gives 127.
uint8_t MotherSp::StripAlpha(int32_t phase, int32_t t) {
    if (phase == 0) {
        if (t >= kStripOutMs) return 0;
        if (t < 0) return 255;
        return uint8_t(255.0f * (1.0f - float(t) / float(kStripOutMs)));
    }
    if (t >= kStripInMs) return 255;
    if (t < 0) return 0;
    return uint8_t(255.0f * float(t) / float(kStripInMs));
}

namespace {

// Turns the fade of fromMs in fromPhase round into the other phase's fade of toMs,
// going on from the opacity shown now; nothing when the counter is in the other phase.
void ReverseFade(QLibTimeCounter& counter, int32_t fromPhase, int32_t fromMs, int32_t toMs) {
    if (counter.GetPhase() != fromPhase) return;
    const int32_t toPhase = 1 - fromPhase;
    // r is what was left of the old fade, and its share of the whole becomes the elapsed time of
    // the new one. A 300 ms fade-in turned at 100 ms has 200 left, so the 600 ms fade-out starts
    // at 400, with the opacity near 85 on both sides. A finished fade leaves nothing, so the
    // opposite one starts at 0.
    const int32_t r = fromMs - counter.GetTime();
    if (r >= fromMs)
        counter.Start(toMs, toPhase);
    else if (r < 0)
        counter.Start(0, toPhase);
    else
        counter.Start(int32_t(float(r) / float(fromMs) * float(toMs)), toPhase);
}

}  // namespace

void MotherSp::Show() { ReverseFade(m_strip, 0, kStripOutMs, kStripInMs); }

void MotherSp::Hide() { ReverseFade(m_strip, 1, kStripInMs, kStripOutMs); }

void MotherSp::Update() {
    QLibUIButton::Update();
    if (IQInput* input = Input()) {
        const bool moved = input->IsMouseMoved();
        // Phase 1 means the pointer is moving, 0 that it rests. The counter restarts only when
        // that changes, so its time in phase 0 is the length of the rest.
        if (moved && m_pointer.GetPhase() == 0)
            m_pointer.Start(0, 1);
        else if (!moved && m_pointer.GetPhase() == 1)
            m_pointer.Start(0, 0);
        const POINT* p = input->GetMousePos();
        const SIZE screen = GetGameScreenSize();
        const bool bottom = p && p->x >= 0 && p->x < screen.cx && p->y >= 2 * screen.cy / 3 && p->y < screen.cy;
        // While the pointer rests in the bottom third for up to kRestMs, neither Show nor Hide is
        // called and the current fade simply runs on.
        if (!bottom)
            Hide();
        else if (m_pointer.GetPhase() == 1)
            Show();
        else if (m_pointer.GetTime() > kRestMs)
            Hide();
    }
    SetAlpha(StripAlpha(m_strip.GetPhase(), m_strip.GetTime()));
}

// ---- the viewer ----

std::map<int32_t, Entry> MakeEntries(IQCDBNode* table, const int32_t numbers[kSlots], uint32_t seen, int32_t* first) {
    std::map<int32_t, Entry> entries;
    if (first) *first = -1;
    for (int32_t i = 0; i < kSlots; ++i) {
        const std::string row = "cg/" + std::to_string(numbers[i]);
        const char* file = FindCDBText(table, (row + "/filename").c_str());
        if (!file) continue;
        Entry entry;
        // Bit i belongs to the slot, not to the CG number: with numbers[3] = 57, bit 3 decides
        // whether row "cg/57" counts as seen.
        if (seen & (1u << i)) {
            // A rejected file name drops the whole slot, whereas a rejected thumbnail costs only
            // the button, and the picture can still be reached by clicking through.
            if (!IsConfinedDataName(file)) continue;
            entry.picture = std::string("pic/") + file;
            const char* thumbnail = FindCDBText(table, (row + "/thumbnail").c_str());
            if (thumbnail && IsConfinedDataName(thumbnail))
                entry.button.Reset(new CgBt(std::string("pic/") + thumbnail));
            if (first && *first < 0) *first = i;
        } else {
            // The picture stays empty here, and that is how the viewer's loop recognises an entry
            // it must not show.
            entry.button.Reset(new CgBtDmy);
        }
        entries.emplace(i, std::move(entry));
    }
    return entries;
}

// For k = 8 on a screen 720 high, the column is 1 and the row 1, giving x = 32 + 224 = 256 and y =
// 720 - 2 * 164 = 392.
POINT ButtonPlace(int32_t k, int32_t screenHeight) {
    return POINT{kStripLeft + kStripStepX * (k % kButtonsPerRow),
                 screenHeight - kStripStepY * (k / kButtonsPerRow + 1)};
}

void WatchCgVariants(const int32_t numbers[kSlots], uint32_t seen) {
    QLibRootJob* root = QLibGetRootJob();
    ref_ptr<QLibSpriteBg> view = NewPictureSprite();
    ref_ptr<MotherSp> strip(new MotherSp);
    if (root) {
        root->AddChild(view.Get(), kViewPriority);
        root->AddChild(strip.Get(), kStripPriority);
    }

    IQScPlayer* player = GetScenarioPlayer();
    int32_t firstSlot = -1;
    std::map<int32_t, Entry> entries = MakeEntries(player ? player->GetTableCDB() : nullptr, numbers, seen, &firstSlot);
    // With no seen slot this is end(), so the loop below is skipped and the function goes straight
    // to closing its sprites.
    auto current = firstSlot < 0 ? entries.end() : entries.find(firstSlot);

    const SIZE screen = GetGameScreenSize();
    // Counts only entries that have a button, so slots without one leave no gap in the strip.
    int32_t k = 0;
    for (auto& [slot, entry] : entries) {
        if (!entry.button) continue;
        strip->AddChild(entry.button.Get(), 0);
        const POINT place = ButtonPlace(k++, screen.cy);
        entry.button->SetPosition(place.x, place.y, 0);
    }

    bool reload = true;
    while (current != entries.end()) {
        if (reload) {
            // Has to come before SetBg, so that the cross fade starts from the old picture.
            PrepareTransition();
            ref_ptr<IQBg> picture = ScreenPicture(current->second.picture);
            view->SetBg(picture.Get());
            RunCrossFade(kFadeMs);
            // Lets the press that chose this picture pass, so that it does not also act on the new
            // one. The break leaves only this wait; the outer loop has its own StepGameFrame test.
            while (Input() && Input()->AnyPressed())
                if (!StepGameFrame()) break;
            reload = false;
        }
        if (IQInput* input = Input())
            if (ButtonPressed(input, ScButton::Cancel) || ButtonPressed(input, kLeaveKey)) break;
        if (strip->IsOn()) {
            strip->SetOn(false);
            // Unseen entries are stepped over. With slots 0 and 2 seen and 1 not, a click on 0
            // leads to 2 and the next click to end(), which the loop condition catches before
            // current is dereferenced again.
            do ++current;
            while (current != entries.end() && current->second.picture.empty());
            reload = true;
        }
        // Runs after the strip's check, so a variant button that is on in the same frame overrides
        // the step to the next picture. Placeholders are switched off too but choose nothing.
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            CgBt* button = it->second.button.Get();
            if (!button || !button->IsOn()) continue;
            button->SetOn(false);
            if (it->second.picture.empty()) continue;
            current = it;
            reload = true;
        }
        if (!StepGameFrame()) break;
    }

    // Must come before the sprites are closed, so that the caller's transition starts from the
    // last picture.
    PrepareTransition();
    // Leaving the tree now: the job tree would drop them at the next frame anyway.
    for (auto& [slot, entry] : entries)
        if (entry.button) entry.button->Close();
    strip->Close();
    view->Close();
}

}  // namespace cgview
