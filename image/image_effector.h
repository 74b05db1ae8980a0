// IQImageEffector / QLibImageEffector: decorates a picture's shape (its alpha) with a
// shadow, an edge and a coloured face, into a new picture with alpha.
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/object.h"
#include "image/bg.h"

// No picture object could be created for the effect.
constexpr HRESULT QLIB_E_EFFECT_NO_BG = static_cast<HRESULT>(0x80010004);

// A colour as stored in the settings: bytes red, green, blue, alpha.
struct EffectColour {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    // The pixel word alpha << 24 | red << 16 | green << 8 | blue.
    uint32_t Word() const { return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }
};

struct ImageEffectSettings {
    int32_t faceMode = 0;  // 0 the picture unchanged, 1 one colour, 2 vertical gradient, else no face
    EffectColour faceColour1;
    EffectColour faceColour2;
    int32_t edgeMode = 0;   // 0 none, 1 one colour, 2 vertical gradient
    int32_t edgeWidth = 0;  // thickness in pixels (negative counts as 0)
    EffectColour edgeColour1;
    EffectColour edgeColour2;
    int32_t shadowMode = 0;  // 0 none, 1 one colour, 2 vertical gradient
    int32_t shadowDx = 0;
    int32_t shadowDy = 0;
    EffectColour shadowColour1;
    EffectColour shadowColour2;
};

class IQImageEffector : public IUnknown {
public:
    // A new picture (with alpha, one reference) in *out holding, drawn in this order,
    // the shadow, the edge and the face of picture. 0; QLIB_E_EFFECT_NO_BG when no
    // picture could be made (also for a canvas beyond the picture size limit);
    // 0x80004005 for null arguments or a picture without pixels. *out is only written
    // on success.
    virtual HRESULT Apply(const ImageEffectSettings* settings, IQBg* picture, IQBg** out) = 0;
};

class QLibImageEffector : public QLibUnknown<IQImageEffector> {
public:
    static constexpr GUID CLSID = MakeGUID("{ab2af5e2-0979-40ac-b9d3-faae37c2aa7f}");
    HRESULT Apply(const ImageEffectSettings* settings, IQBg* picture, IQBg** out) override;
};
