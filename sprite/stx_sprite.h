// QLibStxSprite: one character's stand picture on stage. It composes the stand of a
// stand file for a cloth and a face, optionally tints it, and shows it through two
// picture sprites it owns as children: the body, and for faces of several layers a
// face patch that it swaps over time so that the character blinks.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "image/stx_file.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

class QLibStxSprite : public QLibSprite {
public:
    struct BlinkFrame {
        int32_t frame = 0;
        int32_t duration = 0;  // milliseconds
    };

    QLibStxSprite();
    ~QLibStxSprite() override;

    // E_FAIL when the file is null or not open; else keeps it and takes its rectangle
    // as position and size.
    HRESULT SetFile(QLibStxFile* file);
    // Composes the stand of cloth and face and shows it. tint: 0 none, else the colour
    // in the upper 24 bits (red, green, blue from the top) and the opacity in the low
    // 8 bits. The unused argument is kept for callers (they pass 0).
    HRESULT SetStand(const char* cloth, int32_t face, int32_t unused, uint32_t tint);
    // Picks the face patch to show.
    void Update() override;

    // The random source of the blink gaps (tests fix it); null restores the default.
    void SetRandom(std::function<uint32_t()> random);
    const std::vector<BlinkFrame>& GetBlinkFrames() const { return m_blinkFrames; }
    int32_t GetBlinkCycle() const { return m_blinkCycle; }
    QLibSpriteBg* GetBody() { return m_body.Get(); }
    QLibSpriteBg* GetEye() { return m_eye.Get(); }
    const StxStandData& GetStandData() const { return m_standData; }
    QLibTimeCounter& GetBlinkClock() { return m_blinkClock; }

private:
    ref_ptr<QLibSpriteBg> m_body;
    ref_ptr<QLibSpriteBg> m_eye;
    std::vector<BlinkFrame> m_blinkFrames;
    int32_t m_blinkCycle = 0;
    QLibTimeCounter m_blinkClock;
    StxStandData m_standData;
    ref_ptr<QLibStxFile> m_file;
    std::function<uint32_t()> m_random;
};
