// Picture filters: BgFilter renders the source it holds into a destination picture;
// BgFocusOutFilter is the defocus blur: each channel goes through a tone curve that
// lifts highlights and lowers shadows, then every pixel becomes the average over the
// disc dx*dx + dy*dy < radius*radius of the samples that lie inside the picture,
// clipped to 255. The destination is re-created at the source's size without alpha.
#pragma once
#include <array>
#include <cstdint>

#include "core/ref_ptr.h"
#include "image/bg.h"

class BgFilter {
public:
    // A non-null source gets a reference held for the filter's life.
    explicit BgFilter(IQBg* source);
    virtual ~BgFilter() = default;
    BgFilter(const BgFilter&) = delete;
    BgFilter& operator=(const BgFilter&) = delete;

    // Renders the source into dst; the base does nothing.
    virtual void Apply(IQBg* dst) { (void)dst; }

    ref_ptr<IQBg> source;
};

class BgFocusOutFilter : public BgFilter {
public:
    BgFocusOutFilter(IQBg* source, int32_t radius) : BgFilter(source), radius(radius) {}

    // Nothing for a null destination or without a source. Radius 0 copies the source
    // (mode 0 blit onto the cleared destination); a negative radius leaves it cleared.
    void Apply(IQBg* dst) override;

    // The tone curve (T[128] = 135, T[255] = 366).
    static std::array<int32_t, 256> ToneTable();

    int32_t radius;
};
