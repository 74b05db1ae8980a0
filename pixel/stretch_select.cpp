#include "pixel/stretch_select.h"

#include "pixel/affine_rows.h"
#include "pixel/stretch_rows.h"

namespace {

void FillRowLocal(uint32_t* dst, int count, uint32_t colour) {
  for (int i = 0; i < count; ++i) dst[i] = colour;
}

void SetColorRowLocal(uint32_t* dst, int count, uint32_t colour) {
  for (int i = 0; i < count; ++i) dst[i] = (dst[i] & 0xff000000u) | (colour & 0x00ffffffu);
}

void Nearest(GeoKernels* k, StretchRowFn s, AffineRowFn a) {
  k->stretch = s;
  k->affine = a;
}

void NearestOpacity(GeoKernels* k, StretchRowOpacityFn s, AffineRowOpacityFn a) {
  k->withOpacity = true;
  k->stretchOpacity = s;
  k->affineOpacity = a;
}

}  // namespace

bool SelectGeoKernels(int op, bool full, bool keep, bool filter, GeoKernels* k) {
  *k = GeoKernels{};
  switch (op) {
    case 0:
      if (full && !keep && filter) {
        k->filtered = true;
        k->edge = GeoEdgeOp::kCopy;
        k->stretchFiltered = StretchRowFilteredCopy;
        k->affine = AffineRowFilteredCopy;
      } else if (!full && !keep && filter) {
        k->filtered = true;
        k->withOpacity = true;
        k->edge = GeoEdgeOp::kCopyOpacity;
        k->stretchFilteredOpacity = StretchRowFilteredCopyOpacity;
        k->affineOpacity = AffineRowFilteredCopyOpacity;
      } else if (full) {
        if (keep) Nearest(k, StretchRowCopyKeepAlpha, AffineRowCopyKeepAlpha);
        else Nearest(k, StretchRowCopy, AffineRowCopy);
      } else {
        if (keep) NearestOpacity(k, StretchRowCopyOpacityKeepAlpha, AffineRowCopyOpacityKeepAlpha);
        else NearestOpacity(k, StretchRowCopyOpacity, AffineRowCopyOpacity);
      }
      return true;
    case 1:
    case 15:
      if (full) Nearest(k, StretchRowOpaque, AffineRowOpaqueToAlpha);
      else if (op == 1) NearestOpacity(k, StretchRowOpaqueToAlphaOpacity, AffineRowOpaqueToAlphaOpacity);
      else NearestOpacity(k, StretchRowOpaqueToPremulOpacity, AffineRowOpaqueToPremulOpacity);
      return true;
    case 2:
      if (full) {
        if (keep) Nearest(k, StretchRowAlphaKeepAlpha, AffineRowAlphaKeepAlpha);
        else Nearest(k, StretchRowAlpha, AffineRowAlpha);
      } else {
        if (keep) NearestOpacity(k, StretchRowAlphaOpacityKeepAlpha, AffineRowAlphaOpacityKeepAlpha);
        else NearestOpacity(k, StretchRowAlphaOpacity, AffineRowAlphaOpacity);
      }
      return true;
    case 3:
      if (full) Nearest(k, StretchRowAlphaToAlpha, AffineRowAlphaToAlpha);
      else NearestOpacity(k, StretchRowAlphaToAlphaOpacity, AffineRowAlphaToAlphaOpacity);
      return true;
    case 11:
      if (full && !keep && filter) {
        k->filtered = true;
        k->edge = GeoEdgeOp::kPremul;
        k->stretchFiltered = StretchRowFilteredPremul;
        k->affine = AffineRowFilteredPremul;
      } else if (!full && !keep && filter) {
        k->filtered = true;
        k->withOpacity = true;
        k->edge = GeoEdgeOp::kPremulOpacity;
        k->stretchFilteredOpacity = StretchRowFilteredPremulOpacity;
        k->affineOpacity = AffineRowFilteredPremulOpacity;
      } else if (full) {
        if (keep) Nearest(k, StretchRowPremulKeepAlpha, AffineRowPremulKeepAlpha);
        else Nearest(k, StretchRowPremul, AffineRowPremul);
      } else {
        if (keep) NearestOpacity(k, StretchRowPremulOpacityKeepAlpha, AffineRowPremulOpacityKeepAlpha);
        else NearestOpacity(k, StretchRowPremulOpacity, AffineRowPremulOpacity);
      }
      return true;
    case 12:
      if (full) Nearest(k, StretchRowPremulToPremul, AffineRowPremulToPremul);
      else NearestOpacity(k, StretchRowPremulToPremulOpacity, AffineRowPremulToPremulOpacity);
      return true;
    case 14:
      if (full) Nearest(k, StretchRowAlphaToPremul, AffineRowAlphaToPremul);
      else NearestOpacity(k, StretchRowAlphaToPremulOpacity, AffineRowAlphaToPremulOpacity);
      return true;
    default:
      return false;
  }
}

GeoFillRowFn GeoFillRow() { return FillRowLocal; }
GeoFillRowFn GeoSetColorRow() { return SetColorRowLocal; }
