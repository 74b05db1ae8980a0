// The engine's history screen (see history_screen.h).
#include "stage/history_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/if_singleton.h"
#include "image/bg_info.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "shell/input.h"
#include "shell/input_buttons.h"
#include "sound/sc_voice_mng.h"
#include "sprite/pattern_sprite.h"
#include "sprite/sprite_factories.h"
#include "storage/cdb_access.h"

namespace {

constexpr const char* kBasePicture = "pic/parts/history/history_base.png";
constexpr const char* kSelectPicture = "pic/parts/history/history_select.png";
constexpr uint32_t kLoadOption = 5;
// The easing factor 6.25e-06 in HisotryTextJob::Update is 1 / (400 * 400), so it has to change
// together with this value.
constexpr int32_t kScrollTime = 400;

// The logical buttons the screen reads.
enum : uint32_t {
    kMouseLeft = KeyButton::MouseLeft,
    kKeyUp = QLIB_INPUT_UP,
    kKeyDown = QLIB_INPUT_DOWN,
    kKeyLeft = QLIB_INPUT_LEFT,
    kKeyRight = QLIB_INPUT_RIGHT,
    kPageUp = ScButton::PageUp,      // Page Up, the wheel turned away from the user
    kPageDown = ScButton::PageDown,  // Page Down, the wheel turned toward the user
    kCancel = ScButton::Cancel,      // Escape, the right mouse button
};

IQInput* Input() { return QLibIfSingleton<IQInput>::Get(IID_IQInput); }

// Steps of a held key: 1, or 2 after a second held.
int32_t KeySteps(IQInput* input, uint32_t code) { return input->GetHoldTime(code) > 1000 ? 2 : 1; }

// Without a picture the rectangle stays all zero, so whatever is placed by it ends up at the
// origin with no size.
RECT LayerRect(IQBg* picture, const char* layer) {
    RECT r{};
    if (picture) GetBgLayerRect(picture, layer, 0, &r);
    return r;
}

// A type 2 button over a pattern sprite of the picture with the six state frames.
ref_ptr<QLibBasicButton> MakeButton(const char* file) {
    static const int32_t frames[6] = {0, 1, 2, 3, 4, 5};
    ref_ptr<IQBg> picture = LoadBg(file, kLoadOption);
    ref_ptr<QLibSpriteParts> pattern(new QLibSpritePattern(picture.Get(), 0, frames));
    return ref_ptr<QLibBasicButton>(new QLibBasicButton(pattern.Get(), ButtonType::OneShot));
}

}  // namespace

HistorySelectSpriteParts::HistorySelectSpriteParts() : m_picture(CreateSpriteBg()) {
    if (m_picture) AddChild(m_picture.Get(), 0);
}

HistorySelectSpriteParts::~HistorySelectSpriteParts() = default;

// Compares the size with the one of the previous call, so the costly stretch runs only after a
// change. The new size is stored before the picture is checked, so a failed load is not tried
// again every frame.
void HistorySelectSpriteParts::Update() {
    QLibSpriteParts::Update();
    int32_t width = 0, height = 0;
    GetSize(&width, &height);
    if (width == m_lastWidth && height == m_lastHeight) return;
    m_lastWidth = width;
    m_lastHeight = height;
    if (!m_picture) return;
    ref_ptr<IQBg> source = LoadBg(kSelectPicture, kLoadOption);
    // A missing source or a width or height of zero or less skips the zoom and hands a null
    // picture to SetBg.
    ref_ptr<IQBg> zoomed =
        source && width > 0 && height > 0 ? CreateZoomBg(source.Get(), nullptr, width, height) : ref_ptr<IQBg>();
    m_picture->SetBg(zoomed.Get());
}

