/*
 * Turns a character code into a coverage bitmap, a white picture with alpha, or metrics. Codes are
 * looked up first among the added pictures, then in a loaded GFNT file or, without one, in a
 * platform outline face rendered m_factor times too large and averaged down. Create,
 * CreateIndirect and Load start from Reset, so they replace one another and drop added pictures;
 * AddGlyph belongs after them. SaveFixFontFile draws through the same lookup and writes the file
 * format that Load reads.
 */
#include "sprite/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/sjis.h"
#include "platform/glyphs.h"
#include "storage/le_bytes.h"
#include "storage/lzss.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace {

constexpr char kDefaultFace[] = "ＭＳ ゴシック";
constexpr uint8_t kMagic[4] = {'G', 'F', 'N', 'T'};
// 4 magic bytes, 16 GUID bytes, then the record count at 20 and the data size at 24, 4 bytes each.
constexpr size_t kHeaderSize = 28;
// Code at 0, six metrics at 2 to 13, offset at 16, stored size at 20, flags at 22; bytes 14, 15
// and 23 are padding.
constexpr size_t kRecordSize = 24;
// At 16 a sample still weighs 256 / (16 * 16) = 1 in GetOutlineChar; at 17 the division would give
// 0 and glyphs would come out blank.
constexpr int32_t kMaxFactor = 16;

void GuidBytes(const GUID& g, uint8_t out[16]) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(g.Data1 >> (8 * i));
    out[4] = uint8_t(g.Data2);
    out[5] = uint8_t(g.Data2 >> 8);
    out[6] = uint8_t(g.Data3);
    out[7] = uint8_t(g.Data3 >> 8);
    std::memcpy(out + 8, g.Data4, 8);
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(uint8_t* p, uint32_t x) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(x >> (8 * i));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    uint8_t bytes[4];
    Put32(bytes, x);
    v.insert(v.end(), bytes, bytes + 4);
}

QLibFontFileIndex ReadRecord(const uint8_t* p) {
    QLibFontFileIndex r;
    r.code = Get16(p);
    // Walks six int16_t in memory from advance on, as WriteRecord does, so the metrics must stay
    // adjacent and in this order; moving a member changes the file format.
    int16_t* m = &r.metrics.advance;
    for (int i = 0; i < 6; ++i) m[i] = int16_t(Get16(p + 2 + 2 * i));
    r.offset = Get32(p + 16);
    r.storedSize = Get16(p + 20);
    r.flags = p[22];
    return r;
}

void WriteRecord(std::vector<uint8_t>& v, const QLibFontFileIndex& r) {
    Put16(v, r.code);
    const int16_t* m = &r.metrics.advance;
    for (int i = 0; i < 6; ++i) Put16(v, uint16_t(m[i]));
    Put16(v, 0);
    Put32(v, r.offset);
    Put16(v, r.storedSize);
    v.push_back(r.flags);
    v.push_back(0);
}

ref_ptr<IQBuffer> NewBuffer(const uint8_t* bytes, size_t size) {
    auto buffer = MakeRef<QLibBuffer>();
    if (!buffer || QLibFailed(buffer->Allocate(uint32_t(size)))) return {};
    if (size) std::memcpy(buffer->GetData(), bytes, size);
    return buffer;
}

// Codes of the default character set: printable single bytes and every Shift-JIS
// double-byte code.
std::vector<uint16_t> DefaultCharacterSet() {
    std::vector<uint16_t> codes;
    for (uint32_t c = 1; c <= 0xFFFE; ++c) {
        if (c < 0x100) {
            if (c >= 32 && c != 127) codes.push_back(uint16_t(c));
            continue;
        }
        uint8_t lead = uint8_t(c >> 8), trail = uint8_t(c);
        // For example 0x8140 is kept and 0x817F is not. Unassigned codes pass too; SaveFixFontFile
        // skips those that give no glyph.
        if (sjis::IsLeadByte(lead) && trail >= 0x40 && trail <= 0xFC && trail != 0x7F) codes.push_back(uint16_t(c));
    }
    return codes;
}

