// QLibPNGSaver: writes a picture as an 8-bit RGB PNG (picture without alpha) or
// RGBA PNG (with alpha, all five row filters tried), followed by one "tinf" chunk
// per attachment (name, NUL, data) in the picture's attachment order. The options
// are not read. Returns 0 when written, 0x80004005 for a libpng error, a picture
// without storage or a short write.
#pragma once
#include "image/bg_loader.h"

class QLibPNGSaver : public QLibUnknown<IQBgSaver> {
public:
    static constexpr GUID CLSID = BgCodecClsid::PNGSaver;

    HRESULT Save(IQStream* stream, IQBg* picture, const char* options) override;
};
