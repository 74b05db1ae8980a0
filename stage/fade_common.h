// Shared pieces of the scene fades: a base for fade plug-ins
// that keeps the progress, draws the exact end frames and reports misuse once.
#pragma once
#include <cstdint>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "shell/scene_fader.h"
#include "stage/ease.h"

namespace fade {

constexpr float kPi = 3.141592f;

// True when all the pictures exist and have storage of one size.
bool SameSize(IQBg* a, IQBg* b);
bool SameSize(IQBg* a, IQBg* b, IQBg* c);
// Copies src into dest within clip (null: all) at opacity 255, pixel for pixel.
void CopyScene(IQBg* dest, IQBg* src, const RECT* clip);

// A frame whose pictures overlap is drawn in bands of kBandRows rows, all its
// pictures clipped to one band before the next: the rows of the band stay in the
// cache from the first picture to the last, where whole pictures one after the
// other would each stream the frame through memory. The blits clip pixel by pixel
// and every pixel sees the same pictures in the same order, so the bytes are those
// of the whole pictures drawn one after the other.
constexpr int32_t kBandRows = 32;
// The part of dest within clip (null: all of dest); empty when there is none.
RECT DrawArea(IQBg* dest, const RECT* clip);
// The bands of area, top to bottom, rows rows each (the last may be shorter):
// band(RECT) for each.
template <class Band>
void ForEachBand(const RECT& area, Band band, int32_t rows = kBandRows) {
    for (int32_t y = area.top; y < area.bottom; y += rows)
        band(RECT{area.left, y, area.right, area.bottom - y < rows ? area.bottom : y + rows});
}

}  // namespace fade

// Base of the fade plug-ins: reference counting, the kept old scene, the latest
// progress, the end frames and a once-only misuse report.
class FaderPluginBase : public QLibUnknown<IQFaderPlugin> {
public:
    uint32_t GetEffectorFlags() override { return 0x3001; }
    void SetOldScene(uint32_t, IQBg* oldScene) override {
        ref_ptr<IQBg> keep(oldScene);
        m_old = keep;
    }
    void SetNewScene(uint32_t, IQBg*, IQBg*) override {}
    void End() override { m_old.Release(); }

protected:
    // Stores the progress of an Update (elapsed clamped to total).
    void Track(uint32_t total, uint32_t elapsed) {
        m_total = total;
        m_elapsed = elapsed > total ? total : elapsed;
        m_updated = true;
    }
    bool AtStart() const { return m_updated && m_elapsed == 0 && m_total > 0; }
    bool AtEnd() const { return m_updated && m_elapsed >= m_total; }
    // Draws the frames that must be exact: the old scene before any time has passed,
    // the new scene once the fade is over, and the nearest of the two when the
    // pictures cannot be mixed (no old scene, sizes that differ). True when it drew.
    bool DrawEnds(IQBg* dest, const RECT* clip, IQBg* current);
    // Writes one line to the system log, the first time only.
    void ReportMisuse(const char* what);

    ref_ptr<IQBg> m_old;
    uint32_t m_total = 0, m_elapsed = 0;
    bool m_updated = false;

private:
    bool m_reported = false;
};
