// How many processors this process may run on (its affinity mask, else the count the
// system reports), at least 1.
#pragma once
#include <cstdint>

namespace platform {

int32_t ProcessorCount();

}  // namespace platform
