// SfRotateFade: the new scene turns in from an angle and shrinks from double size into
// place while fading in; on request the old scene turns away and grows.
// SfZoomFade: a camera move between two planes; both planes' pictures are drawn into
// one rectangle that travels and scales from the old framing to the new one while the
// new picture fades in over the old.
#pragma once
#include <cstdint>

#include "stage/fade_common.h"

namespace RotateFlags {
enum : int32_t { TurnNew = 1, TurnOld = 2, Reverse = 4, ZoomNew = 0x10, ZoomOld = 0x20, Interpolate = 0x40 };
}

class SfRotateFade : public FaderPluginBase {
public:
    SfRotateFade(int32_t flags, float turns) : m_flags(flags), m_turns(turns) {}
    // The flags word from the texts of "zoom", "rotate", "reverce" and "interpol".
    static int32_t ParseFlags(const char* zoom, const char* rotate, const char* reverse, const char* interpol);

    void End() override {}
    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;

    float GetProgress() const { return m_progress; }
    // The corners (top-left, top-right, bottom-left, bottom-right) of a w x h picture
    // turned by angle and scaled about the centre.
    static void Corners(int32_t w, int32_t h, float angle, float scale, POINT out[4]);
    // Angles and scales of both scenes at the current progress.
    void Geometry(float* oldAngle, float* newAngle, float* oldScale, float* newScale) const;

private:
    int32_t m_flags;
    float m_turns;
    float m_progress = 0.0f;
};

struct ZoomPlane {
    int32_t x = 0, y = 0;  // offset of the picture's centre from the screen's centre
    float zoomX = 1.0f, zoomY = 1.0f;
    ref_ptr<IQBg> picture;  // may be empty
};

class SfZoomFade : public FaderPluginBase {
public:
    SfZoomFade(const ZoomPlane& from, const ZoomPlane& to) : m_from(from), m_to(to) {}

    void End() override {}
    void Update(uint32_t total, uint32_t elapsed, IQBg* current) override;
    void Draw(IQBg* dest, const RECT* clip, IQBg* current) override;

    float GetProgress() const { return m_progress; }
    // The travelling rectangle for a layer of w x h on a screen of sw x sh.
    RECT Frame(int32_t w, int32_t h, int32_t sw, int32_t sh) const;

private:
    float Mix(float a, float b) const;

    float m_progress = 0.0f;
    ZoomPlane m_from, m_to;
};
