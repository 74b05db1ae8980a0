/*
 * Writes a picture twice into one file: a small JPEG that ordinary JPEG readers can show, and the
 * complete picture as PGX bytes in its marker segments. Both parts are built in memory first, so
 * the target stream is not written until the final WriteJpeg call.
 */
#include "image/jgx_saver.h"

#include <algorithm>

#include "image/pgx.h"

HRESULT QLibJGXSaver::Save(IQStream* stream, IQBg* picture, const char* options) {
    const char* text = options ? options : GetDefaultOptions();
    const std::vector<NamedStringMap> elements = ParseCommandString(text);
    if (elements.empty()) return QLIB_E_FAIL;
    if (!stream || !picture || !picture->GetPixels()) return QLIB_E_FAIL;

    const NamedStringMap* jgx = FindBgOption(elements, "jgx");
    const NamedStringMap* jpeg = FindBgOption(elements, "jpeg");
    JpegWriteSettings settings = JpegSettingsFor(jpeg);
    settings.quality = jgx ? LeadingNumber(jgx->Get("quality")) : 30;
    // An empty jpeg quality is passed over, so the jgx value stands; with 50 for jgx and 80 for
    // jpeg, 80 is used.
    if (jpeg && !jpeg->Get("quality").empty()) settings.quality = LeadingNumber(jpeg->Get("quality"));

    // The preview: half size, at least one pixel each way.
    const SIZE* size = picture->GetSizePtr();
    const int32_t pw = std::max<int32_t>(1, size->cx / 2);
    const int32_t ph = std::max<int32_t>(1, size->cy / 2);
    ref_ptr<IQBg> preview = CreateBg(pw, ph, false, false);
    if (!preview) return QLIB_E_FAIL;
    const SIZE dst{pw, ph};
    preview->Blt(picture, 0, 0, 255, nullptr, &dst, nullptr, BgBltMode::Smooth);

    // The full picture as PGX, cut into APP3 payloads.
    auto pgx = MakeRef<QLibMemStream>();
    if (MakeRef<QLibPGXSaver>()->Save(pgx.Get(), picture, nullptr) != 1) return QLIB_E_FAIL;
    const uint32_t total = pgx->GetSize();
    std::vector<JpegMarkerSegment> segments;
    pgx->Seek(0);
    for (uint32_t done = 0; done < total;) {
        // A marker's length field has 16 bits and counts its own two bytes, hence the limit of
        // 65533: 70000 bytes become pieces of 65533 and 4467.
        const uint32_t piece = std::min(total - done, kMaxSegmentPayload);
        JpegMarkerSegment s{0xE3, std::vector<uint8_t>(piece)};
        if (!BgReadExact(pgx.Get(), s.payload.data(), piece)) return QLIB_E_FAIL;
        segments.push_back(std::move(s));
        done += piece;
    }
    return WriteJpeg(stream, preview.Get(), settings, segments);
}
