// AVGPtButton: the game's standard push button, drawn from a parts picture. The
// picture's pattern strip holds one frame per look and its information names the looks
// as layers ("off", "on", "off focus", "on focus", "off disable", "on disable"); the
// present ones are the strip's frames 0, 1, ... in that order. A focus look whose layer
// option is exactly "add" is drawn additively over the normal look. Layers "%parts" cut
// several buttons out of one sheet: the option names the part, the rectangle is its
// place inside every frame.
//
// The input state machine is QLibUIButton's; this class maps its status to one of six
// looks (disabled wins over focused, held counts as on), shows it through a base and an
// overlay picture sprite, plays the focus and choice sounds, and queues double clicks.
// Main thread only.
#pragma once
#include <cstdint>
#include <deque>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/button.h"
#include "sprite/sprite_bg.h"

// State indices of the looks.
namespace PtState {
enum : int32_t { Off = 0, On, OffFocus, OnFocus, OffDisable, OnDisable, Count };
}

// Event codes of the button's queue.
namespace PtEvent {
enum : int32_t { None = 0, DoubleClick = 1 };
}

// One look: the strip frame the base sprite shows (-1 nothing), a frame added over it
// (-1 none) and the base sprite's opacity.
struct StatePart {
    int32_t frame = -1;
    int32_t overlayFrame = -1;
    uint8_t alpha = 255;
};

class AVGPtButton : public QLibUIButton {
public:
    // Type Push, acting on release; shows nothing until SetParts.
    AVGPtButton();
    AVGPtButton(uint32_t type, bool actOnRelease);
    AVGPtButton(IQBg* picture, const char* partName, uint32_t type = ButtonType::Push, bool actOnRelease = true);
    ~AVGPtButton() override;

    // The oldest queued event (PtEvent), removed; 0 when the queue is empty.
    virtual int32_t PopEvent();
    virtual uint32_t GetStateFlags();
    // 4 / 5 when disabled, 2 / 3 when focused, else 0 / 1 (the odd ones when on or held).
    virtual int32_t GetStateIndex(uint32_t flags);
    // The look of a state; the empty look for an index outside 0 .. 5.
    virtual StatePart GetStatePart(int32_t index);
    virtual void DrawState(const StatePart& look);

    void OnStart() override;
    void OnUpdate() override;
    void OnDoubleClick() override;
    void OnFocusIn() override;
    void OnChange() override;

    // (Re)builds the looks, the part selection and the size from a parts picture (null:
    // a button that shows nothing), then shows the current look.
    void SetParts(IQBg* picture, const char* partName);
    // The looks of a picture; sets *overlay when a look has an overlay frame (never
    // clears it).
    static void FindStateParts(IQBg* picture, StatePart parts[PtState::Count], bool* overlay);
    // Part layer and rectangle for a part name (empty or unknown: the whole frame 0).
    void SelectPartsLayer(IQBg* picture, const char* partName);
    static void ClearStateParts(StatePart parts[PtState::Count]);

    // Sound effects played when the button takes the focus and when it turns on
    // (kSeSelect and kSeConfirm by default; -1 for silence).
    void SetSounds(int32_t focusSe, int32_t choiceSe) {
        m_focusSe = focusSe;
        m_choiceSe = choiceSe;
    }

    int32_t GetPartLayer() const { return m_partLayer; }
    const RECT& GetPartRect() const { return m_partRect; }
    QLibSpriteBg* GetBaseSprite() { return m_base.Get(); }
    QLibSpriteBg* GetOverlaySprite() { return m_overlay.Get(); }
    size_t GetEventCount() const { return m_events.size(); }

protected:
    // Shows one frame of the picture on a sprite: the frame itself, or the selected part
    // of it.
    void SelectFrame(QLibSpriteBg* sprite, int32_t frame);
    // Makes the overlay sprite (additive, hidden, a child) when missing, or drops it.
    void PrepareOverlay(bool overlay, IQBg* picture);

    StatePart m_parts[PtState::Count];
    ref_ptr<QLibSpriteBg> m_base;
    ref_ptr<QLibSpriteBg> m_overlay;

private:
    int32_t m_partLayer = -1;
    RECT m_partRect{};
    std::deque<int32_t> m_events;
    int32_t m_focusSe;
    int32_t m_choiceSe;
};

// The state index of a status word by the rule of the parts button.
int32_t PtStateIndex(uint32_t flags);