// Renders the written form of a glyph code without a picture ("（驚）", "――") as
// one bitmap: the characters' outlines side by side, each at the pen position the
// advances before it give.
bool RenderWrittenForm(platform::GlyphFace& face, const char* text, platform::GlyphBitmap* out) {
    struct Part {
        platform::GlyphBitmap glyph;
        int32_t pen = 0;
    };
    std::vector<Part> parts;
    int32_t pen = 0;
    for (const char* p = text; *p; p = sjis::NextCharPtr(p)) {
        Part part;
        const uint32_t unicode = platform::Cp932CodeToUnicode(sjis::CharCodeAt(p));
        if (unicode == 0 || !face.Render(unicode, &part.glyph)) return false;
        part.pen = pen;
        pen += std::max(part.glyph.advance, 0);
        parts.push_back(std::move(part));
    }
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool ink = false;
    for (const Part& part : parts) {
        const platform::GlyphBitmap& g = part.glyph;
        if (g.bits.empty() || g.blackBoxX <= 0 || g.blackBoxY <= 0) continue;
        const int32_t l = part.pen + g.originX, t = g.originY;
        // y grows upward here, so top takes the maximum and bottom the minimum. The first inked
        // part sets the box, as starting from 0 could stretch it beyond the ink.
        left = ink ? std::min(left, l) : l;
        right = ink ? std::max(right, l + g.blackBoxX) : l + g.blackBoxX;
        top = ink ? std::max(top, t) : t;
        bottom = ink ? std::min(bottom, t - g.blackBoxY) : t - g.blackBoxY;
        ink = true;
    }
    *out = platform::GlyphBitmap{};
    out->advance = pen;
    if (!ink) return true;
    out->originX = left;
    out->originY = top;
    out->blackBoxX = right - left;
    out->blackBoxY = top - bottom;
    // Rows are padded to 4 bytes: a width of 36 gives (36 + 31) / 32 * 4 = 8.
    out->pitch = (out->blackBoxX + 31) / 32 * 4;
    out->bits.assign(size_t(out->pitch) * size_t(out->blackBoxY), 0);
    for (const Part& part : parts) {
        const platform::GlyphBitmap& g = part.glyph;
        if (g.bits.empty()) continue;
        // Moves the part from its own box into the common one: with left 2, a part at pen 20 and
        // originX 2 starts at column 20.
        const int32_t dx = part.pen + g.originX - left, dy = top - g.originY;
        for (int32_t y = 0; y < g.blackBoxY; ++y)
            for (int32_t x = 0; x < g.blackBoxX; ++x) {
                if (!(g.bits[size_t(y) * size_t(g.pitch) + size_t(x >> 3)] & (0x80 >> (x & 7)))) continue;
                const int32_t ox = x + dx;
                out->bits[size_t(y + dy) * size_t(out->pitch) + size_t(ox >> 3)] |= uint8_t(0x80 >> (ox & 7));
            }
    }
    return true;
}

}  // namespace

// Cuts a long name between characters, not inside a Shift-JIS pair: with a limit of 31, sixteen
// double-byte characters keep fifteen, 30 bytes. The clearing supplies the terminator, and name
// must not point into faceName, which is wiped before it is read.
void FontLogFont::SetFaceName(const char* name) {
    std::memset(faceName, 0, sizeof faceName);
    if (!name) return;
    size_t n = 0;
    const size_t limit = sizeof faceName - 1;
    while (name[n]) {
        // A lead byte right before the terminator counts as one byte, so the scan cannot step over
        // the end.
        size_t step = (sjis::IsLeadByte(name[n]) && name[n + 1]) ? 2 : 1;
        if (n + step > limit) break;
        n += step;
    }
    std::memcpy(faceName, name, n);
}

ref_ptr<IQBg> MakeCoveragePicture(const uint8_t* coverage, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return MakeRef<QLibBg>();  // an empty picture
    ref_ptr<IQBg> bg = CreateBg(width, height, true, false);
    if (!bg) return bg;
    uint32_t** rows = bg->GetRows();
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = rows[y];
        const uint8_t* src = coverage + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) row[x] = uint32_t(src[x]) << 24 | 0xFFFFFFu;
    }
    return bg;
}

QLibFont::QLibFont() { Reset(); }
QLibFont::~QLibFont() = default;

