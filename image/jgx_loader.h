// QLibJGXLoader: reads the full picture of a JGX file, the PGX stream carried in its
// APP3 segments. Made by the JPEG reader; reads no option. Every call leaves the
// stream where it was.
#pragma once
#include "image/jpeg_loader.h"

class QLibJGXLoader : public QLibJPEGLoader {
public:
    HRESULT CanLoad(IQStream* stream) override;
    HRESULT GetInfo(IQStream* stream, BgLoadInfo* info) override;
    HRESULT Load(IQStream* stream, IQBg** out, bool useDIB) override;
};