// Order matters here: the font and the text area have to be set before the sample entry is
// measured at the end, because CreateEntrySprite reads both.
HisotryTextJob::HisotryTextJob(IQScPlayer* player, IQCDBNode* history, const FontDesc* font)
    : m_history(history), m_player(player), m_hasFont(font != nullptr) {
    if (font) m_font = *font;
    m_voices.Attach(new QLibScVoiceMng(player));
    // A negative maximum counts as zero. The vector gets its full size once and is not resized
    // later, so entries keep their addresses while LoadEntries fills them in.
    m_maximum = std::max(0, ReadOrCreateCDBLong(history, treepath::kInfoMax));
    m_entries.resize(size_t(m_maximum));

    ref_ptr<IQBg> base = LoadBg(kBasePicture, kLoadOption);
    m_textArea = LayerRect(base.Get(), "%text");
    m_base = CreateSpriteBg();
    if (m_base) {
        m_base->SetBg(base.Get());
        AddChild(m_base.Get(), 0);
    }

    m_highlight.Reset(new HistorySelectSpriteParts);
    // A provisional size; Update sets the text area's width and the selected entry's height when
    // it first sees the selection.
    m_highlight->SetSize(100, 100);
    m_highlightButton.Reset(new QLibBasicButton(m_highlight.Get(), ButtonType::OneShot));
    m_highlightButton->SetClipRect(&m_textArea);
    AddChild(m_highlightButton.Get(), 20);

    static const char* const files[kButtonCount] = {
        "pic/parts/history/history_btn_up.png", "pic/parts/history/history_btn_down.png",
        "pic/parts/history/history_btn_exit.png", "pic/parts/history/history_btn_play.png"};
    static const char* const layers[kButtonCount] = {"%up", "%down", "%exit", "%play"};
    for (int32_t i = 0; i < kButtonCount; ++i) {
        m_buttons[i] = MakeButton(files[i]);
        AddChild(m_buttons[i].Get(), 10);
        const RECT r = LayerRect(base.Get(), layers[i]);
        m_buttons[i]->SetPosition(r.left, r.top, 0);
    }

    static const int32_t knobFrames[6] = {0, 1, 2, 3, -1, -1};
    ref_ptr<IQBg> knobPicture = LoadBg("pic/parts/history/history_slider_pick.png", kLoadOption);
    ref_ptr<QLibSpriteParts> knob(new QLibSpritePattern(knobPicture.Get(), 0, knobFrames));
    m_slider.Reset(new QLibBasicSlider(nullptr, knob.Get(), false));
    // The track is the smallest rectangle that holds both the highest and the lowest knob
    // position, whichever of the two layers lies above the other.
    const RECT up = LayerRect(base.Get(), "%pick_up"), down = LayerRect(base.Get(), "%pick_down");
    const RECT track{std::min(up.left, down.left), std::min(up.top, down.top), std::max(up.right, down.right),
                     std::max(up.bottom, down.bottom)};
    m_slider->SetSize(track.right - track.left, track.bottom - track.top);
    m_slider->SetPosition(track.left, track.top, 0);
    AddChild(m_slider.Get(), 10);

    // The height of a full sample entry: with a measured height every entry takes it
    // and no sprite has to be made to measure one.
    HistoryEntry sample;
    // The sample is a name line plus 100 characters of text, ten groups of nine circles and a
    // filled one.
    sample.name = "テストの名前";
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 9; ++j) sample.text += "○";
        sample.text += "●";
    }
    // Although CreateEntrySprite is virtual, a call from the constructor runs this class's
    // version, so an override in a derived class does not affect the measured height. If the
    // height stays 0, LoadEntries measures each entry by itself.
    if (ref_ptr<QLibTextSprite> sprite = CreateEntrySprite(sample)) {
        sprite->Layout();
        int32_t w = 0, h = 0;
        sprite->GetSize(&w, &h);
        m_rowHeight = std::max(0, h);
    }
}

HisotryTextJob::~HisotryTextJob() = default;

void HisotryTextJob::OnStart() {
    QLibJob::OnStart();
    // No valid index equals -1, so the next Update treats the selection as new, starts its scroll
    // and creates the sprites.
    m_shownIndex = -1;
}

void HisotryTextJob::OnEnd() {
    OnDetach();
    QLibJob::OnEnd();
}

void HisotryTextJob::OnDetach() {
    if (m_voices) m_voices->Stop(0);
}