HRESULT QLibFont::Reset() {
    m_face.reset();
    m_fileData.clear();
    m_fileData.shrink_to_fit();
    m_fileIndex.clear();
    m_fileIndex.shrink_to_fit();
    m_extraGlyphs.clear();
    m_logFont = FontLogFont();
    m_logFont.SetFaceName(kDefaultFace);
    m_factor = 4;
    m_cell = SIZE{0, 0};
    m_fileLoaded = false;
    m_ascent = m_halfLeading = 0;
    m_coversJapanese = false;
    return QLIB_S_OK;
}

HRESULT QLibFont::Create(int32_t height, const char* faceName, int32_t factor) {
    Reset();
    // A local copy, because CreateIndirect resets m_logFont before it reads its argument.
    FontLogFont lf = m_logFont;
    lf.SetFaceName(faceName ? faceName : kDefaultFace);
    return CreateIndirect(height, &lf, factor);
}

// height is in output pixels, and the face is opened m_factor times larger. After a failure there
// is no face, so lookups fail, apart from pictures added later, until another create or load
// succeeds.
HRESULT QLibFont::CreateIndirect(int32_t height, const FontLogFont* logFont, int32_t factor) {
    Reset();
    m_factor = std::clamp(factor, 1, kMaxFactor);
    if (logFont) m_logFont = *logFont;
    m_logFont.faceName[sizeof m_logFont.faceName - 1] = 0;
    const int32_t wanted = m_factor * height;
    m_logFont.height = wanted;
    m_logFont.width = 0;
    if (height <= 0 || height > 1024) return QLIB_E_FAIL;
    m_face = platform::GlyphFace::Open(m_logFont.faceName, wanted);
    if (!m_face) return QLIB_E_FAIL;
    // A face whose em is smaller than asked is made again larger by the shortfall.
    int32_t em = m_face->Metrics().height - m_face->Metrics().internalLeading;
    // With height 16 and factor 4, wanted is 64; an em of 56 asks for 64 * 64 / 56 = 73. If that
    // face does not open, the first stays in use.
    if (em > 0 && em < wanted) {
        int32_t larger = int32_t(int64_t(wanted) * wanted / em);
        if (auto face = platform::GlyphFace::Open(m_logFont.faceName, larger)) m_face = std::move(face);
    }
    // Taken only now, because m_face may have been replaced above.
    const platform::GlyphTextMetrics& tm = m_face->Metrics();
    // The width rounds up so the widest character fits, the height rounds down: 66 samples at
    // factor 4 give 17 and 16.
    m_cell.cx = (tm.maxCharWidth + m_factor - 1) / m_factor;
    m_cell.cy = tm.height / m_factor;
    m_ascent = tm.ascent;
    m_halfLeading = tm.internalLeading / 2;
    m_coversJapanese = tm.coversJapanese;
    return QLIB_S_OK;
}

const char* GaijiMarkText(uint16_t code) {
    // Indexed by the distance from kGaijiFirstCode, so the order and number of texts must match
    // the codes up to kGaijiDashCode. RenderWrittenForm walks them as Shift-JIS, so the literals
    // must be compiled in that encoding.
    static const char* const kTexts[] = {"（驚）", "（怒）", "（汗）", "（泣）", "（照）", "（笑）", "（俯）", "――"};
    if (code < kGaijiFirstCode || code > kGaijiDashCode) return nullptr;
    return kTexts[code - kGaijiFirstCode];
}

bool QLibFont::CanDraw(uint16_t code) {
    if (m_fileLoaded || !m_face) return false;
    return m_coversJapanese || code < 0x100;
}

HRESULT QLibFont::AddGlyph(uint16_t code, IQBg* picture, const GlyphMetrics* metrics) {
    if (!picture) {
        m_extraGlyphs.erase(code);
        return QLIB_S_OK;
    }
    ExtraGlyph glyph;
    glyph.picture.Reset(picture);
    if (metrics) {
        glyph.metrics = *metrics;
    } else {
        int32_t w = 0, h = 0;
        picture->GetSize(&w, &h);
        // A 24 by 24 picture gets 24, 24, 22, 1, 22, -1: its full width as the advance, and a
        // black box inset by one pixel on each side.
        glyph.metrics = {int16_t(w), int16_t(h), int16_t(h - 2), 1, int16_t(w - 2), -1};
    }
    m_extraGlyphs[code] = glyph;
    return QLIB_S_OK;
}

// Turns samples into output pixels, to the nearest: at factor 4, 9 gives 2 and 10 gives 3.
int32_t QLibFont::Rounded(int32_t value) const { return (value + (m_factor >> 1)) / m_factor; }

