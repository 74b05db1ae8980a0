/*
 * Turns one character entry into up to two picture sprites and keeps them in step with the
 * container. SetEntry, SetRect and SetProgress only store state; Update makes the sprites when
 * they are missing and applies that state each frame. The sprites become children of the
 * container's parent, so they must be closed here and do not follow the container by themselves.
 */
#include "sprite/text_char_container.h"

#include "sprite/font.h"
#include "sprite/sprite_factories.h"

namespace {

ref_ptr<QLibSpriteBg> NewPictureSprite() {
    ref_ptr<QLibSpriteBg> sprite = CreateSpriteBg();
    // Falls back to a plain sprite when the factory gives none.
    if (!sprite) sprite = MakeRef<QLibSpriteBg>();
    return sprite;
}

void CloseSprite(ref_ptr<QLibSpriteBg>& sprite) {
    if (sprite) sprite->Close();
    sprite.Reset();
}

}  // namespace

QLibTextSpriteContainer::QLibTextSpriteContainer(QLibTextCharOwner* owner) : m_owner(owner) {}

QLibTextSpriteContainer::~QLibTextSpriteContainer() = default;

void QLibTextSpriteContainer::OnStart() { SetPosition(m_cellRect.left, m_cellRect.top, 0); }

// Passing the same entry again also drops its sprites, so the glyph is rendered afresh.
HRESULT QLibTextSpriteContainer::SetEntry(const TextCharEntry* entry) {
    // The old entry's sprites would keep drawing over the new glyph: close them.
    Unrealize();
    m_entry = entry;
    return QLIB_S_OK;
}

HRESULT QLibTextSpriteContainer::SetRect(const RECT& rect) {
    m_cellRect = rect;
    return QLIB_S_OK;
}

HRESULT QLibTextSpriteContainer::SetProgress(uint8_t progress) {
    m_progress = progress;
    return QLIB_S_OK;
}

HRESULT QLibTextSpriteContainer::Realize() {
    if (m_glyphSprite) return QLIB_S_OK;
    QLibJob* parent = GetParent();
    if (!m_owner || !m_entry || !parent) return QLIB_E_FAIL;
    ref_ptr<QLibSpriteBg> glyph = NewPictureSprite();
    if (!glyph) return QLIB_E_FAIL;
    IQBg* raw = nullptr;
    RECT rect{};
    m_owner->RealizeBg(m_entry, &raw, &rect, nullptr);
    m_glyphBg = AdoptRef(raw);
    if (!m_glyphBg) m_glyphBg = MakeRef<QLibBg>();  // nothing to show, but a sprite all the same
    glyph->SetBg(m_glyphBg.Get());
    // Once this is set, further calls return at the top, so an under-layer that could not be made
    // is not tried again before Unrealize.
    m_glyphSprite = glyph;
    parent->AddChild(glyph.Get(), GetPriority() + 2);
    // The margins become the origin, so a picture reaching 3 pixels left of the cell starts 3
    // pixels before it.
    const float origin[3] = {float(rect.left), float(rect.top), 0.0f};
    glyph->SetOrigin(origin);

    raw = nullptr;
    RECT underRect{};
    HRESULT r = m_owner->RealizeBgAlt(m_entry, &raw, &underRect, nullptr);
    // Adopted before the result is tested, so a picture handed out along with a failure is still
    // released.
    ref_ptr<IQBg> under = AdoptRef(raw);
    if (QLibFailed(r)) return QLIB_S_OK;  // no back-layer font
    ref_ptr<QLibSpriteBg> underSprite = NewPictureSprite();
    if (!underSprite) return QLIB_S_OK;
    m_underBg = under ? under : ref_ptr<IQBg>(MakeRef<QLibBg>());
    underSprite->SetBg(m_underBg.Get());
    m_underSprite = underSprite;
    parent->AddChild(underSprite.Get(), GetPriority() + 1);
    const float underOrigin[3] = {float(underRect.left), float(underRect.top), 0.0f};
    underSprite->SetOrigin(underOrigin);
    return QLIB_S_OK;
}

HRESULT QLibTextSpriteContainer::Unrealize() {
    CloseSprite(m_glyphSprite);
    CloseSprite(m_underSprite);
    m_glyphBg.Reset();
    m_underBg.Reset();
    return QLIB_S_OK;
}

// With both pointers null, Update returns at once and Realize fails.
void QLibTextSpriteContainer::Detach() {
    Unrealize();
    m_entry = nullptr;
    m_owner = nullptr;
}

void QLibTextSpriteContainer::Update() {
    if (!m_owner || !m_entry) return;
    // Can fail, for instance without a parent; it is then tried again next frame, hence the null
    // checks below.
    if (!m_glyphSprite) Realize();
    if (QLibTextSpriteEffector* effector = m_owner->GetCharEffector(m_entry)) {
        effector->UpdateChar(this, float(m_progress) / 255.0f);
        return;
    }
    // Layout and Reveal show or hide the container; its flag is passed on to the pictures here.
    const uint8_t visible = IsVisible();
    if (m_glyphSprite) {
        m_glyphSprite->SetPosition(m_cellRect.left, m_cellRect.top, 0);
        m_glyphSprite->SetAlpha(m_progress);
        m_glyphSprite->SetVisible(visible);
    }
    if (m_underSprite) {
        m_underSprite->SetVisible(visible);
        m_underSprite->SetPosition(m_cellRect.left, m_cellRect.top, 0);
        m_underSprite->SetAlpha(m_progress);
    }
}
