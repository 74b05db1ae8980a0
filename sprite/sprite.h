// QLibSprite: the drawable job. A node of the job tree with a position, an origin, a
// size, an opacity, an optional 4 x 4 transform, an optional clip rectangle and a
// pivot, which inherits chosen parts of its parent's on-screen state.
//
// It keeps three SpriteDrawState records: the local state its setters write, the
// current state the root job computes from the local state and the parent's current
// state once per frame (UpdateDrawState), and the previous state (the current state of
// the frame before). Setters therefore reach the screen at the next frame. The base
// draws nothing; derived classes fill BeginDraw / Draw / EndDraw.
//
// Per frame, in a live tree (the root job's order): Update, UpdateDrawState, then
// BeginDraw, Draw once per dirty rectangle (when visible), EndDraw for drawing sprites
// (job flag 0x2). Main thread only.
//
// A transform that cannot be shown (a singular matrix, a corner with w = 0, any
// coordinate that is not finite or lies beyond +-2^30) makes the current state
// invisible and unhittable, so no such value is ever turned into an integer.
#pragma once
#include <cstdint>

#include "core/job.h"
#include "image/bg.h"
#include "image/geometry.h"
#include "shell/draw_target.h"
#include "shell/sprite_draw_state.h"
#include "sprite/sprite_matrix.h"

// Job flag bits of the sprite family (QLibJob flags word), read by the root job.
namespace JobFlags {
enum : uint32_t {
    Sprite = 0x1,         // collected for drawing; gets UpdateDrawState; children inherit from it
    Draws = 0x2,          // marks dirty areas, gets BeginDraw / Draw / EndDraw
    CachedLayer = 0x4,    // with the layer bits: earlier layers are skipped this frame
    LayerTarget = 0x8,    // with Layer: owns a draw target and opens a layer
    UI = 0x1000,          // a QLibUISprite: takes part in the focus and input pass
    Modal = 0x2000,       // modal barrier of hover and focus
    MouseBlock = 0x4000,  // no focus by hovering; hides what is below it from the mouse
    Layer = 0x100000,     // with LayerTarget: opens a layer
};
}

// Inherit mask bits: what a sprite takes over from its parent sprite's current state.
namespace SpriteInherit {
enum : int32_t { Visible = 1, Position = 2, Alpha = 4, Transform = 8, Clip = 16, All = -1 };
}

// Pivot mode bits; without an x (y) bit the explicit pivot x (y) is used.
namespace SpritePivot {
enum : uint32_t { Left = 0x1, CenterX = 0x2, Right = 0x4, Top = 0x10, CenterY = 0x20, Bottom = 0x40, Center = 0x22 };
}

// ((a + (a >> 7)) * b) >> 8: 255 x 255 = 255, 128 x 255 = 128.
inline uint8_t MulAlpha(uint8_t a, uint8_t b) { return uint8_t(((uint32_t(a) + (a >> 7)) * b) >> 8); }
// a is the new state, b the old one. Compares what decides the screen image.
bool IsSameDrawState(const SpriteDrawState* a, const SpriteDrawState* b);
// Truncation toward zero of a value that is finite and within +-2^30 (callers check).
inline int32_t TruncToInt(float v) { return int32_t(v); }

class QLibSprite : public QLibJob {
public:
    QLibSprite();
    ~QLibSprite() override;

    // A sprite runs no micro-thread; its hooks are empty.
    void OnStart() override {}
    void Update() override {}
    void OnEnd() override {}

    virtual void SetVisible(uint8_t visible);
    virtual uint8_t IsVisible();
    virtual void SetPosition(const float* xyz);
    virtual void SetPosition(int32_t x, int32_t y, int32_t z);
    virtual float* GetPosition();
    virtual void SetOrigin(const float* xyz);
    // Origin z becomes 0.
    virtual void SetOrigin(int32_t x, int32_t y);
    virtual float* GetOrigin();
    virtual void GetOrigin(int32_t* x, int32_t* y);
    virtual void SetSize(int32_t width, int32_t height);
    virtual void SetSizePair(const int32_t* widthHeight);
    virtual void GetSize(int32_t* width, int32_t* height);
    // The local {width, height} pair.
    virtual int32_t* GetSize();
    virtual void SetAlpha(uint8_t alpha);
    virtual uint8_t GetAlpha();
    // Copies 16 floats (row by row); null removes the transform.
    virtual void SetTransform(const float* matrix);
    virtual float* GetTransform();
    // In the parent's coordinates; null removes the clip.
    virtual void SetClipRect(const RECT* rect);
    virtual RECT* GetClipRect();
    virtual void SetInheritMask(int32_t mask);
    virtual int32_t GetInheritMask();
    // On the current state; visibility is not tested here.
    virtual bool HitTest(const POINT* screenPoint);
    // Screen point (three floats) into the sprite's own coordinates, relative to its
    // origin point. Returns out.
    virtual float* ScreenToLocal(float* out, const float* screenPoint);
    // The next UpdateDrawState reports a change.
    virtual void Invalidate(uint32_t ignored = 0);
    // Explicit pivot; the pivot mode becomes 0.
    virtual HRESULT SetPivot(const float* xyz);
    virtual HRESULT SetPivot(float x, float y, float z);
    virtual HRESULT SetPivot(int32_t x, int32_t y, int32_t z);
    virtual HRESULT SetPivotMode(uint32_t mode);
    // The resolved pivot of the local state (written into the sprite's pivot buffer).
    virtual float* GetPivotPoint();
    virtual HRESULT GetPivot(int32_t* x, int32_t* y, int32_t* z);
    virtual HRESULT GetPivot(int32_t* x, int32_t* y);

    virtual void BeginDraw() {}
    // Draws into target from state, limited to dirtyRect. Empty here.
    virtual void Draw(IQBg* target, const SpriteDrawState* state, const RECT* dirtyRect) {
        (void)target, (void)state, (void)dirtyRect;
    }
    virtual void EndDraw() {}
    // Computes the current state from the local one and the parent's current state
    // (null: none); true when it differs from the previous state.
    virtual bool UpdateDrawState(const SpriteDrawState* parentState, IQDrawTarget* target);
    virtual SpriteDrawState* GetDrawState();
    virtual SpriteDrawState* GetPrevDrawState();
    void ReleaseDrawArea(bool reset) override;

    // Local position truncated toward zero.
    void GetPosition(int32_t* x, int32_t* y, int32_t* z);
    void GetPosition(int32_t* x, int32_t* y);
    // The local state (what the setters wrote).
    const SpriteDrawState* GetLocalState() const { return &m_local; }
    // The transform builder every sprite carries (the sprite never reads it).
    QLibSpriteMatrix& GetSpriteMatrix() { return m_spriteMatrix; }
    // The parent job when it is a sprite (job flag 0x1), else null.
    QLibSprite* GetParentSprite();

protected:
    SpriteDrawState m_local;
    SpriteDrawState m_current;
    SpriteDrawState m_previous;

private:
    QLibSpriteMatrix m_spriteMatrix;
    int32_t m_inheritMask = SpriteInherit::All;
    float m_pivotPoint[3] = {};
};
