// QLibBMPLoader: reads uncompressed Windows bitmaps of 16 (x1r5g5b5), 24 and 32 bits
// per pixel, stored bottom first (positive height) or top first (negative height).
// The picture is made without alpha; a 32-bit file's fourth bytes are kept in the
// alpha bytes all the same. A file shorter than its rows is refused.
#pragma once
#include "image/bg_loader.h"

class QLibBMPLoader : public QLibBgLoaderBase<IQBgLoader> {
public:
    static constexpr GUID CLSID = BgCodecClsid::BMPLoader;

    HRESULT CanLoad(IQStream* stream) override;
    // Reports the stored width and height (negative for a top-first file) and
    // hasAlpha for 32 bits per pixel; 0x80004005 when the headers are not all there.
    HRESULT GetInfo(IQStream* stream, BgLoadInfo* info) override;
    // Afterwards the stream stands behind the last row read; after a failure it is
    // put back where it was.
    HRESULT Load(IQStream* stream, IQBg** out, bool useDIB) override;
};
