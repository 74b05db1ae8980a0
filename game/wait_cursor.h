// AvgWaitCursor: the small animated mark the text window shows after the last
// character of a page while the player is waited for. One child picture sprite steps
// through the frames of "parts/frame/waitcur.png"; the option text of the picture's
// layer "pat" index i is the time of frame i in milliseconds. The animation runs from
// construction on, shown or not. A picture without "pat" entries shows frame 0 and
// does not animate; a missing picture is reported and the cursor draws nothing.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"

class AvgWaitCursor : public QLibSprite {
public:
    AvgWaitCursor();
    ~AvgWaitCursor() override;

    // Moves to the next frame once the current one has been shown longer than its time;
    // the time beyond it is not carried over.
    void Update() override;
    // Width and height of one frame; the sprite's own size without a pattern sprite.
    void GetSize(int32_t* width, int32_t* height) override;
    using QLibSprite::GetSize;

    int32_t GetFrame() const { return m_clock.GetPhase(); }
    const std::vector<int32_t>& GetDurations() const { return m_durations; }

private:
    ref_ptr<QLibSpriteBg> m_pattern;
    QLibTimeCounter m_clock;  // phase = current frame
    std::vector<int32_t> m_durations;
};
