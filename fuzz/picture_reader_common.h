// Shared body of the picture-reader fuzz targets: CanLoad, GetInfo and Load on the
// bytes; each must keep the stream position it promises and give a picture of the
// size GetInfo reported (when the reader reports the picture's own size).
#pragma once
#include <cstdint>
#include <cstdlib>

#include "image/bg_loader.h"

template <class Loader>
int FuzzPictureReader(const uint8_t* data, size_t size, bool infoIsPictureSize, bool loadRestoresPosition) {
    if (size > (1u << 20)) return 0;
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>(data, static_cast<uint32_t>(size));
    ref_ptr<IQBgLoader> loader = MakeRef<Loader>();
    loader->CanLoad(s.Get());
    if (s->Tell() != 0) std::abort();
    BgLoadInfo info;
    const bool haveInfo = loader->GetInfo(s.Get(), &info) == QLIB_S_OK;
    if (s->Tell() != 0) std::abort();
    // Keep the fuzzer away from pictures of hundreds of megabytes.
    if (haveInfo &&
        (int64_t(info.width) * info.height > (int64_t(1) << 22) || info.width < -4096 || info.height < -4096))
        return 0;
    IQBg* out = nullptr;
    const HRESULT hr = loader->Load(s.Get(), &out, false);
    if (loadRestoresPosition && s->Tell() != 0) std::abort();
    if (hr >= 0) {
        if (!out) std::abort();
        int32_t w = 0, h = 0;
        out->GetSize(&w, &h);
        if (infoIsPictureSize && haveInfo && (w != info.width || h != info.height)) std::abort();
        out->Release();
    } else if (out) {
        std::abort();
    }
    return 0;
}
