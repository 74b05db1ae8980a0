// Feeds arbitrary bytes to the PGX picture reader.
#include "image/pgx.h"
#include "picture_reader_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureReader<QLibPGXLoader>(data, size, true, false);
}
