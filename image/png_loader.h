// QLibPNGLoader: reads PNG files with libpng into 32-bit pictures.
//
// Every colour type and bit depth becomes BGRA: palettes and low-depth grey are
// expanded, tRNS becomes alpha, 16-bit samples keep their high byte, grey (with or
// without alpha) is widened to blue = green = red. The alpha flag is on for colour
// types with alpha and for files with tRNS; <png alpha=enable|disable> overrides it.
// Types without alpha get alpha bytes 0 (grey: 255 when the flag is forced on).
//
// Attachments come from "tinf" chunks after the image data (name, NUL, data); a
// chunk without a NUL is skipped, other unknown chunks are dropped.
//
// A damaged file (libpng error, short data, a side above the picture cap) gives
// 0x80004005. Every call leaves the stream where it was.
#pragma once
#include "image/bg_loader.h"

class QLibPNGLoader : public QLibBgLoaderBase<IQBgLoader> {
public:
    static constexpr GUID CLSID = BgCodecClsid::PNGLoader;

    HRESULT CanLoad(IQStream* stream) override;
    // hasAlpha for colour types 4 and 6 only.
    HRESULT GetInfo(IQStream* stream, BgLoadInfo* info) override;
    HRESULT Load(IQStream* stream, IQBg** out, bool useDIB) override;
};

// Reads 8 bytes; true when they are the PNG signature. The position is not put back.
bool IsPngStream(IQStream* stream);