// The sprite is returned without a layout; a caller that needs its height calls Layout before
// GetSize.
ref_ptr<QLibTextSprite> HisotryTextJob::CreateEntrySprite(const HistoryEntry& entry) {
    ref_ptr<QLibTextSprite> sprite(new QLibTextSprite);
    sprite->SetLayoutMode(false, true);
    sprite->SetSize(m_textArea.right - m_textArea.left, 1);
    sprite->SetMargins(10, 10, 5, 5);
    if (m_hasFont) sprite->SetFont(m_font);
    if (!entry.name.empty()) {
        sprite->AddTaggedText(entry.name.c_str());
        sprite->AddNewLine();
    }
    sprite->AddTaggedText(entry.text.c_str());
    return sprite;
}

void HisotryTextJob::PlayVoice(const HistoryEntry& entry) {
    if (!m_voices) return;
    // Stopping first ends the previous entry's voice, so stepping through the list does not leave
    // two playing.
    m_voices->Stop(0);
    m_voices->Load(entry.voice.c_str(), entry.name.c_str(), entry.volume);
    m_voices->Play();
}

// Continues where the last call stopped: m_loaded is the length of the loaded run at the front of
// m_entries. Until that run reaches m_maximum, each call reads the page count again, so pages
// added in the meantime are picked up.
void HisotryTextJob::LoadEntries() {
    if (m_entries.empty() || m_loaded == m_maximum) return;
    // The page count is bounded by the entry vector: a node whose "info/num" exceeds
    // "info/max" never makes the loop write past the list.
    const int32_t num = std::min(ReadOrCreateCDBLong(m_history.Get(), treepath::kInfoNum), int32_t(m_entries.size()));
    // The range spans all num pages, even those not loaded yet; Navigate therefore clamps the
    // slider's value to the loaded ones.
    m_slider->SetRangeY(std::max(0, num - 1), 0, 1);
    m_slider->SetValueY(m_index);
    int32_t loadedNow = 0;
    for (int32_t i = m_loaded; i < num; ++i) {
        HistoryEntry& e = m_entries[size_t(i)];
        if (e.loaded) continue;
        e.loaded = true;
        IQCDBNode* node = m_history->GetNode(("history/" + std::to_string(i)).c_str());
        e.pageIndex = i;
        e.name = ReadOrCreateCDBText(node, treepath::kTextName);
        e.text = ReadOrCreateCDBText(node, treepath::kTextText);
        e.voice = ReadOrCreateCDBText(node, treepath::kTextVoice);
        e.volume = ReadOrCreateCDBLong(node, treepath::kPageSettingVoiceSettingVolume);
        if (m_rowHeight != 0) {
            e.height = m_rowHeight;
        } else if (ref_ptr<QLibTextSprite> sprite = CreateEntrySprite(e)) {
            sprite->Layout();
            int32_t w = 0, h = 0;
            sprite->GetSize(&w, &h);
            e.height = h;
        }
        // Each top builds on the one before, so entries must be loaded in index order. With
        // heights of 120, entry 0 gets top -120 and entry 1 gets -240.
        e.top = (i > 0 ? m_entries[size_t(i - 1)].top : 0) - e.height;
        m_loaded = std::max(m_loaded, i + 1);
        // Twelve entries in the first call, three in each later one: a long backlog
        // opens without a pause.
        if (++loadedNow > 2 && i > 10) break;
    }
}

// An empty list gives 0 here and in SelectedHeight, so Update can compute a scroll target without
// a separate check.
int32_t HisotryTextJob::SelectedTop() const {
    return size_t(m_index) < m_entries.size() ? m_entries[size_t(m_index)].top : 0;
}

int32_t HisotryTextJob::SelectedHeight() const {
    return size_t(m_index) < m_entries.size() ? m_entries[size_t(m_index)].height : 0;
}

