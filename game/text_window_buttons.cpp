/*
 * Decides at each update how a button of the text window behaves. The constructor turns the
 * button's name into an id once, and the id then picks the rules in OnUpdate: follow auto play,
 * work out whether the button can be used, set the pulse scale. The state behind these rules is
 * held in items of the scenario player's trees, which are kept as references and read afresh each
 * time. OnChange handles a flip of the button, and m_syncing tells it when the flip came from
 * OnUpdate.
 */
#include "game/text_window_buttons.h"

#include <cmath>

#include "game/game_player.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"

namespace {

// Indexed by the ids of TextWindowButton, so the order here must match the enum: a name's position
// is its id.
const char* const kButtonNames[TextWindowButton::Count] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};

// Skip modes from this one on skip to the next choice: the row is out of use meanwhile.
constexpr int32_t kSkipToChoiceMode = 5;

// Without a tree the reference stays empty, which IsSet reads as off.
ref_ptr<IQCDBDataLong> TakeLong(IQCDBNode* tree, const char* path) {
    return ref_ptr<IQCDBDataLong>(tree ? tree->CreateLong(path) : nullptr);
}

bool IsSet(const ref_ptr<IQCDBDataLong>& item) { return item && item->Get() != 0; }

}  // namespace

AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn(IQBg* picture, const std::string& name)
    : AVGPtButton(picture, name.c_str(), ButtonType::Push, true), m_id(IdOfName(name)) {
    if (m_id == TextWindowButton::Auto) {
        // The base class was given Push for every name, but auto has to stay on or off between
        // clicks.
        SetType(ButtonType::Toggle, false);
        if (IQScPlayer* player = GetScenarioPlayer())
            m_autoPlayState = TakeLong(player->GetSystemCDB(), treepath::kAvgAutoPlayState);
    }
}

AVG_TextWindowMenuBtn::~AVG_TextWindowMenuBtn() = default;

int32_t AVG_TextWindowMenuBtn::IdOfName(const std::string& name) {
    for (int32_t id = 0; id < TextWindowButton::Count; ++id)
        if (name == kButtonNames[id]) return id;
    return -1;
}

const char* AVG_TextWindowMenuBtn::NameOfId(int32_t id) {
    return id >= 0 && id < TextWindowButton::Count ? kButtonNames[id] : "";
}

// One full swing takes about 1281 ms: at t = 320 the angle is 1.57 and the scale 1.08, at t = 960
// it is 4.71 and the scale 0.92.
float AVG_TextWindowMenuBtn::PulseScale(int32_t t) {
    const float angle = static_cast<float>(t) * 5.024f / 1024.0f;
    return static_cast<float>(1.0 + 0.08 * std::sin(static_cast<double>(angle)));
}

std::string AVG_TextWindowMenuBtn::GetProperty(const std::string& key) const {
    auto it = m_properties.find(key);
    return it == m_properties.end() ? std::string() : it->second;
}

bool AVG_TextWindowMenuBtn::IsAutoPlayOn() { return m_autoPlayState && m_autoPlayState->Get() == 1; }

void AVG_TextWindowMenuBtn::OnUpdate() {
    AVGPtButton::OnUpdate();
    IQScPlayer* player = GetScenarioPlayer();
    // A button made before the game's player was set takes the auto-play state now.
    if (m_id == TextWindowButton::Auto && !m_autoPlayState && player)
        m_autoPlayState = TakeLong(player->GetSystemCDB(), treepath::kAvgAutoPlayState);
    // Tried once, at the first update that finds a player; an item that came back null stays null
    // and reads as off.
    if (!m_flagsTaken && player) {
        m_backlogActive = TakeLong(player->GetLocalCDB(), treepath::kSystemHistoryActive);
        m_memoryMode = TakeLong(player->GetSystemCDB(), treepath::kAvgMemoryIsmemory);
        m_flagsTaken = true;
    }
    const bool busy = player && player->GetSkipMode() >= kSkipToChoiceMode;
    const bool backlog = IsSet(m_backlogActive);
    const bool memory = IsSet(m_memoryMode);

    if (m_id == TextWindowButton::Auto) {
        // Following auto play is no click of the user's: no sound, no request.
        m_syncing = true;
        if (IsAutoPlayOn() && !IsOn())
            SetOn(true);
        else if (!IsAutoPlayOn() && IsOn())
            SetOn(false);
        m_syncing = false;
    }

    bool enable = true;
    switch (m_id) {
        case TextWindowButton::Menu:
        case TextWindowButton::Auto: enable = !backlog && !busy; break;
        case TextWindowButton::QSave:
        case TextWindowButton::QLoad: enable = !backlog && !busy && !memory; break;
        // A history of one entry is not enough to open the log, and without a player the button is
        // off.
        case TextWindowButton::Log: enable = !backlog && !busy && player && player->GetHistoryCount() > 1; break;
        case TextWindowButton::Skip: {
            enable = !backlog && !busy;
            const char* mode = m_messageSkipPath.ReadOrCreateText(GameConfigTree());
            // Only the first letter of the mode counts: with 'r' the page's flag must also be 1,
            // with any other text the flag is not read.
            if (enable && mode[0] == 'r') enable = m_skipReadFlagPath.ReadOrCreateLong(GamePageTree()) == 1;
            break;
        }
        case TextWindowButton::Voice: enable = GetProperty("enable") == "true" && !busy; break;
        default: break;
    }
    // A name outside the row has id -1 and no rule here, so its enable state is left alone.
    if (m_id >= 0) SetEnable(enable);

    float scale = 1.0f;
    if (IsOn()) scale = PulseScale(m_pulseClock.GetTime());
    QLibSpriteMatrix& matrix = GetSpriteMatrix();
    // Starting from a fresh matrix drops the last update's pulse, so a button that went off
    // returns to scale 1.
    matrix = QLibSpriteMatrix();
    matrix.SetScale(scale, scale);
    matrix.Build(this);
}

// Requests go out only where button and auto-play state disagree. A user's flip to on while the
// state is not 1 posts "autoplay"; when OnUpdate flips the button to match the state, both agree
// and neither branch runs.
void AVG_TextWindowMenuBtn::OnChange() {
    if (!m_syncing) AVGPtButton::OnChange();
    m_pulseClock.Start(0, 0);
    if (m_id != TextWindowButton::Auto) return;
    const bool state = IsAutoPlayOn();
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    if (!state && IsOn())
        player->PostRequest("autoplay", nullptr);
    else if (state && !IsOn())
        player->PostRequest("autoplay_end", nullptr);
}
