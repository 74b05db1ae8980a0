/*
 * Implements a sprite that owns a draw target and leaves the making of its picture to a plug-in.
 * OnStart creates the target if none was set and attaches the plug-in; while the effect is on,
 * Update runs the plug-in against the parent target's picture. InvalidateLayer prepares the
 * layer's dirty region from the plug-in's capability bits, BeginDraw and Draw forward to the
 * plug-in, EndDraw counts the frame, and FinishLayer empties the region. The frame count links
 * these steps, because the first-frame rules depend on it.
 */
#include "sprite/sprite_effector.h"

#include "sprite/root_job.h"

namespace {

// Keeps the layer a live copy of the enclosing picture within its dirty rectangles.
class DefaultEffectorPlugin : public QLibUnknown<IQEffectorPlugin> {
public:
    uint32_t GetCaps() override {
        return EffectorCaps::FirstFrameDirty | EffectorCaps::ParentDirty | EffectorCaps::Draws;
    }
    void Attach(QLibSpriteEffector*) override {}
    void Detach() override {}
    bool Update(IQBg*) override { return true; }
    void BeginDraw(IQBg*, IQBg*) override {}
    void Draw(IQBg* destination, const RECT* clip, IQBg* parent) override {
        // The parent is copied to the same position at full alpha. Limiting the copy to clip is
        // enough because ParentDirty brings the parent's changed areas into this layer's region.
        if (destination && parent) destination->Blt(parent, 0, 0, 255, nullptr, nullptr, clip, BgBltMode::Alpha);
    }
};

// Starts from a default state, so nothing of an earlier target remains; without a target or its
// picture the default size stays.
void FillLayerState(SpriteDrawState* s, IQDrawTarget* target) {
    *s = SpriteDrawState{};
    s->target = target;
    s->valid = 1;
    if (target && target->GetBg()) {
        const SIZE* size = target->GetBg()->GetSizePtr();
        s->width = size->cx;
        s->height = size->cy;
    }
}

}  // namespace

QLibSpriteEffector::QLibSpriteEffector() {
    m_plugin.Reset(new DefaultEffectorPlugin);
    SetVisible(1);
    FillLayerState(&m_layerState, nullptr);
}

QLibSpriteEffector::~QLibSpriteEffector() {
    m_plugin.Release();
    m_parentTarget.Release();
    m_target.Release();
}

uint32_t QLibSpriteEffector::GetFlags() {
    uint32_t flags = JobFlags::Sprite;
    // With the effect off the sprite reports no layer and no drawing, whatever the plug-in can do.
    if (m_effectEnabled) {
        flags = JobFlags::Layer | JobFlags::LayerTarget | JobFlags::Sprite;
        if (m_plugin && (m_plugin->GetCaps() & EffectorCaps::Draws)) flags |= JobFlags::Draws;
        // A pending refresh withholds CachedLayer for one call: with caching on, the first call
        // after RequestRefresh omits the bit and the next one reports it again. An extra call
        // within a frame would therefore use up the refresh.
        if (m_cacheMode && !m_refreshRequested) flags |= JobFlags::CachedLayer;
    }
    m_refreshRequested = false;
    return flags;
}

// The flags go to the base class only; GetFlags builds its result without them.
HRESULT QLibSpriteEffector::SetFlags(uint32_t flags) { return QLibSprite::SetFlags(flags); }

void QLibSpriteEffector::OnStart() {
    if (!m_target) {
        // A screen-sized layer; without a screen (a root job that does not draw) the
        // effector gets no target and draws nothing.
        auto* root = dynamic_cast<QLibRootJob*>(GetRoot());
        const SIZE* size = root ? root->GetScreenSize() : nullptr;
        if (size && size->cx > 0 && size->cy > 0)
            if (ref_ptr<IQDrawTarget> target = QLibCreateDrawTarget(size)) SetTarget(target.Get());
    }
    // Attached after the target is in place, so the plug-in can already ask for it. Resetting the
    // count makes the first-frame rules apply again after a restart.
    if (m_plugin) m_plugin->Attach(this);
    m_frameCount = 0;
}