HRESULT QLibFont::GetChar(uint16_t code, IQBg** picture, GlyphMetrics* metrics) {
    return InnerGetChar(code, nullptr, picture, metrics);
}

HRESULT QLibFont::GetCharCoverage(uint16_t code, IQBuffer** coverage, GlyphMetrics* metrics) {
    return InnerGetChar(code, coverage, nullptr, metrics);
}

HRESULT QLibFont::InnerGetChar(uint16_t code, IQBuffer** coverage, IQBg** picture, GlyphMetrics* metrics) {
    if (auto it = m_extraGlyphs.find(code); it != m_extraGlyphs.end()) {
        IQBg* bg = it->second.picture.Get();
        if (coverage) {
            int32_t w = 0, h = 0;
            bg->GetSize(&w, &h);
            std::vector<uint8_t> alpha(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
            uint32_t** rows = bg->GetRows();
            for (int32_t y = 0; rows && y < h; ++y)
                for (int32_t x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = uint8_t(rows[y][x] >> 24);
            HandOutRef(NewBuffer(alpha.data(), alpha.size()), coverage);
        }
        if (picture) HandOutRef(it->second.picture, picture);
        if (metrics) {
            *metrics = it->second.metrics;
            // Adjusts the caller's copy, not the stored metrics. A leading of -1 with a half
            // leading of 8 at factor 4 becomes -1 + 2 = 1.
            metrics->leading = int16_t(metrics->leading + Rounded(m_halfLeading));
        }
        return QLIB_S_OK;
    }
    if (m_fileLoaded) return GetFileChar(code, coverage, picture, metrics);
    return GetOutlineChar(code, coverage, picture, metrics);
}

HRESULT QLibFont::GetFileChar(uint16_t code, IQBuffer** coverage, IQBg** picture, GlyphMetrics* metrics) {
    // Load makes a slot for every 16-bit code, so no range check is needed; code 0 in a slot marks
    // it empty.
    const QLibFontFileIndex& r = m_fileIndex[code];
    if (r.code == 0) return QLIB_E_FAIL;
    const uint32_t raw = uint32_t(r.metrics.advance) * uint32_t(r.metrics.cellHeight);
    ref_ptr<IQBuffer> data;
    if (coverage || picture) {
        // The loader checked that the stored bytes lie inside the data region.
        const uint8_t* stored = m_fileData.data() + r.offset;
        if (r.flags & 1)
            data = UnpackLZSS(stored, r.storedSize, raw);
        else if (r.storedSize == raw)
            data = NewBuffer(stored, raw);
        // MakeCoveragePicture reads width times height bytes without knowing the buffer's size, so
        // a short unpack must stop here.
        if (!data || data->GetSize() != raw) return QLIB_E_FAIL;
        if (picture) {
            ref_ptr<IQBg> bg = MakeCoveragePicture(data->GetData(), r.metrics.advance, r.metrics.cellHeight);
            if (!bg) return QLIB_E_FAIL;
            HandOutRef(bg, picture);
        }
        HandOutRef(data, coverage);
    }
    if (metrics) *metrics = r.metrics;
    return QLIB_S_OK;
}

HRESULT QLibFont::GetOutlineChar(uint16_t code, IQBuffer** coverage, IQBg** picture, GlyphMetrics* metrics) {
    if (!m_face) return QLIB_E_FAIL;
    platform::GlyphBitmap glyph;
    if (const char* written = GaijiMarkText(code)) {
        // The emotion marks and the long dash have no character of their own in any
        // outline font: without a picture they show as written.
        if (!RenderWrittenForm(*m_face, written, &glyph)) return QLIB_E_FAIL;
    } else {
        const uint32_t unicode = platform::Cp932CodeToUnicode(code);
        if (unicode == 0 || !m_face->Render(unicode, &glyph)) return QLIB_E_FAIL;
    }
    // A negative advance counts as 0; an advance wider than a picture can be is refused.
    const int32_t w = Rounded(std::max(glyph.advance, 0));
    const int32_t h = m_cell.cy;
    auto fillMetrics = [&] {
        if (!metrics) return;
        *metrics = {int16_t(w),
                    int16_t(h),
                    int16_t(Rounded(m_ascent)),
                    int16_t(Rounded(glyph.originX)),
                    int16_t(Rounded(glyph.blackBoxX)),
                    int16_t(Rounded(m_halfLeading))};
    };
    // Metrics alone need no bitmap, so even a zero-width character succeeds here, while the size
    // test below refuses it once pixels are wanted.
    if (!coverage && !picture) {
        fillMetrics();
        return QLIB_S_OK;
    }
    if (w <= 0 || w > kMaxPictureSide || h <= 0) return QLIB_E_FAIL;
    std::vector<uint8_t> cov(size_t(w) * size_t(h), 0);
    if (!glyph.bits.empty()) {
        // Every set sample adds 256 / f^2 to the output pixel it falls in.
        const int32_t f = m_factor;
        // Factor 4 gives 16, and 16 set samples sum to 256, clamped to 255 below. Factor 3 gives
        // 28, so a full pixel ends at 252.
        const int32_t step = 256 / (f * f);
        std::vector<int32_t> sum(cov.size(), 0);
        for (int32_t by = 0; by < glyph.blackBoxY; ++by) {
            // Places the row against the baseline: with m_ascent 56 and originY 48, bitmap row 0
            // falls on sample row 8, output row 2 at factor 4.
            const int32_t sy = by + m_ascent - glyph.originY;
            // Must come before the division, which truncates towards zero: sample row -1 would
            // land in output row 0. Columns are tested likewise.
            if (sy < 0) continue;
            const int32_t y = sy / f;
            if (y >= h) break;
            const uint8_t* row = &glyph.bits[size_t(by) * size_t(glyph.pitch)];
            for (int32_t bx = 0; bx < glyph.blackBoxX; ++bx) {
                if (!(row[bx >> 3] & (0x80 >> (bx & 7)))) continue;
                const int32_t sx = bx + glyph.originX;
                if (sx < 0) continue;
                const int32_t x = sx / f;
                if (x >= w) break;
                sum[size_t(y) * size_t(w) + size_t(x)] += step;
            }
        }
        for (size_t i = 0; i < cov.size(); ++i) cov[i] = uint8_t(std::min(sum[i], 255));
    }
    if (picture) {
        ref_ptr<IQBg> bg = MakeCoveragePicture(cov.data(), w, h);
        if (!bg) return QLIB_E_FAIL;
        HandOutRef(bg, picture);
    }
    if (coverage) HandOutRef(NewBuffer(cov.data(), cov.size()), coverage);
    fillMetrics();
    return QLIB_S_OK;
}

// Reads header, records and data in that order into locals and moves them in at the end. A file
// that fails on the way leaves the font in its reset state, not half loaded; the font held before
// is gone either way.
HRESULT QLibFont::Load(IQStream* stream) {
    Reset();
    if (!stream) return QLIB_E_FAIL;
    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) != kHeaderSize) return QLIB_E_FAIL;
    uint8_t guid[16];
    GuidBytes(CLSID, guid);
    if (std::memcmp(header, kMagic, 4) != 0 || std::memcmp(header + 4, guid, 16) != 0) return QLIB_E_FAIL;
    const uint32_t count = Get32(header + 20);
    const uint32_t dataSize = Get32(header + 24);
    // Counts and sizes are bounded by what the stream holds before anything is allocated.
    const uint64_t left = uint64_t(stream->GetSize()) - std::min<uint64_t>(stream->GetSize(), stream->Tell());
    // In 64 bits the product cannot wrap: even the largest count times 24 stays below 2^37.
    if (uint64_t(count) * kRecordSize + dataSize > left) return QLIB_E_FAIL;
    std::vector<uint8_t> records(size_t(count) * kRecordSize);
    if (!records.empty() && stream->Read(records.data(), uint32_t(records.size())) != records.size())
        return QLIB_E_FAIL;
    std::vector<uint8_t> data(dataSize);
    if (dataSize && stream->Read(data.data(), dataSize) != dataSize) return QLIB_E_FAIL;
    std::vector<QLibFontFileIndex> index(65536);
    for (uint32_t i = 0; i < count; ++i) {
        QLibFontFileIndex r = ReadRecord(&records[size_t(i) * kRecordSize]);
        if (r.code == 0) continue;
        const bool packed = r.flags & 1;
        // Negative metrics are taken as 0 here; cast straight to unsigned they would give a huge
        // product.
        const uint64_t raw =
            uint64_t(std::max<int16_t>(r.metrics.advance, 0)) * uint64_t(std::max<int16_t>(r.metrics.cellHeight, 0));
        // One bad record refuses the whole file. An unpacked one must hold exactly advance times
        // cell height bytes; a packed one has its size checked in GetFileChar, when it is
        // unpacked.
        if (r.metrics.advance <= 0 || r.metrics.cellHeight <= 0 || uint64_t(r.offset) + r.storedSize > dataSize ||
            (!packed && r.storedSize != raw)) {
            QLibSystemLog().Printf(
                "フォントファイル(GFNT)の%u番目の記録(文字コード%04x)がファイルの外を指しています。\n", i, r.code);
            return QLIB_E_FAIL;
        }
        // A code that occurs twice keeps its last record.
        index[r.code] = r;
    }
    m_fileData = std::move(data);
    m_fileIndex = std::move(index);
    m_fileLoaded = true;
    return QLIB_S_OK;
}