// Runs once per selection change, not per frame, so the band covers the whole way from start to
// target plus half the text area on both sides. For a 600 high area and a scroll from -60 to -180
// it reaches from -480 up to, but not including, 240.
void HisotryTextJob::UpdateEntrySprites() {
    const int32_t half = (m_textArea.bottom - m_textArea.top) / 2;
    const int32_t low = std::min(m_scrollStart, m_scrollTarget) - half;
    const int32_t high = std::max(m_scrollStart, m_scrollTarget) + half;
    auto inBand = [low, high](int32_t y) { return y >= low && y < high; };
    for (int32_t i = 0; i < m_loaded && size_t(i) < m_entries.size(); ++i) {
        HistoryEntry& e = m_entries[size_t(i)];
        // One edge inside the band is enough to keep an entry, so those cut by the border of the
        // text area still have a sprite.
        if (!inBand(e.top) && !inBand(e.top + e.height)) {
            if (e.sprite) {
                e.sprite->Close();
                e.sprite.Release();
            }
        } else if (!e.sprite) {
            e.sprite = CreateEntrySprite(e);
            if (e.sprite) AddChild(e.sprite.Get(), 10);
        }
    }
}

// One frame runs in a fixed order: load entries, react to a changed selection, advance the scroll,
// then read the input. A selection made by the input therefore starts to scroll in the next frame.
void HisotryTextJob::Update() {
    QLibJob::Update();
    LoadEntries();
    const bool hasEntry = m_loaded > 0 && size_t(m_index) < m_entries.size();
    const int32_t middle = (m_textArea.top + m_textArea.bottom) / 2;

    if (m_index != m_shownIndex) {
        m_scroll.Start(0, 0);
        // Starting from the current position rather than the old target keeps the list from
        // jumping when the selection changes in the middle of a scroll.
        m_scrollStart = m_scrollPos;
        // The target is the middle of the selected entry. With rows of 120, index 0 gives -120 +
        // 60 = -60 and index 1 gives -180.
        m_scrollTarget = SelectedTop() + SelectedHeight() / 2;
        // A jump of more than five rows shows only its last 30 units. With rows of 120, going from
        // -60 to index 10 (target -1260) starts at -1230. This has to happen before
        // UpdateEntrySprites, or the band would need sprites for every entry passed.
        const int32_t far = m_rowHeight != 0 ? m_rowHeight * 5 : 200;
        if (std::abs(m_scrollTarget - m_scrollStart) > far)
            m_scrollStart = m_scrollStart <= m_scrollTarget ? m_scrollTarget - 30 : m_scrollTarget + 30;
        UpdateEntrySprites();
        m_highlight->SetSize(m_textArea.right - m_textArea.left, SelectedHeight());
    }

    // Phase 0 means the scroll is running and phase 1 that it has ended; sprite positions are only
    // recomputed in phase 0.
    if (m_scroll.GetPhase() == 0) {
        const int32_t t = m_scroll.GetTime();
        if (t < kScrollTime) {
            if (m_scrollStart != m_scrollTarget && t >= 0) {
                const float d = float(std::clamp(t, 0, kScrollTime) - kScrollTime);
                // Halfway, at t = 200, f is 1 - 40000 * 6.25e-06 = 0.75, so a scroll from -60 to
                // -180 stands at about -150.
                const float f = 1.0f - d * d * 6.25e-06f;
                m_scrollPos = int32_t((1.0f - f) * float(m_scrollStart) + f * float(m_scrollTarget));
            } else {
                m_scrollPos = m_scrollStart;
            }
        } else {
            // Sets the exact target, free of rounding, and leaves phase 0 so that this branch runs
            // once per selection. Voice replay waits for this point, so entries passed quickly
            // stay silent.
            m_scrollPos = m_scrollStart = m_scrollTarget;
            m_scroll.SetPhase(1);
            const bool hasVoice = hasEntry && !m_entries[size_t(m_index)].voice.empty();
            if (hasVoice && m_player) {
                IQCDBNode* config = m_player->GetConfigCDB();
                if (ReadOrCreateCDBText(config, treepath::kControlVoiceAutoReplay) == "enable")
                    PlayVoice(m_entries[size_t(m_index)]);
            }
            // Refreshed only at rest, so during a scroll the button still shows the previous
            // entry's state. That is why the click handling below checks the voice again.
            m_buttons[kVoice]->SetEnable(hasVoice);
        }
        for (int32_t i = 0; i < m_loaded && size_t(i) < m_entries.size(); ++i) {
            HistoryEntry& e = m_entries[size_t(i)];
            if (!e.sprite) continue;
            int32_t w = 0, h = 0;
            e.sprite->GetSize(&w, &h);
            // Centres the sprite in its row, since its own height h can differ from the row's.
            // With middle 300, top -240, row height 120, h 80 and scroll position -180, the row
            // begins at 240 and the sprite at 260.
            e.sprite->SetPosition(m_textArea.left, middle + e.height / 2 + e.top - h / 2 - m_scrollPos, 0);
            e.sprite->SetClipRect(&m_textArea);
        }
        // Restarted in each frame of the scroll, so the clock measures the time since the list
        // came to rest.
        m_settle.Start(0, 0);
    }

    m_highlightButton->SetPosition(m_textArea.left, SelectedTop() + middle - m_scrollPos, 0);
    // Must come before Navigate: recording the index afterwards would hide the new selection from
    // the next Update, and no scroll would start.
    m_shownIndex = m_index;
    Navigate();

    IQInput* input = Input();
    if (ButtonPressed(input, kCancel) || ButtonStepped(input, kKeyLeft) || ButtonStepped(input, kKeyRight) ||
        m_buttons[kExit]->IsOn())
        m_closing = true;
    if (m_buttons[kVoice]->IsOn() && hasEntry && !m_entries[size_t(m_index)].voice.empty())
        PlayVoice(m_entries[size_t(m_index)]);
}

