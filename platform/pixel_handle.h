// The drawing handle of a picture whose storage was asked for as a drawing surface
// (the picture's "DIB" storage). On Linux nothing draws through a device context: the
// handle simply names the picture's own pixels so that the presenter or a glyph
// rasteriser can read and write them in place.
//
// The handle is owned by the picture and lives exactly as long as its storage: a
// Destroy, a Create or a Resize of the picture ends it. The pixels are 32-bit words,
// bytes B, G, R, A in memory, rows top first, `pitch` bytes apart.
#pragma once
#include <cstdint>

namespace platform {

struct PixelHandle {
    uint32_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // bytes per row
};

}  // namespace platform
