// QLibTextSpriteContainer: the invisible child sprite of a text sprite that stands
// for one laid-out character. It knows its character entry, the character cell and
// the reveal progress (0 hidden to 255 complete). On its first frame it has its owner
// render the character's decorated glyph and places up to two picture sprites into
// the owner: the glyph at the container's priority + 2 and an optional under-layer
// (the attribute's back-layer font) at + 1, so every under-layer of a text is drawn
// beneath every glyph. Every frame it moves them to the cell and fades them with the
// progress, or hands the character to the attribute's character effector.
//
// Lifetime: the entry belongs to the owner's queue. The owner calls Detach (or
// SetEntry with another entry) before the entry goes away; a detached container
// never touches its old entry again, and its sprites are closed.
#pragma once
#include <cstdint>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/font_setting.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

struct TextCharEntry;  // one queued character of a text sprite (the text sprite's own record)
class QLibTextSpriteContainer;

// A per-character effect: while a character's attribute names one, the effect places,
// fades and shows the character's sprites instead of the container.
class QLibTextSpriteEffector : public QLibObject {
public:
    // Called every frame with the container and its progress / 255 (0 to 1).
    virtual void UpdateChar(QLibTextSpriteContainer* container, float progress) = 0;
};

// What a container needs from the text sprite that made it.
class QLibTextCharOwner {
public:
    // The entry's decorated glyph picture (and the rectangle whose left and top are the
    // margins by which the picture reaches left of and above the cell).
    virtual HRESULT RealizeBg(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics* metrics) = 0;
    // The same with the attribute's back-layer font; E_FAIL when it has none.
    virtual HRESULT RealizeBgAlt(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics* metrics) = 0;
    // The character effector of the entry's attribute, or null.
    virtual QLibTextSpriteEffector* GetCharEffector(const TextCharEntry* entry) = 0;

protected:
    ~QLibTextCharOwner() = default;
};

class QLibTextSpriteContainer : public QLibSprite {
public:
    explicit QLibTextSpriteContainer(QLibTextCharOwner* owner);
    ~QLibTextSpriteContainer() override;

    void OnStart() override;
    void Update() override;
    void OnEnd() override {}

    // Closes the sprites of the old entry and stores the new one (realized again at
    // the next Update).
    HRESULT SetEntry(const TextCharEntry* entry);
    const TextCharEntry* GetEntry() const { return m_entry; }
    HRESULT SetRect(const RECT& rect);
    const RECT* GetRect() const { return &m_cellRect; }
    HRESULT SetProgress(uint8_t progress);
    uint8_t GetProgress() const { return m_progress; }
    bool IsComplete() const { return m_progress >= 255; }
    QLibSpriteBg* GetGlyphSprite() const { return m_glyphSprite.Get(); }
    QLibSpriteBg* GetUnderSprite() const { return m_underSprite.Get(); }
    IQBg* GetGlyphBg() const { return m_glyphBg.Get(); }
    // Makes the pictures and sprites; nothing when the glyph sprite exists, or
    // without entry, owner or parent.
    HRESULT Realize();
    // Closes the glyph and under-layer sprites and drops the pictures.
    HRESULT Unrealize();
    // Unrealize, then forgets the entry and the owner: the container does nothing more.
    void Detach();

private:
    uint8_t m_progress = 0;
    RECT m_cellRect{};
    const TextCharEntry* m_entry = nullptr;
    ref_ptr<QLibSpriteBg> m_glyphSprite;
    ref_ptr<IQBg> m_glyphBg;
    ref_ptr<QLibSpriteBg> m_underSprite;
    ref_ptr<IQBg> m_underBg;
    QLibTextCharOwner* m_owner;
};
