/*
 * Turns the place of a draggable thumb on a vertical track into a scroll value and back. SetRange
 * fixes the value range, the track and the thumb length, which both conversions and the clamp then
 * share. A press records where the pointer and the thumb were, and each later input step with a
 * moved mouse places the thumb from that pair and reports the new value through the callback.
 */
#include "game/scroll_pick.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/parts_picture.h"
#include "shell/input.h"
#include "shell/mouse.h"

namespace {

// a at d = 0 to b at d = span, truncated; the caller keeps d inside 0 .. span - 1.
int32_t Lerp(int32_t a, int32_t b, int32_t d, int32_t span) {
    // The cast drops the fraction: from 0 to 800 at d = 159 of 320 the sum is about 397.5 and the
    // result 397.
    const float t = static_cast<float>(d) / static_cast<float>(span);
    return static_cast<int32_t>(static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t);
}

}  // namespace

AvgScrollPick::AvgScrollPick(IQBg* picture, AvgUICallback callback, AvgUICallbackStatus status, bool reverse)
    : AVGZoomButton(picture, ButtonType::Push, false),
      m_reverse(reverse),
      m_callback(std::move(callback)),
      m_status(std::move(status)) {
    const RECT frame = PatternRect(picture, 0);
    m_thumbWidth = RectWidth(frame);
    m_thumbHeight = RectHeight(frame);
    m_thumbLength = m_thumbHeight;
    m_zoom = LayerCount(picture, "%zoom") > 0;
}

// With minimum 0, total 1000, page 200 and a track from 100 to 500, the maximum is 800 and a
// stretching thumb gets 400 * 200 / 1000 = 80, if its picture is no taller than that.
void AvgScrollPick::SetRange(int32_t minimum, int32_t total, int32_t trackStart, int32_t trackEnd, int32_t page) {
    m_minimum = minimum;
    m_maximum = std::max(total - page, minimum);
    m_trackStart = trackStart;
    m_trackEnd = trackEnd;
    m_page = page;
    m_ranged = true;
    if (!m_zoom) {
        m_thumbLength = m_thumbHeight;
    } else {
        const int64_t track = int64_t(trackEnd) - trackStart;
        const int64_t content = int64_t(total) - minimum;
        // The thumb is to the track what the page is to the content; a content no longer
        // than its minimum (nothing to scroll) fills the track.
        int64_t length = track;
        if (m_minimum != m_maximum && content > 0) length = track * page / content;
        // The picture's height is the lower limit, but the track is applied last and wins: a
        // picture 40 high on a track of 30 gives 30.
        length = std::max<int64_t>(length, m_thumbHeight);
        length = std::min<int64_t>(length, track);
        m_thumbLength = static_cast<int32_t>(length);
        SetSize(m_thumbWidth, m_thumbLength);
    }
    // Setting the old position again sends it through ClampY, so this must come after the new
    // length and track are stored.
    const float* p = GetPosition();
    SetPosition(static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]), static_cast<int32_t>(p[2]));
}

int32_t AvgScrollPick::ClampY(int32_t y) const {
    if (!m_ranged) return y;
    // A track shorter than the thumb: the thumb's last place wins over the track start.
    return std::min(std::max(y, m_trackStart), m_trackEnd - m_thumbLength);
}

void AvgScrollPick::SetPosition(const float* xyz) {
    SetPosition(static_cast<int32_t>(xyz[0]), static_cast<int32_t>(xyz[1]), static_cast<int32_t>(xyz[2]));
}

void AvgScrollPick::SetPosition(int32_t x, int32_t y, int32_t z) { AVGZoomButton::SetPosition(x, ClampY(y), z); }

void AvgScrollPick::MoveTo(int32_t position) {
    const float* p = GetPosition();
    SetPosition(static_cast<int32_t>(p[0]), position, static_cast<int32_t>(p[2]));
}

// With the track 100 to 500, a thumb of 80 and values 0 to 800, position 180 is 80 of 320 along
// and gives 200, or 600 when reversed. Places off the track give the end values, and Lerp is
// reached only with 0 <= d < span, so it never divides by zero.
int32_t AvgScrollPick::PositionToValue(int32_t position) const {
    const int32_t span = m_trackEnd - m_thumbLength - m_trackStart;
    const int32_t d = position - m_trackStart;
    const int32_t top = m_reverse ? m_maximum : m_minimum;
    const int32_t bottom = m_reverse ? m_minimum : m_maximum;
    if (top == bottom || d < 0) return top;
    if (d >= span) return bottom;
    return Lerp(top, bottom, d, span);
}

// Both directions truncate, so a round trip can lose a little: in the same setup 399 goes to
// position 259, which reads back as 397.
int32_t AvgScrollPick::ValueToPosition(int32_t value) const {
    const int32_t d = value - m_minimum;
    const int32_t span = m_maximum - m_minimum;
    const int32_t first = m_reverse ? m_trackEnd - m_thumbLength : m_trackStart;
    const int32_t last = m_reverse ? m_trackStart : m_trackEnd - m_thumbLength;
    if (first == last || d < 0) return first;
    if (d >= span) return last;
    return Lerp(first, last, d, span);
}

bool AvgScrollPick::OnInput(uint32_t uiFlags, IQMouse* mouse, IQInput* input) {
    // Kept only for the length of the base call, so that an OnPress made from inside it can read
    // the pointer; cleared afterwards so no stale device is used.
    m_frameMouse = mouse;
    m_frameInput = input;
    const bool answer = AVGZoomButton::OnInput(uiFlags, mouse, input);
    m_frameMouse = nullptr;
    m_frameInput = nullptr;
    if (m_dragging && mouse && mouse->IsMoved()) {
        const POINT* at = mouse->GetPos();
        // Keeps the grabbed point under the pointer: thumb at 100, pressed at 110, pointer now at
        // 150 gives 140. This y is not clamped; MoveTo and PositionToValue each limit it
        // themselves.
        const int32_t y = m_pressThumb.y - m_pressMouse.y + (at ? at->y : m_pressMouse.y);
        MoveTo(y);
        // A copy, so the stored record does not gain a value with each report.
        AvgUICallbackStatus report = m_status;
        report.values.push_back(PositionToValue(y));
        FireUICallback(m_callback, report);
    }
    return answer;
}

void AvgScrollPick::OnPress(bool byMouse) {
    AVGZoomButton::OnPress(byMouse);
    m_dragging = true;
    // The pointer as this frame's input step saw it; the input device's copy otherwise.
    const POINT* at = m_frameMouse ? m_frameMouse->GetPos() : nullptr;
    if (!at && m_frameInput) at = m_frameInput->GetMousePos();
    m_pressMouse = at ? *at : POINT{};
    const float* p = GetPosition();
    m_pressThumb = POINT{static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1])};
}

// The drag ends whether or not the release was cancelled, and the thumb is not put back here.
void AvgScrollPick::OnRelease(bool cancelled, bool byMouse) {
    AVGZoomButton::OnRelease(cancelled, byMouse);
    m_dragging = false;
    SetOn(false);
}
