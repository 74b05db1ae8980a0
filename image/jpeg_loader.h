// QLibJPEGLoader: reads JPEG files with libjpeg into pictures without alpha (alpha
// bytes 0). Greyscale and CMYK files are converted to RGB by libjpeg.
//
// Before decoding it lets the JGX reader try the stream (a JGX file yields the full
// picture with alpha), unless the option <jgx force=jpeg> is set. APP15 segments
// carry the picture's attachments: each holds one sealed attachment list; the list
// of the last APP15 segment wins (a segment that does not unseal, or whose list is
// damaged, leaves none).
//
// A damaged file, a size of 0 or above the picture cap gives 0x80004005; a file cut
// short is ended with an end-of-image marker and gives what libjpeg decodes.
// libjpeg's warnings go to the debug channel. After a plain-JPEG load, successful or
// not, the stream is back where it was.
#pragma once
#include "image/bg_loader.h"

class QLibJPEGLoader : public QLibBgLoaderBase<IQBgLoader> {
public:
    static constexpr GUID CLSID = BgCodecClsid::JPEGLoader;

    HRESULT CanLoad(IQStream* stream) override;
    // The JPEG frame's size (for a JGX file, the half-size preview), hasAlpha false.
    HRESULT GetInfo(IQStream* stream, BgLoadInfo* info) override;
    HRESULT Load(IQStream* stream, IQBg** out, bool useDIB) override;

protected:
    // Whether the JGX form is tried first (the option text does not say force=jpeg).
    bool TryJgx() const;
};
