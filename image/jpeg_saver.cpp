/*
 * Turns a picture and an options text into a JPEG stream through libjpeg. Save parses the text,
 * takes the compression settings from the jpeg element and the marker segments from the exif
 * elements, and passes both to WriteJpeg, which checks sizes before anything is written and then
 * runs Compress. Compress feeds libjpeg one converted row at a time, while the destination
 * callbacks move the output to the stream in blocks and remember a failed write until the end.
 * JpegWriteRun owns the state that has to outlive a jump out of libjpeg.
 */
#include "image/jpeg_saver.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

#include "image/jpeg_common.h"
#include "platform/text_encoding.h"

namespace {

// Applies only to a null options text. A text with elements but no jpeg element gets the member
// defaults of JpegWriteSettings instead.
constexpr const char* kDefaultOptions = "<jpeg quality=90 baseline=enable method=slow>";
constexpr uint32_t kOutputBufferSize = 1024;

// Destination manager over a stream; a short write is remembered, not ignored.
struct JpegDestination {
    // Must stay the first member: libjpeg hands the callbacks a jpeg_destination_mgr pointer,
    // which they cast back to the whole JpegDestination.
    jpeg_destination_mgr pub;
    IQStream* stream;
    uint8_t buffer[kOutputBufferSize];
    bool failed;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputBufferSize;
}

// libjpeg calls this when the buffer is full and expects all of it to be written, whatever the
// free count says at that moment. It returns TRUE even after a failed write, since FALSE would
// mean suspension to libjpeg; Compress reports the failure at the end.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (!BgWriteExact(d->stream, d->buffer, kOutputBufferSize)) d->failed = true;
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputBufferSize;
    return TRUE;
}

// Runs from jpeg_finish_compress and writes the part-filled last buffer: with 1000 bytes still
// free, 24 go out. After a jump out of libjpeg it does not run, so bytes still buffered are
// dropped.
void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    const uint32_t used = kOutputBufferSize - static_cast<uint32_t>(d->pub.free_in_buffer);
    if (!BgWriteExact(d->stream, d->buffer, used)) d->failed = true;
}

struct JpegWriteRun {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    JpegDestination dest;
    bool created = false;
    std::vector<uint8_t> row;

    JpegWriteRun() {
        std::memset(&cinfo, 0, sizeof(cinfo));
        std::memset(&dest, 0, sizeof(dest));
    }
    ~JpegWriteRun() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    JpegWriteRun(const JpegWriteRun&) = delete;
    JpegWriteRun& operator=(const JpegWriteRun&) = delete;
};

// The libjpeg part of a save under the error jump. Only run-owned data is touched
// after setjmp; nothing with a destructor lives in this frame.
bool Compress(JpegWriteRun* run, IQStream* stream, IQBg* picture, int32_t width, int32_t height,
              const JpegWriteSettings* settings, const std::vector<JpegMarkerSegment>* segments) {
    jpeg_compress_struct& cinfo = run->cinfo;
    // The error manager and the jump target must both be in place before jpeg_create_compress,
    // which can already raise an error.
    cinfo.err = JpegInitErrorManager(&run->err);
    if (setjmp(run->err.jump)) return false;
    jpeg_create_compress(&cinfo);
    run->created = true;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set, and resets the quantisation tables and DCT method, so the
    // caller's settings have to follow it.
    jpeg_set_defaults(&cinfo);
    run->dest.stream = stream;
    run->dest.failed = false;
    run->dest.pub.init_destination = InitDestination;
    run->dest.pub.empty_output_buffer = EmptyOutputBuffer;
    run->dest.pub.term_destination = TermDestination;
    cinfo.dest = &run->dest.pub;
    // libjpeg brings the quality into 1..100 itself, so 0 acts as 1 and 250 as 100.
    jpeg_set_quality(&cinfo, settings->quality, settings->baseline ? TRUE : FALSE);
    cinfo.dct_method = settings->method == 0 ? JDCT_ISLOW : settings->method == 1 ? JDCT_IFAST : JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    for (const JpegMarkerSegment& s : *segments)
        jpeg_write_marker(&cinfo, s.marker, s.payload.data(), static_cast<unsigned>(s.payload.size()));
    uint32_t** rows = picture->GetRows();
    uint8_t* line = run->row.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(rows[y]);
        for (int32_t x = 0; x < width; ++x) {
            line[x * 3 + 0] = src[x * 4 + 2];
            line[x * 3 + 1] = src[x * 4 + 1];
            line[x * 3 + 2] = src[x * 4 + 0];
        }
        JSAMPROW one[1] = {line};
        jpeg_write_scanlines(&cinfo, one, 1);
    }
    jpeg_finish_compress(&cinfo);
    return !run->dest.failed;
}

