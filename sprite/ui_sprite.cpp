/*
 * Connects a sprite to the focus kept by the root job, and stores the sprite's own UI state. Each
 * focus call looks up the root job anew, so moving the sprite to another tree needs no update
 * here. Without a root job the setters change nothing yet still return QLIB_S_OK, and the queries
 * answer false.
 */
#include "sprite/ui_sprite.h"

#include "sprite/root_job.h"

namespace {

// Null when the topmost job is not a root job, so callers test the result.
QLibRootJob* LiveRoot(QLibJob* job) { return dynamic_cast<QLibRootJob*>(job->GetRoot()); }

}  // namespace

QLibUISprite::QLibUISprite() { SetFlags(JobFlags::Sprite | JobFlags::UI); }

QLibUISprite::~QLibUISprite() = default;

HRESULT QLibUISprite::SetFocus() {
    if (QLibRootJob* root = LiveRoot(this)) root->SetFocus(this);
    return QLIB_S_OK;
}

HRESULT QLibUISprite::KillFocus() {
    // Another sprite may hold the focus, and must keep it.
    if (QLibRootJob* root = LiveRoot(this))
        if (root->GetFocus() == this) root->SetFocus(nullptr);
    return QLIB_S_OK;
}

bool QLibUISprite::IsFocused() {
    QLibRootJob* root = LiveRoot(this);
    return root && root->GetFocus() == this;
}

bool QLibUISprite::IsFocusGivenBack() {
    QLibRootJob* root = LiveRoot(this);
    return root && root->IsFocusGivenBack(this);
}

HRESULT QLibUISprite::SetEnable(bool enable) {
    if (enable)
        m_local.uiFlags &= ~uint32_t(UIFlags::Disabled);
    else
        m_local.uiFlags |= UIFlags::Disabled;
    return QLIB_S_OK;
}

bool QLibUISprite::IsEnabled() { return (m_local.uiFlags & UIFlags::Disabled) == 0; }

HRESULT QLibUISprite::SetLock(bool lock) {
    if (lock)
        m_local.uiFlags |= UIFlags::Locked;
    else
        m_local.uiFlags &= ~uint32_t(UIFlags::Locked);
    return QLIB_S_OK;
}

bool QLibUISprite::IsLocked() { return (m_local.uiFlags & UIFlags::Locked) != 0; }

HRESULT QLibUISprite::SetFocusLinks(const FocusLinks* links) {
    if (links) {
        // The link pointer aims at this copy, so the caller's record may go away afterwards.
        m_storedLinks = *links;
        m_focusLinks = &m_storedLinks;
    } else {
        m_focusLinks = nullptr;
    }
    return QLIB_S_OK;
}

FocusLinks* QLibUISprite::GetFocusLinks() { return m_focusLinks; }

const char* QLibUISprite::GetHintText(int32_t level) {
    // With hint level 1, a request for level 1 gets the text and one for level 2 gets null.
    if (m_hintLevel < level || !m_hasHintText) return nullptr;
    return m_hintText.c_str();
}

HRESULT QLibUISprite::SetHintText(const char* text) {
    // The flag keeps an empty text, returned as "", apart from no text, returned as null.
    m_hasHintText = text ? 1 : 0;
    m_hintText = text ? text : "";
    return QLIB_S_OK;
}

IUnknown* QLibUISprite::GetOwner(int32_t level) { return m_hintLevel >= level ? m_owner.Get() : nullptr; }

HRESULT QLibUISprite::SetOwner(IUnknown* owner) {
    m_owner.Reset(owner);
    return QLIB_S_OK;
}

HRESULT QLibUISprite::SetHintLevel(int32_t level) {
    m_hintLevel = level;
    return QLIB_S_OK;
}

int32_t QLibUISprite::GetHintLevel() { return m_hintLevel; }

bool QLibUISprite::OnInput(uint32_t, IQMouse*, IQInput*) { return false; }

void QLibUISprite::ReleaseDrawArea(bool reset) {
    // With reset false the focus stays where it is.
    if (reset && IsFocused()) KillFocus();
    QLibSprite::ReleaseDrawArea(reset);
}