// Higher indices are older pages and lie further up, so every upward input adds to the index and
// every downward one subtracts. A slider change takes the place of the keys in that frame, while
// the buttons and a click in the list are handled after either.
void HisotryTextJob::Navigate() {
    const int32_t before = m_index;
    // The selection cannot pass the last loaded entry; while the list is still filling, this limit
    // grows from frame to frame.
    const int32_t last = std::max(0, m_loaded - 1);
    IQInput* input = Input();
    if (m_slider->GetStatus() & SliderStatus::ValueChanged) {
        float value = 0;
        m_slider->GetValueY(&value);
        m_index = std::clamp(int32_t(value), 0, last);
    } else if (input) {
        if (ButtonStepped(input, kKeyDown))
            m_index = std::max(0, m_index - KeySteps(input, kKeyDown));
        else if (ButtonStepped(input, kPageDown))
            m_index = std::max(0, m_index - KeySteps(input, kPageDown));
        if (ButtonStepped(input, kKeyUp))
            m_index = std::min(last, m_index + KeySteps(input, kKeyUp));
        else if (ButtonStepped(input, kPageUp))
            m_index = std::min(last, m_index + KeySteps(input, kPageUp));
    }
    if (m_buttons[kUp]->IsOn()) {
        m_index = std::min(last, m_index + 1);
    } else if (m_buttons[kDown]->IsOn()) {
        m_index = std::max(0, m_index - 1);
    } else if (ButtonPressed(input, kMouseLeft)) {
        const POINT* p = input->GetMousePos();
        if (p && p->x >= m_textArea.left && p->x < m_textArea.right && p->y >= m_textArea.top &&
            p->y < m_textArea.bottom) {
            // Only entries with a sprite can be hit, and the search stops at the first, which is
            // the most recent page under the pointer.
            for (int32_t i = 0; i < m_loaded && size_t(i) < m_entries.size(); ++i) {
                const HistoryEntry& e = m_entries[size_t(i)];
                if (e.sprite && e.sprite->HitTest(p)) {
                    m_index = i;
                    break;
                }
            }
        }
    }
    if (m_index != before) {
        // Also runs when the slider itself made the change, which puts it on the whole index that
        // was taken from its value.
        m_slider->SetValueY(m_index);
        // The list is about to move: it is not at rest, so nobody watching the settle
        // clock acts on the new selection before its scroll has ended.
        m_settle.Start(0, 0);
    }
}
