// Feeds arbitrary bytes to the BMP picture reader.
#include "image/bmp_loader.h"
#include "picture_reader_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureReader<QLibBMPLoader>(data, size, false, false);
}
