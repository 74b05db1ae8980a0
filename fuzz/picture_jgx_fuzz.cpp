// Feeds arbitrary bytes to the JGX picture reader.
#include "image/jgx_loader.h"
#include "picture_reader_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureReader<QLibJGXLoader>(data, size, true, true);
}