void Append16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Append32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Appends the entry count, the entries, the next-IFD zero and the data area of one
// IFD whose data area starts at TIFF offset dataStart; returns the offset after it.
// The entry with tag pointerTag gets the value pointerValue(offset after the data).
uint32_t AppendIfd(std::vector<uint8_t>& out, const std::vector<std::unique_ptr<QLibJPEGSaver::_tagdata>>& tags,
                   uint32_t dataStart, uint32_t pointerTag = 0) {
    std::vector<uint8_t> data;
    uint32_t running = dataStart;
    // The pointer entry names where the next IFD starts: after this data area.
    uint32_t dataSize = 0;
    // The pointer entry may precede entries that still add data, so the size of the data area is
    // summed up first. The test for more than 4 bytes must match the one in the entry loop, or the
    // pointer would miss the next IFD.
    for (const auto& t : tags) {
        const uint32_t bytes = t->GetCount() * t->GetElementSize();
        if (bytes > 4) dataSize += bytes;
    }
    Append16(out, static_cast<uint32_t>(tags.size()));
    for (const auto& t : tags) {
        Append16(out, t->GetTag());
        Append16(out, t->GetType());
        Append32(out, t->GetCount());
        const uint32_t bytes = t->GetCount() * t->GetElementSize();
        if (pointerTag != 0 && t->GetTag() == pointerTag) {
            Append32(out, dataStart + dataSize);
        } else if (bytes > 4) {
            Append32(out, running);
            running += bytes;
            data.insert(data.end(), t->GetData(), t->GetData() + bytes);
        } else if (t->GetData()) {
            // A value of up to 4 bytes sits in the entry itself, zero-filled: an empty ASCII text
            // has count 1 and gives four zero bytes.
            uint8_t field[4] = {};
            std::memcpy(field, t->GetData(), bytes);
            out.insert(out.end(), field, field + 4);
        } else {
            Append32(out, t->GetValue());
        }
    }
    Append32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return running;
}

// UTF-8 to UTF-16LE bytes (characters outside the basic plane as surrogate pairs).
void AppendUtf16(std::vector<uint8_t>& out, const std::string& utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t c = static_cast<uint8_t>(utf8[i]);
        // A byte that starts no complete sequence becomes one question mark and advances one byte,
        // so the loop ends and a character cut off at the end is not read past the text.
        uint32_t cp = '?';
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3F);
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
            cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) |
                 (utf8[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose lower
            // bits 0x200 give 0xDE00.
            cp -= 0x10000;
            Append16(out, 0xD800 + (cp >> 10));
            Append16(out, 0xDC00 + (cp & 0x3FF));
        } else {
            Append16(out, cp);
        }
    }
}

}  // namespace

QLibJPEGSaver::_tagdata_rational::_tagdata_rational(uint16_t tag, uint32_t numerator, uint32_t denominator)
    : _tagdata(tag) {
    BgPutU32(m_bytes, numerator);
    BgPutU32(m_bytes + 4, denominator);
}

// The count covers the 8 prefix bytes too: "ab" gives 8 + 4 = 12, so this value always goes to the
// data area.
QLibJPEGSaver::_tagdata_undefined_u::_tagdata_undefined_u(uint16_t tag, const std::string& cp932) : _tagdata(tag) {
    static const uint8_t kUnicode[8] = {0x55, 0x4E, 0x49, 0x43, 0x4F, 0x44, 0x45, 0x00};
    m_bytes.assign(kUnicode, kUnicode + 8);
    AppendUtf16(m_bytes, platform::Cp932ToUtf8(cp932));
}

const char* QLibJPEGSaver::GetDefaultOptions() { return kDefaultOptions; }

int32_t QLibJPEGSaver::LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping at 2147483648 after each digit keeps v from overflowing on long inputs and still
        // lets a minus sign reach INT32_MIN; a positive value is cut to INT32_MAX below.
        if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

