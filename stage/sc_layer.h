// The layers of the stage. A layer is a sprite that shows one picture sprite at a time
// (its current picture) and changes it to another with a timed cross fade: the
// incoming picture fades in over the first nine tenths of the change with a fast
// start, the outgoing one holds for three tenths, fades out until eight tenths and is
// closed when the change completes. The director keeps its named layers ("bg", "cg",
// "ov") as IQScLayer; the stand manager makes one for each character stand.
//
// The layer owns no picture data: callers create the picture sprites, prepare their
// position, size, alpha and transform, and hand them over; the alpha a picture has
// when it is handed over is the alpha it fades in to. Main thread only.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/sprite.h"

// The placement of a plane of the stage: x is the picture's left edge, y the offset of
// its bottom edge from the screen's bottom edge (downward positive), alpha 0-255 (only
// the low byte counts), zoom in fixed point with 4096 = 1.0.
struct PlaneInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t alpha = 255;
    int32_t zoomX = 4096;
    int32_t zoomY = 4096;
};
// Equal when all five fields are, alpha compared as 8 bits.
bool operator==(const PlaneInfo& a, const PlaneInfo& b);
inline bool operator!=(const PlaneInfo& a, const PlaneInfo& b) { return !(a == b); }

// A stage layer as the director and the effect lines see it.
class IQScLayer : public QLibSprite {
public:
    // Hands the layer a new current picture (or null to remove it): time 0 at once,
    // any other time as a cross fade of that many ms. A change still running completes
    // first. Returns 0.
    virtual HRESULT SetSprite(QLibSprite* sprite, uint32_t time) = 0;
    // Completes a running change at once. Returns 0.
    virtual HRESULT FinishChange() = 0;
    virtual bool IsChanging() = 0;
    // Stores the plane values and applies them to the picture being shown: the
    // incoming one while a change runs (its target alpha becomes the given alpha),
    // else the current one; with neither they are stored only. Returns 0.
    virtual HRESULT SetPlaneInfo(const PlaneInfo* info) = 0;
};

class QLibScLayer : public IQScLayer {
public:
    QLibScLayer();
    ~QLibScLayer() override;

    HRESULT SetSprite(QLibSprite* sprite, uint32_t time) override;
    HRESULT FinishChange() override;
    bool IsChanging() override;
    HRESULT SetPlaneInfo(const PlaneInfo* info) override;

    void OnStart() override;
    void Update() override;
    void OnEnd() override;

    QLibSprite* GetCurrent() const { return m_current.Get(); }
    QLibSprite* GetIncoming() const { return m_incoming.Get(); }
    const PlaneInfo& GetPlaneInfo() const { return m_planeInfo; }
    uint32_t GetChangeTime() const { return m_changeTime; }

    // Alphas of the two pictures at elapsed time e of a change of T ms (exposed for
    // tests): the incoming one fading in to `target`, the current one fading out from
    // `full`.
    static uint8_t IncomingAlphaAt(uint32_t T, int32_t e, uint8_t target);
    static uint8_t CurrentAlphaAt(uint32_t T, int32_t e, uint8_t full);
    // The logical screen height the plane's y is measured from (1200 when unknown).
    static int32_t ScreenHeight(QLibJob* job);

private:
    ref_ptr<QLibSprite> m_current;
    ref_ptr<QLibSprite> m_incoming;
    uint8_t m_currentAlpha = 0;
    uint8_t m_incomingAlpha = 0;
    QLibTimeCounter m_clock;
    uint32_t m_changeTime = 0;
    bool m_changing = false;
    PlaneInfo m_planeInfo;
};