void QLibSpriteEffector::Update() {
    // Without a parent target the plug-in is not asked, so it cannot close the effector.
    if (m_effectEnabled && m_plugin && m_parentTarget)
        if (!m_plugin->Update(m_parentTarget->GetBg())) Close();
}

void QLibSpriteEffector::OnEnd() {
    if (m_plugin) m_plugin->Detach();
}

void QLibSpriteEffector::BeginDraw() {
    if (m_plugin)
        m_plugin->BeginDraw(m_target ? m_target->GetBg() : nullptr, m_parentTarget ? m_parentTarget->GetBg() : nullptr);
}

void QLibSpriteEffector::Draw(IQBg* target, const SpriteDrawState*, const RECT* dirtyRect) {
    if (m_plugin) m_plugin->Draw(target, dirtyRect, m_parentTarget ? m_parentTarget->GetBg() : nullptr);
}

void QLibSpriteEffector::EndDraw() { ++m_frameCount; }

bool QLibSpriteEffector::UpdateDrawState(const SpriteDrawState*, IQDrawTarget*) { return false; }

HRESULT QLibSpriteEffector::SetTarget(IQDrawTarget* target) {
    if (target != m_target.Get()) m_target.Reset(target);
    // Refilled even when the target is the same, so the state takes the present size of its
    // picture.
    FillLayerState(&m_layerState, m_target.Get());
    return QLIB_S_OK;
}

IQDrawTarget* QLibSpriteEffector::GetTarget() { return m_target.Get(); }

HRESULT QLibSpriteEffector::SetEffectEnable(bool enable) {
    m_effectEnabled = enable;
    return QLIB_S_OK;
}

bool QLibSpriteEffector::IsEffectEnabled() { return m_effectEnabled; }

HRESULT QLibSpriteEffector::SetCacheMode(bool cache) {
    // Only the change from off to on asks for a refresh, so the layer is drawn once before it is
    // reused; repeating true costs nothing.
    if (cache && !m_cacheMode) m_refreshRequested = true;
    m_cacheMode = cache;
    return QLIB_S_OK;
}

HRESULT QLibSpriteEffector::RequestRefresh() {
    m_refreshRequested = true;
    return QLIB_S_OK;
}

bool QLibSpriteEffector::GetCacheMode() { return m_cacheMode; }

void QLibSpriteEffector::SetParentTarget(IQDrawTarget* target) {
    if (target != m_parentTarget.Get()) m_parentTarget.Reset(target);
}

IQDrawTarget* QLibSpriteEffector::GetParentTarget() { return m_parentTarget.Get(); }

HRESULT QLibSpriteEffector::SetPlugin(IQEffectorPlugin* plugin) {
    if (plugin != m_plugin.Get()) m_plugin.Reset(plugin);
    return QLIB_S_OK;
}

IQEffectorPlugin* QLibSpriteEffector::GetPlugin() { return m_plugin.Get(); }

bool QLibSpriteEffector::IsLive() { return IsAttached(); }

void QLibSpriteEffector::InvalidateLayer(IQMultiRects* parentRegion) {
    if (!m_plugin || !m_target) return;
    QLibMultiRects* region = m_target->GetMultiRects();
    if (!region) return;
    const uint32_t caps = m_plugin->GetCaps();
    if (caps & EffectorCaps::FirstFrameDirty) {
        // The count changes only in EndDraw. At 0 the whole layer is added; at 1 the region is
        // emptied. This must come before the additions below, or the emptying would also remove
        // the parent's areas for that frame.
        if (m_frameCount == 0)
            region->AddRect(nullptr);
        else if (m_frameCount == 1)
            region->Clear();
    }
    if (caps & EffectorCaps::AllDirty) region->AddRect(nullptr);
    if ((caps & EffectorCaps::ParentDirty) && parentRegion) region->AddRects(parentRegion);
}

void QLibSpriteEffector::FinishLayer() {
    if (!m_plugin || !m_target) return;
    // With KeepDirty the region is carried into the next frame; otherwise the next frame starts
    // from an empty one.
    if (!(m_plugin->GetCaps() & EffectorCaps::KeepDirty))
        if (QLibMultiRects* region = m_target->GetMultiRects()) region->Clear();
}
