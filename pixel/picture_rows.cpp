#include "pixel/picture_rows.h"

#include "pixel/kernel_install.h"

void PictureAlphaToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = PictureAlphaToOpaquePixel(dst[i], src[i]);
}

void PictureAlphaOpacityToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i) dst[i] = PictureAlphaOpacityToOpaquePixel(dst[i], src[i], opacity);
}

void PictureOpacityToOpaqueRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t opacity) {
    for (int32_t i = 0; i < count; ++i) dst[i] = PictureOpacityPixel(dst[i], src[i], opacity);
}

void InstallPictureKernelsC(PixelKernelTable& table) {
    table.PictureAlphaToOpaque = PictureAlphaToOpaqueRow;
    table.PictureAlphaOpacityToOpaque = PictureAlphaOpacityToOpaqueRow;
    table.PictureOpacityToOpaque = PictureOpacityToOpaqueRow;
}
