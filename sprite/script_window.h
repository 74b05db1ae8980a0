// QLibScWindow: the base of the windows the scenario shows (text window, name plate,
// menus, message boxes). A UI sprite that takes no focus by hovering (job flags
// 0x5001) and runs at most one named window effect ("open", "close", ...) on a clock
// of its own: every frame its Update calls OnEffect with the time since the effect's
// first frame, or 0 while none runs. A derived window animates by that time and calls
// ClearEffect when its effect is over; the base OnEffect ends an effect at once.
//
// QLibScTextWindow adds the operations through which the scenario director fills the
// text window of a page; the game's text window implements them. QLibScMenuWindow is
// the choice window the director shows at the end of a menu block; the game's choice
// window implements it. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/counter.h"
#include "sprite/ui_sprite.h"

class QLibScWindow : public QLibUISprite {
public:
    QLibScWindow();
    ~QLibScWindow() override;

    void Update() override;

    // Starts the named effect; a running one is reported first ("the effect must be
    // waited for") and replaced, its clock running on. Returns 0.
    virtual HRESULT StartEffect(const char* name);
    virtual const std::string& GetEffectName();
    virtual bool IsEffectRunning();
    // Tells the running effect that it may finish (seen by the next OnEffect).
    virtual void SetEffectDone(uint32_t ignored = 0);
    // Once per frame: elapsed ms of the running effect, 0 while none runs. Ends the
    // effect at once here.
    virtual void OnEffect(int32_t elapsed);

    // Ends the running effect: done cleared, name emptied, clock back to 0.
    void ClearEffect();
    bool IsEffectDone() const { return m_done; }

private:
    bool m_done = false;
    std::string m_effectName;
    QLibTimeCounter m_effectClock;  // phase 1 once the running effect has been timed
};

class QLibScTextWindow : public QLibScWindow {
public:
    // Prepares the window for a page: the speaker's name, the name to look the voice
    // settings up by, the voice (or null) and its volume.
    virtual void SetupPage(const char* name, const char* trueName, const char* voice, int32_t volume) = 0;
    virtual void SetText(const char* text) = 0;
    virtual void ClearText() = 0;
    virtual void SetTextVisible(bool visible) = 0;
    virtual bool IsTextVisible() = 0;
    // The page's text does not fit the window.
    virtual bool IsTextOverflow() = 0;
    // The speaker's name does not fit the name plate.
    virtual bool IsNameOverflow() = 0;
    // Shows or hides the cursor that tells the page waits for the user (none here).
    virtual void SetWaitCursorVisible(bool visible) { (void)visible; }
};

class IQCDBNode;

class QLibScMenuWindow : public QLibScWindow {
public:
    // Fills the window's items from the menu block's node.
    virtual void Setup(IQCDBNode* menu) = 0;
    // True once an item has been chosen; the window records the choice in the menu node.
    virtual bool IsDecided() = 0;
};
