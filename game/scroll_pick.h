// The scroll thumb of the game's lists: a zoom button moving along a vertical track,
// whose place along the track stands for a scroll position between a minimum and a
// maximum. While dragged it reports that position (appended to its status record's
// values) each frame the mouse moves. When its picture has a "%zoom" layer the thumb
// stretches to show how much of the content one page is. Main thread only.
#pragma once
#include <cstdint>

#include "game/repeat_button.h"
#include "game/zoom_button.h"

class AvgScrollPick : public AVGZoomButton {
public:
    // reverse: the track's start stands for the maximum (a list read from the bottom up).
    AvgScrollPick(IQBg* picture, AvgUICallback callback, AvgUICallbackStatus status, bool reverse);

    // The value range is minimum .. max(total - page, minimum), the track runs from
    // trackStart to trackEnd along y; the thumb's length follows (see the .cpp) and the
    // thumb is placed again so that it stays on the new track.
    void SetRange(int32_t minimum, int32_t total, int32_t trackStart, int32_t trackEnd, int32_t page);
    // Places the thumb at track coordinate y, clamped to the track.
    void MoveTo(int32_t position);
    // The scroll position of a thumb at track coordinate y, and back.
    int32_t PositionToValue(int32_t position) const;
    int32_t ValueToPosition(int32_t value) const;

    void SetPosition(const float* xyz) override;
    void SetPosition(int32_t x, int32_t y, int32_t z) override;
    bool OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) override;
    void OnPress(bool byMouse) override;
    void OnRelease(bool cancelled, bool byMouse) override;

    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    int32_t GetThumbLength() const { return m_thumbLength; }
    bool IsDragging() const { return m_dragging; }
    bool IsReverse() const { return m_reverse; }
    bool HasZoom() const { return m_zoom; }
    const AvgUICallbackStatus& GetCallbackStatus() const { return m_status; }

private:
    int32_t ClampY(int32_t y) const;

    int32_t m_thumbWidth = 0;
    int32_t m_thumbHeight = 0;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_page = 0;
    int32_t m_thumbLength = 0;
    int32_t m_trackStart = 0;
    int32_t m_trackEnd = 0;
    bool m_reverse = false;
    bool m_zoom = false;
    bool m_ranged = false;  // no track to clamp to before the first SetRange
    bool m_dragging = false;
    POINT m_pressMouse{};
    POINT m_pressThumb{};
    IQMouse* m_frameMouse = nullptr;  // the mouse of the running input step
    IQInput* m_frameInput = nullptr;
    AvgUICallback m_callback;
    AvgUICallbackStatus m_status;
};
