// Feeds arbitrary bytes to the JPEG picture reader.
#include "image/jpeg_loader.h"
#include "picture_reader_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureReader<QLibJPEGLoader>(data, size, false, true);
}
