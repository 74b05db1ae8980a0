// Feeds arbitrary bytes to the PNG picture reader.
#include "image/png_loader.h"
#include "picture_reader_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureReader<QLibPNGLoader>(data, size, true, true);
}
