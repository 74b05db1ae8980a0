/*
 * Draws a button whose looks are layers of one picture. SetParts works out, for each state, a base
 * frame, an optional additive overlay frame and an alpha, and may narrow the drawing to one named
 * part of the picture. From then on OnUpdate turns the status flags into a state index and
 * DrawState applies that state's entry to the two sprites. Double clicks go into a queue that the
 * owner empties with PopEvent.
 */
#include "game/pt_button.h"

#include <cstring>

#include "game/game_env.h"
#include "game/parts_picture.h"
#include "image/geometry.h"

namespace {

// Indexed by PtState, so the order must match its values. It is also the order in which
// FindStateParts numbers the frames.
const char* const kStateLayers[PtState::Count] = {"off", "on", "off focus", "on focus", "off disable", "on disable"};

bool IsAddOption(IQBg* picture, const char* layer) {
    const char* option = FindLayerOption(picture, layer, 0);
    return option && std::strcmp(option, "add") == 0;
}

}  // namespace

// Disabled outranks focus: a button that is both gets a disabled look. Held counts as on, so a
// pressed button already looks switched on.
int32_t PtStateIndex(uint32_t flags) {
    const bool on = (flags & (ButtonStatus::On | ButtonStatus::Held)) != 0;
    if (flags & ButtonStatus::Disabled) return on ? PtState::OnDisable : PtState::OffDisable;
    if (flags & ButtonStatus::Focused) return on ? PtState::OnFocus : PtState::OffFocus;
    return on ? PtState::On : PtState::Off;
}

AVGPtButton::AVGPtButton() : AVGPtButton(ButtonType::Push, true) {}

AVGPtButton::AVGPtButton(uint32_t type, bool actOnRelease)
    : QLibUIButton(type, actOnRelease), m_focusSe(kSeSelect), m_choiceSe(kSeConfirm) {
    ClearStateParts(m_parts);
}

AVGPtButton::AVGPtButton(IQBg* picture, const char* partName, uint32_t type, bool actOnRelease)
    : AVGPtButton(type, actOnRelease) {
    // SetParts ends in OnUpdate; virtual calls made during construction reach this class's
    // versions, so a derived class's overrides play no part in this first draw.
    SetParts(picture, partName);
}

AVGPtButton::~AVGPtButton() = default;

int32_t AVGPtButton::PopEvent() {
    if (m_events.empty()) return PtEvent::None;
    const int32_t code = m_events.front();
    m_events.pop_front();
    return code;
}

uint32_t AVGPtButton::GetStateFlags() { return GetStatus(); }

int32_t AVGPtButton::GetStateIndex(uint32_t flags) { return PtStateIndex(flags); }

StatePart AVGPtButton::GetStatePart(int32_t index) {
    if (index < 0 || index >= PtState::Count) return StatePart{};
    return m_parts[index];
}

void AVGPtButton::SelectFrame(QLibSpriteBg* sprite, int32_t frame) {
    if (m_partLayer < 0) {
        sprite->SetFrame(frame);
        return;
    }
    // Frame 0 is selected first so that the source rectangle read next is that of the first frame
    // and not what an earlier call left.
    sprite->SetFrame(0);
    RECT r{};
    sprite->GetSrcRect(&r);
    const int32_t w = r.right - r.left;
    RECT part{};
    IntersectRects(&part, &r, &m_partRect);
    // Frames lie side by side, so the part is shifted by whole frame widths: with frames 200 wide,
    // a part from x 20 to 80 is read at 420 to 480 for frame 2.
    part.left += w * frame;
    part.right += w * frame;
    sprite->SetSrcRect(&part);
}

void AVGPtButton::DrawState(const StatePart& look) {
    if (m_base) {
        // A negative frame means that this state has nothing for the sprite. The alpha goes to the
        // base only.
        if (look.frame < 0) {
            m_base->SetVisible(false);
        } else {
            SelectFrame(m_base.Get(), look.frame);
            m_base->SetVisible(true);
            m_base->SetAlpha(look.alpha);
        }
    }
    if (m_overlay) {
        if (look.overlayFrame < 0) {
            m_overlay->SetVisible(false);
        } else {
            SelectFrame(m_overlay.Get(), look.overlayFrame);
            m_overlay->SetVisible(true);
        }
    }
}

void AVGPtButton::OnStart() {
    QLibUIButton::OnStart();
    m_events.clear();
}

void AVGPtButton::OnUpdate() { DrawState(GetStatePart(GetStateIndex(GetStateFlags()))); }

void AVGPtButton::OnDoubleClick() { m_events.push_back(PtEvent::DoubleClick); }

void AVGPtButton::OnFocusIn() {
    // A focus given back (the menu bar or a dialog let the keyboard go) was never lost
    // to the user: it comes back silently.
    if (!IsFocusGivenBack()) PlayGameSe(m_focusSe);
}

void AVGPtButton::OnChange() {
    // Only a change to on is heard; switching off is silent.
    if (IsOn()) PlayGameSe(m_choiceSe);
}

