/*
 * Turns a blend operation, the opacity class and the keep and filter wishes into a matched pair of
 * row functions read from the kernel table. A successful choice fills one stretch pointer and one
 * affine pointer, and two flags tell the caller which fields those are: withOpacity means the
 * pointers that take an opacity argument, filtered means the stretchFiltered ones. The remaining
 * pointers stay null, so the flags must be checked before calling through a field.
 */
#include "pixel/stretch_select.h"

#include "pixel/kernel_install.h"
#include "pixel/pixel_surface.h"

namespace {

// Leaves filtered and withOpacity untouched, relying on SelectGeoKernels having reset them to
// false.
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
    InitPixelKernels();  // a dispatcher may run before any picture has started the library
    const PixelKernelTable& t = GetPixelKernelTable();
    *k = GeoKernels{};
    // The struct has just been reset, so each case sets only what differs from the defaults, and a
    // reused struct carries nothing over from an earlier call.
    switch (op) {
        case BlendOp::Copy:
            // Keeping the destination alpha wins over filtering: with keep and filter both set,
            // the first two tests fail and a nearest KeepAlpha row is chosen.
            if (full && !keep && filter) {
                k->filtered = true;
                // The edge operation must agree with the row kernel, or pixels at the clamp edge
                // would blend differently from the rest of their row.
                k->edge = GeoEdgeOp::kCopy;
                k->stretchFiltered = t.StretchRowFilteredCopy;
                // A filtered affine row goes in the same field as a nearest one. Stretch needs a
                // separate field because its filtered rows take two source rows and a vertical
                // weight.
                k->affine = t.AffineRowFilteredCopy;
            } else if (!full && !keep && filter) {
                k->filtered = true;
                k->withOpacity = true;
                k->edge = GeoEdgeOp::kCopyOpacity;
                k->stretchFilteredOpacity = t.StretchRowFilteredCopyOpacity;
                k->affineOpacity = t.AffineRowFilteredCopyOpacity;
            } else if (full) {
                if (keep)
                    Nearest(k, t.StretchRowCopyKeepAlpha, t.AffineRowCopyKeepAlpha);
                else
                    Nearest(k, t.StretchRowCopy, t.AffineRowCopy);
            } else {
                if (keep)
                    NearestOpacity(k, t.StretchRowCopyOpacityKeepAlpha, t.AffineRowCopyOpacityKeepAlpha);
                else
                    NearestOpacity(k, t.StretchRowCopyOpacity, t.AffineRowCopyOpacity);
            }
            return true;
        // At full opacity the result is opaque either way, so both operations share one pair of
        // rows. At partial opacity the destination's alpha form matters and they split.
        case BlendOp::OpaqueToAlpha:
        case BlendOp::OpaqueToPremul:
            if (full)
                Nearest(k, t.StretchRowOpaque, t.AffineRowOpaqueToAlpha);
            else if (op == BlendOp::OpaqueToAlpha)
                NearestOpacity(k, t.StretchRowOpaqueToAlphaOpacity, t.AffineRowOpaqueToAlphaOpacity);
            else
                NearestOpacity(k, t.StretchRowOpaqueToPremulOpacity, t.AffineRowOpaqueToPremulOpacity);
            return true;
        case BlendOp::Alpha:
            if (full) {
                if (keep)
                    Nearest(k, t.StretchRowAlphaKeepAlpha, t.AffineRowAlphaKeepAlpha);
                else
                    Nearest(k, t.StretchRowAlpha, t.AffineRowAlpha);
            } else {
                if (keep)
                    NearestOpacity(k, t.StretchRowAlphaOpacityKeepAlpha, t.AffineRowAlphaOpacityKeepAlpha);
                else
                    NearestOpacity(k, t.StretchRowAlphaOpacity, t.AffineRowAlphaOpacity);
            }
            return true;
        // The keep choice is not read here, because these rows compute a new destination alpha
        // from both pixels.
        case BlendOp::AlphaToAlpha:
            if (full)
                Nearest(k, t.StretchRowAlphaToAlpha, t.AffineRowAlphaToAlpha);
            else
                NearestOpacity(k, t.StretchRowAlphaToAlphaOpacity, t.AffineRowAlphaToAlphaOpacity);
            return true;
        case BlendOp::Premul:
            if (full && !keep && filter) {
                k->filtered = true;
                k->edge = GeoEdgeOp::kPremul;
                k->stretchFiltered = t.StretchRowFilteredPremul;
                k->affine = t.AffineRowFilteredPremul;
            } else if (!full && !keep && filter) {
                k->filtered = true;
                k->withOpacity = true;
                k->edge = GeoEdgeOp::kPremulOpacity;
                k->stretchFilteredOpacity = t.StretchRowFilteredPremulOpacity;
                k->affineOpacity = t.AffineRowFilteredPremulOpacity;
            } else if (full) {
                if (keep)
                    Nearest(k, t.StretchRowPremulKeepAlpha, t.AffineRowPremulKeepAlpha);
                else
                    Nearest(k, t.StretchRowPremul, t.AffineRowPremul);
            } else {
                if (keep)
                    NearestOpacity(k, t.StretchRowPremulOpacityKeepAlpha, t.AffineRowPremulOpacityKeepAlpha);
                else
                    NearestOpacity(k, t.StretchRowPremulOpacity, t.AffineRowPremulOpacity);
            }
            return true;
        case BlendOp::PremulToPremul:
            if (full)
                Nearest(k, t.StretchRowPremulToPremul, t.AffineRowPremulToPremul);
            else
                NearestOpacity(k, t.StretchRowPremulToPremulOpacity, t.AffineRowPremulToPremulOpacity);
            return true;
        case BlendOp::AlphaToPremul:
            if (full)
                Nearest(k, t.StretchRowAlphaToPremul, t.AffineRowAlphaToPremul);
            else
                NearestOpacity(k, t.StretchRowAlphaToPremulOpacity, t.AffineRowAlphaToPremulOpacity);
            return true;
        // The reset above has already happened, so an unsupported operation leaves every pointer
        // in the struct null.
        default: return false;
    }
}
