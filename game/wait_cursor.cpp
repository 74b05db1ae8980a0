/*
 * Plays a looping picture animation on a single child sprite. The constructor loads the picture
 * and collects one time per "pat" layer, and Update compares the clock with the current frame's
 * time. The clock's phase holds the frame number, so there is no separate counter to keep in step.
 */
#include "game/wait_cursor.h"

#include "game/parts_picture.h"
#include "game/window_pictures.h"
#include "sprite/sprite_factories.h"

namespace {
constexpr const char* kWaitCursorPicture = "parts/frame/waitcur.png";
}

AvgWaitCursor::AvgWaitCursor() {
    ref_ptr<IQBg> picture = LoadPartsPicture(kWaitCursorPicture);
    m_pattern = CreateSpriteBg();
    if (m_pattern) {
        if (picture) {
            m_pattern->SetBg(picture.Get());
            m_pattern->SetFrame(0);
        }
        m_pattern->SetPivotMode(SpritePivot::CenterX | SpritePivot::CenterY);
        AddChild(m_pattern.Get(), 0);
    }
    const int32_t count = LayerCount(picture.Get(), "pat");
    for (int32_t i = 0; i < count; ++i) m_durations.push_back(LayerOptionNumber(picture.Get(), "pat", i));
    m_clock.Start(0, 0);
}

AvgWaitCursor::~AvgWaitCursor() = default;

void AvgWaitCursor::Update() {
    // Without frame times there is nothing to step through: frame 0 stays.
    if (m_durations.empty()) return;
    const int32_t time = m_clock.GetTime();
    const int32_t frame = m_clock.GetPhase();
    if (time <= m_durations[static_cast<size_t>(frame)]) return;
    // With times {100, 50}, frame 0 gives way at the first update past 100 ms, and frame 1 past 50
    // ms goes back to 0.
    const int32_t next = frame + 1 < static_cast<int32_t>(m_durations.size()) ? frame + 1 : 0;
    m_clock.Start(0, next);
    if (m_pattern) m_pattern->SetFrame(next);
}

void AvgWaitCursor::GetSize(int32_t* width, int32_t* height) {
    if (m_pattern)
        m_pattern->GetSize(width, height);
    else
        QLibSprite::GetSize(width, height);
}
