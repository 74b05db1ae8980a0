/*
 * Joins libpng's callbacks to the debug channel and to the IQStream stored as its I/O pointer. A
 * failed transfer raises png_error, which ends in PngErrorFn and its jump.
 */
#include "image/png_common.h"

#include "core/diagnostics.h"

void PngErrorFn(png_structp png, png_const_charp message) {
    QLibDebugChannel().Printf("libpng: %s", message ? message : "error");
    // libpng requires that an error handler never returns. The jump runs no destructors, so
    // objects needing one belong outside the frames it leaves.
    png_longjmp(png, 1);
}

void PngWarningFn(png_structp, png_const_charp message) {
    QLibDebugChannel().Printf("libpng: %s", message ? message : "warning");
}

void PngReadFn(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<IQStream*>(png_get_io_ptr(png));
    if (length > 0xFFFFFFFFu || stream->Read(data, static_cast<uint32_t>(length)) != length)
        png_error(png, "the data ends early");
}

void PngWriteFn(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<IQStream*>(png_get_io_ptr(png));
    if (length > 0xFFFFFFFFu || stream->Write(data, static_cast<uint32_t>(length)) != length)
        png_error(png, "short write");
}

// Passed to libpng because a null flush function would select its default, which treats the I/O
// pointer as a FILE*.
void PngFlushFn(png_structp) {}
