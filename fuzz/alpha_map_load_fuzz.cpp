// Feeds arbitrary bytes to the alpha map's CanLoad and Load; a map that loads must
// have exactly width x height values and save back to a file that loads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/alpha_map.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto stream = MakeRef<QLibMemStream>(data, uint32_t(size));
    ref_ptr<IQAlphaMap> map = MakeRef<QLibAlphaMap>();
    const bool can = map->CanLoad(stream.Get());
    if (stream->Tell() != 0) std::abort();
    if (QLibFailed(map->Load(stream.Get()))) return 0;
    if (!can) std::abort();
    const SIZE size2 = *map->GetSize();
    if (map->GetPitch() != size2.cx) std::abort();
    if (size2.cx > 0 && size2.cy > 0 && !map->GetBits()) std::abort();

    auto again = MakeRef<QLibMemStream>();
    if (QLibFailed(map->Save(again.Get()))) std::abort();
    again->Seek(0);
    ref_ptr<IQAlphaMap> copy = MakeRef<QLibAlphaMap>();
    if (QLibFailed(copy->Load(again.Get()))) std::abort();
    const size_t n = size_t(size2.cx) * size_t(size2.cy);
    if (copy->GetSize()->cx != size2.cx || copy->GetSize()->cy != size2.cy) std::abort();
    if (n && std::memcmp(copy->GetBits(), map->GetBits(), n) != 0) std::abort();
    return 0;
}
