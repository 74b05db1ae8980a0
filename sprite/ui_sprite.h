// QLibUISprite: the sprite that takes part in focus and input (job flags 0x1001). It
// holds a lock bit and a disabled bit (the UI flags of its local draw state: bit 0
// locked, bit 1 disabled; a sprite whose own flags are 0 takes over its parent's),
// keyboard navigation links, a hint text with a level and an owner object, and it
// receives the frame's mouse and keyboard through OnInput. The focus itself belongs to
// the root job, which calls OnFocus, OnUnfocus and OnInput.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "sprite/sprite.h"

class QLibUISprite;

// Where one direction key sends the focus. Codes: 0 stay, -1 nearest in the key's own
// direction, -2 / -3 / -4 / -5 nearest to the left / right / up / down, kToSprite the
// given sprite. The sprite is not reference-held: the root job uses it only while it
// is one of the UI sprites of its own current frame.
struct FocusLink {
    static constexpr int32_t kStay = 0;
    static constexpr int32_t kNearest = -1;
    static constexpr int32_t kLeft = -2;
    static constexpr int32_t kRight = -3;
    static constexpr int32_t kUp = -4;
    static constexpr int32_t kDown = -5;
    static constexpr int32_t kToSprite = 1;

    int32_t code = kNearest;
    QLibUISprite* sprite = nullptr;

    static FocusLink Code(int32_t c) { return FocusLink{c, nullptr}; }
    static FocusLink To(QLibUISprite* s) { return s ? FocusLink{kToSprite, s} : FocusLink{kStay, nullptr}; }
};

// A UI sprite's navigation record: left, right, up, down and a fifth word carried
// with the record.
struct FocusLinks {
    FocusLink left, right, up, down;
    int32_t fifth = 0;
};

namespace UIFlags {
enum : uint32_t { Locked = 0x1, Disabled = 0x2 };
}

class QLibUISprite : public QLibSprite {
public:
    QLibUISprite();
    ~QLibUISprite() override;

    // When in a live tree, asks the root job to focus it (the answer is not passed on).
    virtual HRESULT SetFocus();
    // When in a live tree and focused, asks the root job to focus nothing.
    virtual HRESULT KillFocus();
    virtual bool IsFocused();
    // Focused because the end of a stop of the input gave the focus back (the root job's
    // SetInputStop) or a closing box left the pointer on it, not because it moved here:
    // no focus sound for it.
    bool IsFocusGivenBack();
    virtual HRESULT SetEnable(bool enable);
    virtual bool IsEnabled();
    virtual HRESULT SetLock(bool lock);
    virtual bool IsLocked();
    // Copies the record; null removes the links (the stored record keeps its values).
    virtual HRESULT SetFocusLinks(const FocusLinks* links);
    virtual FocusLinks* GetFocusLinks();
    // The hint text when the hint level is at least level and a text is set, else null.
    virtual const char* GetHintText(int32_t level);
    virtual HRESULT SetHintText(const char* text);
    virtual IUnknown* GetOwner(int32_t level);
    virtual HRESULT SetOwner(IUnknown* owner);
    virtual HRESULT SetHintLevel(int32_t level);
    virtual int32_t GetHintLevel();
    // Once per frame from the root job: the current UI flags (plus bit 0 outside the
    // focus limit), the mouse or null, the keyboard when the sprite has links, else
    // null. True when handled; false here.
    virtual bool OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input);
    virtual void OnFocus() {}
    virtual void OnUnfocus() {}

    // Gives up the focus first when leaving for good.
    void ReleaseDrawArea(bool reset) override;

private:
    FocusLinks* m_focusLinks = nullptr;
    FocusLinks m_storedLinks;
    int32_t m_hintLevel = 0;
    uint8_t m_hasHintText = 0;
    std::string m_hintText;
    ref_ptr<IUnknown> m_owner;
};