void AVGPtButton::ClearStateParts(StatePart parts[PtState::Count]) {
    for (int32_t i = 0; i < PtState::Count; ++i) parts[i] = StatePart{};
}

// Entries are filled in a fixed order because later ones copy earlier ones: On may take OffFocus,
// and OnFocus and OnDisable may take On. *overlay is only ever set to true, so the caller must
// start it at false.
void AVGPtButton::FindStateParts(IQBg* picture, StatePart parts[PtState::Count], bool* overlay) {
    ClearStateParts(parts);
    int32_t frame[PtState::Count];
    int32_t next = 0;
    // Only layers that exist take a number: with "off", "on" and "off disable" the frames are 0,
    // 1, -1, -1, 2, -1.
    for (int32_t i = 0; i < PtState::Count; ++i) frame[i] = LayerCount(picture, kStateLayers[i]) > 0 ? next++ : -1;
    // Without an "off" layer there is nothing to fall back on, so every state stays cleared even
    // if other layers exist.
    if (frame[PtState::Off] < 0) return;

    parts[PtState::Off] = StatePart{frame[PtState::Off], -1, 255};
    if (frame[PtState::OffFocus] < 0) {
        parts[PtState::OffFocus] = parts[PtState::Off];
    } else if (IsAddOption(picture, kStateLayers[PtState::OffFocus])) {
        // An additive focus layer holds just the glow, so the normal frame stays underneath.
        parts[PtState::OffFocus] = StatePart{frame[PtState::Off], frame[PtState::OffFocus], 255};
        *overlay = true;
    } else {
        parts[PtState::OffFocus] = StatePart{frame[PtState::OffFocus], -1, 255};
    }
    // Without an "on" layer the focus look stands in, overlay included: with "off" and an additive
    // "off focus", On becomes base 0 with overlay 1.
    parts[PtState::On] = frame[PtState::On] >= 0 ? StatePart{frame[PtState::On], -1, 255} : parts[PtState::OffFocus];
    if (frame[PtState::OnFocus] < 0) {
        parts[PtState::OnFocus] = parts[PtState::On];
    } else if (IsAddOption(picture, kStateLayers[PtState::OnFocus])) {
        parts[PtState::OnFocus] = StatePart{parts[PtState::On].frame, frame[PtState::OnFocus], 255};
        *overlay = true;
    } else {
        parts[PtState::OnFocus] = StatePart{frame[PtState::OnFocus], -1, 255};
    }
    // A missing disabled layer is replaced by the normal frame at about half opacity, 127 of 255,
    // without an overlay.
    parts[PtState::OffDisable] = frame[PtState::OffDisable] >= 0 ? StatePart{frame[PtState::OffDisable], -1, 255}
                                                                 : StatePart{frame[PtState::Off], -1, 127};
    parts[PtState::OnDisable] = frame[PtState::OnDisable] >= 0 ? StatePart{frame[PtState::OnDisable], -1, 255}
                                                               : StatePart{parts[PtState::On].frame, -1, 127};
}

void AVGPtButton::SelectPartsLayer(IQBg* picture, const char* partName) {
    m_partLayer = -1;
    // The whole first pattern is the default, and it stays when no part of that name is found. The
    // first match that has a rectangle wins.
    m_partRect = PatternRect(picture, 0);
    if (!partName || !*partName) return;
    const int32_t count = LayerCount(picture, "%parts");
    for (int32_t i = 0; i < count; ++i) {
        const char* option = FindLayerOption(picture, "%parts", i);
        RECT r{};
        if (option && std::strcmp(option, partName) == 0 && FindLayerRect(picture, "%parts", i, &r)) {
            m_partLayer = i;
            m_partRect = r;
            return;
        }
    }
}

void AVGPtButton::PrepareOverlay(bool overlay, IQBg* picture) {
    if (!overlay) {
        // The sprite is closed while the member still refers to it, and only then let go.
        if (m_overlay && m_overlay->GetParent()) m_overlay->Close();
        m_overlay.Reset();
        return;
    }
    if (!m_overlay) {
        m_overlay = NewPictureSprite();
        AddChild(m_overlay.Get(), 0);
    }
    if (picture) m_overlay->SetBg(picture);
    m_overlay->SetBlendMode(BgBltMode::Add);
    // Hidden until DrawState meets a state with an overlay frame.
    m_overlay->SetVisible(false);
}

void AVGPtButton::SetParts(IQBg* picture, const char* partName) {
    bool overlay = false;
    FindStateParts(picture, m_parts, &overlay);
    SelectPartsLayer(picture, partName);
    if (!m_base) {
        m_base = NewPictureSprite();
        AddChild(m_base.Get(), 0);
    }
    // A null picture leaves the sprite's earlier one in place.
    if (picture) m_base->SetBg(picture);
    m_base->SetVisible(false);
    SetSize(RectWidth(m_partRect), RectHeight(m_partRect));
    PrepareOverlay(overlay, picture);
    // Draws the current state at once. It must come last, as it reads the parts, the part
    // rectangle and both sprites prepared above.
    OnUpdate();
}
