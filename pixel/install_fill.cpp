/*
 * Stores the portable fills, copies, pixel-format conversions, tone rows, mask helpers and delta
 * decoders in a kernel table. Entry and function share a name except for Pixel24ToPixelRow2.
 */
#include "pixel/convert_rows.h"
#include "pixel/fill_rows.h"
#include "pixel/kernel_install.h"

void InstallFillKernelsC(PixelKernelTable& table) {
    table.FillRow = FillRow;
    table.FillRowLarge = FillRowLarge;
    table.SetColorRow = SetColorRow;
    table.SetAlphaRow = SetAlphaRow;
    table.SetAlphaBytesRow = SetAlphaBytesRow;
    table.ColorKeyRow = ColorKeyRow;
    table.CopyRow = CopyRow;
    table.CopyRowOpaque = CopyRowOpaque;
    table.UnpremultiplyCopyRow = UnpremultiplyCopyRow;
    table.SwapRows = SwapRows;
    table.SwapBytes = SwapBytes;
    table.ReverseRow = ReverseRow;
    table.ReverseBytes = ReverseBytes;
    table.GreyRow = GreyRow;
    table.Grey8ToPixelRow = Grey8ToPixelRow;
    table.PixelToGrey8Row = PixelToGrey8Row;
    table.Pixel24ToGrey8Row = Pixel24ToGrey8Row;
    table.Pixel24ToPixelRow = Pixel24ToPixelRow;
    // One function serves two entries, so an installer that replaces one must replace the other
    // too if they are to stay equal.
    table.Pixel24ToPixelRow2 = Pixel24ToPixelRow;
    table.Pixel555ToPixelRow = Pixel555ToPixelRow;
    table.Pixel555ToGrey8Row = Pixel555ToGrey8Row;
    table.Index1ToByteRow = Index1ToByteRow;
    // The ToIndex rows take no palette, unlike the ToByte and ToPixel rows beside them.
    table.Index1ToIndexRow = Index1ToIndexRow;
    table.Index1ToPixelRow = Index1ToPixelRow;
    table.Index4ToByteRow = Index4ToByteRow;
    table.Index4ToIndexRow = Index4ToIndexRow;
    table.Index4ToPixelRow = Index4ToPixelRow;
    table.Index8ToByteRow = Index8ToByteRow;
    table.Index8ToPixelRow = Index8ToPixelRow;
    // The dither rows also take x and y, so a caller drawing part of a row must pass that part's
    // own position.
    table.PixelTo565DitherRow = PixelTo565DitherRow;
    table.PixelTo555DitherRow = PixelTo555DitherRow;
    table.PixelToPalette676DitherRow = PixelToPalette676DitherRow;
    // The builder fills the 768-byte table that the tone rows then read, so a replacement with
    // another table layout has to replace the builder and its readers together.
    table.BuildToneTable = BuildToneTable;
    table.ToneTableDone = ToneTableDone;
    table.ToneRow = ToneRow;
    table.ToneRowPremul = ToneRowPremul;
    table.MaskLevelRow = MaskLevelRow;
    table.MaskLevelAddRow = MaskLevelAddRow;
    table.SpreadMaskDisc = SpreadMaskDisc;
    table.DeltaDecodeRow3 = DeltaDecodeRow3;
    table.DeltaDecodeRow4 = DeltaDecodeRow4;
    table.Enlarge2xRow = Enlarge2xRow;
    table.Enlarge2xRowReversed = Enlarge2xRowReversed;
    table.AverageRows = AverageRows;
}