HRESULT QLibFont::LoadFile(const char* path) {
    ref_ptr<IQStream> stream = OpenStream(path);
    if (!stream) {
        Reset();
        return QLIB_E_FAIL;
    }
    return Load(stream.Get());
}

HRESULT QLibFont::SaveFixFontFile(const char* path, const std::vector<uint16_t>* codes) {
    const std::vector<uint16_t> all = codes ? std::vector<uint16_t>() : DefaultCharacterSet();
    const std::vector<uint16_t>& set = codes ? *codes : all;
    std::vector<uint8_t> records, data;
    uint32_t count = 0;
    for (uint16_t code : set) {
        if (code == 0) continue;
        IQBuffer* raw = nullptr;
        GlyphMetrics m;
        if (QLibFailed(GetCharCoverage(code, &raw, &m))) continue;
        // Takes over the reference that GetCharCoverage handed out, so it is released at the end
        // of the round.
        ref_ptr<IQBuffer> coverage = AdoptRef(raw);
        if (!coverage) continue;
        const uint32_t size = coverage->GetSize();
        ref_ptr<IQBuffer> packed = PackLZSS(coverage->GetData(), size);
        // Packing must save more than a fifth: for 384 bytes the bound is 307, so 306 is stored
        // packed and 307 raw.
        const bool usePacked = packed && packed->GetSize() < size * 8ull / 10;
        const uint8_t* bytes = usePacked ? packed->GetData() : coverage->GetData();
        const uint32_t stored = usePacked ? packed->GetSize() : size;
        // The record holds the size in 16 bits and the offset in 32; a 256 by 256 glyph stored
        // raw, 65536 bytes, is one too many.
        if (stored > 0xFFFF || data.size() + stored > 0xFFFFFFFFull) {
            QLibSystemLog().Printf("フォントファイル(GFNT)の文字コード%04xの字形(%uバイト)が記録に収まりません。\n",
                                   code, stored);
            return QLIB_E_FAIL;
        }
        QLibFontFileIndex r;
        r.code = code;
        r.metrics = m;
        // Counted from the start of the data region, not of the file, as Load and GetFileChar
        // expect.
        r.offset = uint32_t(data.size());
        r.storedSize = uint16_t(stored);
        r.flags = usePacked ? 1 : 0;
        WriteRecord(records, r);
        data.insert(data.end(), bytes, bytes + stored);
        ++count;
    }
    // Nothing has been opened yet, so a font that yields no glyph leaves an existing file as it
    // was.
    if (count == 0) return QLIB_E_FAIL;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    GuidBytes(CLSID, header + 4);
    Put32(header + 20, count);
    Put32(header + 24, uint32_t(data.size()));
    QLibFileStream file(path, "wb");
    if (!file.IsOpen()) return QLIB_E_FAIL;
    // The first failed write stops the chain. Success returns 1 rather than QLIB_S_OK, so callers
    // must not compare the result with QLIB_S_OK.
    bool ok = file.Write(header, uint32_t(kHeaderSize)) == kHeaderSize &&
              file.Write(records.data(), uint32_t(records.size())) == records.size() &&
              (data.empty() || file.Write(data.data(), uint32_t(data.size())) == data.size()) && file.Flush() == 0;
    file.Close();
    return ok ? 1 : QLIB_E_FAIL;
}