std::string QLibJPEGSaver::TimeText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    // Years of at most four digits keep the result at 19 characters, the fixed length of an EXIF
    // date; the fallback has the same length.
    if (!localtime_r(&t, &local) || local.tm_year + 1900 < 0 || local.tm_year + 1900 > 9999)
        return "    :  :     :  :  ";
    char text[32];
    std::snprintf(text, sizeof(text), "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::vector<JpegMarkerSegment> QLibJPEGSaver::BuildExif(const char* text) {
    std::vector<JpegMarkerSegment> out;
    for (const NamedStringMap& e : ParseCommandString(text ? text : kDefaultOptions)) {
        if (e.name != "exif") continue;
        const std::string comment = e.Get("usercomment") + "\n" + e.Get("artist") + "\n" + e.Get("copyright");
        out.push_back({JPEG_COM, std::vector<uint8_t>(comment.begin(), comment.end())});

        // The Exif signature, then the TIFF header. TIFF offsets count from the first 0x49, six
        // bytes into p; the 8 appended next places IFD0 directly behind the header.
        std::vector<uint8_t> p = {'E', 'x', 'i', 'f', 0, 0, 0x49, 0x49, 0x2A, 0x00};
        Append32(p, 8);
        const std::string time = TimeText(LeadingNumber(e.Get("time")));
        std::vector<std::unique_ptr<_tagdata>> ifd0;
        ifd0.push_back(std::make_unique<_tagdata_ascii>(0x010E, e.Get("description")));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(0x010F, e.Get("maker")));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(0x0131, e.Get("software")));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(0x0132, time));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(0x8298, e.Get("copyright")));
        ifd0.push_back(std::make_unique<_tagdata_rational>(0x011A, 72, 1));
        ifd0.push_back(std::make_unique<_tagdata_rational>(0x011B, 72, 1));
        ifd0.push_back(std::make_unique<_tagdata_short>(0x0128, 2));
        ifd0.push_back(std::make_unique<_tagdata_long>(0x8769, 0));
        // 122 = 8 header bytes + 2 count bytes + 9 entries * 12 + 4 for the next-IFD field; each
        // entry added to ifd0 raises it by 12.
        const uint32_t e0 = AppendIfd(p, ifd0, 122, 0x8769);

        std::vector<std::unique_ptr<_tagdata>> exif;
        exif.push_back(std::make_unique<_tagdata_ascii>(0x9003, time));
        exif.push_back(std::make_unique<_tagdata_ascii>(0x9004, time));
        exif.push_back(std::make_unique<_tagdata_ascii>(0x013B, e.Get("artist")));
        exif.push_back(std::make_unique<_tagdata_undefined_u>(0x9286, e.Get("usercomment")));
        // 54 = 2 + 4 entries * 12 + 4, counted from e0, where this IFD starts. If the other ifd0
        // texts are empty, the date (20 bytes) and two rationals (16) give e0 = 158, and this data
        // area begins at 212.
        AppendIfd(p, exif, e0 + 54);
        out.push_back({JPEG_APP0 + 1, std::move(p)});
    }
    return out;
}

JpegWriteSettings JpegSettingsFor(const NamedStringMap* jpeg) {
    JpegWriteSettings s;
    if (!jpeg) return s;
    const std::string quality = jpeg->Get("quality");
    if (!quality.empty()) s.quality = QLibJPEGSaver::LeadingNumber(quality);
    const std::string baseline = jpeg->Get("baseline");
    // Any other non-empty word turns baseline off; only an empty value keeps the default.
    if (!baseline.empty()) s.baseline = baseline == "enable";
    const std::string method = jpeg->Get("method");
    s.method = method == "slow" ? 0 : method == "fast" ? 1 : 2;
    return s;
}

HRESULT QLibJPEGSaver::WriteJpeg(IQStream* stream, IQBg* picture, const JpegWriteSettings& settings,
                                 const std::vector<JpegMarkerSegment>& segments) {
    if (!stream || !picture || !picture->GetPixels()) return QLIB_E_FAIL;
    const SIZE* size = picture->GetSizePtr();
    if (size->cx <= 0 || size->cy <= 0 || size->cx > JPEG_MAX_DIMENSION || size->cy > JPEG_MAX_DIMENSION)
        return QLIB_E_FAIL;
    // A marker's 16-bit length field counts its own two bytes, so 65535 - 2 = 65533 is the largest
    // payload. Testing before Compress avoids leaving a partial file.
    for (const JpegMarkerSegment& s : segments)
        if (s.payload.size() > kMaxSegmentPayload) return QLIB_E_FAIL;
    // Owned by this frame, not the one that calls setjmp, so a jump skips no destructor and run is
    // released either way.
    auto run = std::make_unique<JpegWriteRun>();
    run->row.resize(size_t(size->cx) * 3);
    const bool ok = Compress(run.get(), stream, picture, size->cx, size->cy, &settings, &segments);
    return ok ? 1 : QLIB_E_FAIL;
}

HRESULT QLibJPEGSaver::Save(IQStream* stream, IQBg* picture, const char* options) {
    const char* text = options ? options : kDefaultOptions;
    const std::vector<NamedStringMap> elements = ParseCommandString(text);
    if (elements.empty()) return QLIB_E_FAIL;
    const JpegWriteSettings settings = JpegSettingsFor(FindBgOption(elements, "jpeg"));
    std::vector<JpegMarkerSegment> segments;
    // This only decides whether an exif element exists; BuildExif parses the text again and makes
    // segments for each one.
    if (FindBgOption(elements, "exif")) segments = BuildExif(text);
    return WriteJpeg(stream, picture, settings, segments);
}
