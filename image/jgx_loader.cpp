/*
 * Wraps the source in a JPEGStream over its APP3 payloads and hands that to a fresh QLibPGXLoader,
 * which then sees one continuous PGX stream. No state is kept between calls, so each one scans the
 * segments again.
 */
#include "image/jgx_loader.h"

#include "image/jgx_stream.h"
#include "image/pgx.h"

namespace {
constexpr uint16_t kApp3 = 0xE3;
}

HRESULT QLibJGXLoader::CanLoad(IQStream* stream) {
    if (!stream) return QLIB_E_FAIL;
    auto js = MakeRef<JPEGStream>(stream, kApp3);
    return MakeRef<QLibPGXLoader>()->CanLoad(js.Get());
}

HRESULT QLibJGXLoader::GetInfo(IQStream* stream, BgLoadInfo* info) {
    if (!stream) return QLIB_E_FAIL;
    auto js = MakeRef<JPEGStream>(stream, kApp3);
    return MakeRef<QLibPGXLoader>()->GetInfo(js.Get(), info);
}

HRESULT QLibJGXLoader::Load(IQStream* stream, IQBg** out, bool useDIB) {
    if (!stream) return QLIB_E_FAIL;
    auto js = MakeRef<JPEGStream>(stream, kApp3);
    return MakeRef<QLibPGXLoader>()->Load(js.Get(), out, useDIB);
}
