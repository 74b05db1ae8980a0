// libpng glue shared by the PNG reader and writer: errors jump back to the caller
// (png_jmpbuf), warnings go to the debug channel, streams are read and written
// through IQStream, and a short read or write is an error.
#pragma once
#include <png.h>

#include "storage/stream.h"

void PngErrorFn(png_structp png, png_const_charp message);
void PngWarningFn(png_structp png, png_const_charp message);
void PngReadFn(png_structp png, png_bytep data, size_t length);
void PngWriteFn(png_structp png, png_bytep data, size_t length);
void PngFlushFn(png_structp png);
