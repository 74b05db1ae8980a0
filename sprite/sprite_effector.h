// QLibSpriteEffector: a sprite that, while its effect is on, opens a layer of the
// root job's frame: every sprite collected after it in the frame draws into the
// effector's own draw target, and a plug-in decides how that picture is made from the
// enclosing one and when the layer needs redrawing. With the effect off it is a sprite
// that draws nothing. Children inherit its layer state (position 0, visible, alpha 255).
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/ref_ptr.h"
#include "sprite/sprite.h"

class QLibSpriteEffector;

// Capability bits of a plug-in.
namespace EffectorCaps {
enum : uint32_t {
    Draws = 0x1,               // the effector draws in its layer (Draw per dirty rectangle)
    AllDirty = 0x1000,         // the whole layer is dirty every frame
    KeepDirty = 0x2000,        // the layer's region stays after drawing
    ParentDirty = 0x4000,      // the enclosing layer's region is added every frame
    FirstFrameDirty = 0x8000,  // all dirty until the first EndDraw; emptied once after it
};
}

class IQEffectorPlugin : public IUnknown {
public:
    virtual uint32_t GetCaps() = 0;
    virtual void Attach(QLibSpriteEffector* effector) = 0;
    virtual void Detach() = 0;
    // Once per frame while the effect is on; false closes the effector.
    virtual bool Update(IQBg* parentPicture) = 0;
    virtual void BeginDraw(IQBg* layerPicture, IQBg* parentPicture) = 0;
    virtual void Draw(IQBg* destination, const RECT* clip, IQBg* parentPicture) = 0;
};

class QLibSpriteEffector : public QLibSprite {
public:
    static constexpr GUID CLSID = MakeGUID("{22e6aaca-b550-4176-acd1-83e96d948e4f}");

    QLibSpriteEffector();
    ~QLibSpriteEffector() override;

    // Computed on every call; every call also consumes a pending refresh.
    uint32_t GetFlags() override;
    HRESULT SetFlags(uint32_t flags) override;
    void OnStart() override;
    void Update() override;
    void OnEnd() override;
    void BeginDraw() override;
    void Draw(IQBg* target, const SpriteDrawState* state, const RECT* dirtyRect) override;
    void EndDraw() override;
    // Always false: the effector marks nothing dirty itself.
    bool UpdateDrawState(const SpriteDrawState* parentState, IQDrawTarget* target) override;
    SpriteDrawState* GetDrawState() override { return &m_layerState; }
    SpriteDrawState* GetPrevDrawState() override { return &m_layerState; }

    virtual HRESULT SetTarget(IQDrawTarget* target);
    virtual IQDrawTarget* GetTarget();
    virtual HRESULT SetEffectEnable(bool enable);
    virtual bool IsEffectEnabled();
    virtual HRESULT SetCacheMode(bool cache);
    virtual HRESULT RequestRefresh();
    virtual bool GetCacheMode();
    virtual void SetParentTarget(IQDrawTarget* target);
    virtual IQDrawTarget* GetParentTarget();
    // Neither Attach nor Detach is called here.
    virtual HRESULT SetPlugin(IQEffectorPlugin* plugin);
    virtual IQEffectorPlugin* GetPlugin();
    virtual bool IsLive();
    virtual void InvalidateLayer(IQMultiRects* parentRegion);
    virtual void FinishLayer();

    uint32_t GetFrameCount() const { return m_frameCount; }
    const ref_ptr<IQDrawTarget>& GetTargetRef() const { return m_target; }

private:
    ref_ptr<IQDrawTarget> m_target;
    ref_ptr<IQDrawTarget> m_parentTarget;
    uint32_t m_frameCount = 0;
    bool m_effectEnabled = false;
    bool m_cacheMode = false;
    bool m_refreshRequested = false;
    SpriteDrawState m_layerState;
    ref_ptr<IQEffectorPlugin> m_plugin;
};
