// IQFont / QLibFont: one font face at one size. It hands out the glyph of a
// character code as a white picture whose alpha is the glyph's coverage, or as a
// bare 8-bit coverage buffer, with the glyph's metrics.
//
// Glyph sources, tried in this order: extra glyphs registered for single codes
// (AddGlyph), a loaded pre-rendered "GFNT" font file, and a system outline font
// (platform/glyphs.h) rendered 1-bit at factor times the wanted size and reduced to
// coverage (each set sample adds 256 / factor^2, clamped to 255).
//
// Character codes are CP932: single bytes below 0x100, double bytes as
// lead << 8 | trail.
//
// The GFNT file (little endian): "GFNT", the 16-byte class GUID of QLibFont, u32 N
// records, u32 D data bytes; N records of 24 bytes (u16 code, GlyphMetrics, u16 0,
// u32 offset into the data, u16 stored size, u8 flags (bit 0: LZSS-packed), u8 0);
// then the D data bytes. A glyph's data is its coverage, advance x cellHeight bytes.
// The reader refuses files whose counts, offsets or sizes reach outside the file.
//
// One thread at a time per font.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/buffer.h"
#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/font_setting.h"

class IQStream;
namespace platform {
class GlyphFace;
}

// Glyph codes of the emotion marks and the long dash that scenario text writes as
// "（驚）" ... "（俯）" and "――" (stage/text_markup.h). They lie in the unassigned gap
// between the two kanji levels of CP932, so no outline font has them: the fonts'
// "gaiji" pictures draw them, and without a picture the font draws the written form.
constexpr uint16_t kGaijiFirstCode = 0x9880;
constexpr uint16_t kGaijiDashCode = 0x9887;
// The written form of a glyph code (CP932), or null for any other code.
const char* GaijiMarkText(uint16_t code);

// The description of a system font (the fields of the usual logical font record
// that the engine sets).
struct FontLogFont {
    int32_t height = 1;  // cell height in pixels
    int32_t width = 1;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0x80;  // Shift-JIS
    uint8_t outPrecision = 7;
    uint8_t clipPrecision = 0;
    uint8_t quality = 2;
    uint8_t pitchAndFamily = 0x31;
    char faceName[32] = {};  // CP932, at most 31 bytes and a NUL

    // Copies the name, cut at a character boundary to fit.
    void SetFaceName(const char* name);
};

// One record of a GFNT file, as stored.
struct QLibFontFileIndex {
    uint16_t code = 0;  // 0: empty slot
    GlyphMetrics metrics;
    uint16_t pad = 0;
    uint32_t offset = 0;
    uint16_t storedSize = 0;
    uint8_t flags = 0;  // bit 0: LZSS-packed
    uint8_t pad2 = 0;
};
static_assert(sizeof(QLibFontFileIndex) == 24);

class IQFont : public IUnknown {
public:
    // Reset, then a system font of the face (null: the fixed gothic face) at height
    // pixels, rendered at factor (every caller passes 4).
    virtual HRESULT Create(int32_t height, const char* faceName, int32_t factor) = 0;
    virtual HRESULT CreateIndirect(int32_t height, const FontLogFont* logFont, int32_t factor) = 0;
    // Reads a GFNT file. E_FAIL on a short, foreign or damaged file (the font is then empty).
    virtual HRESULT Load(IQStream* stream) = 0;
    virtual HRESULT LoadFile(const char* path) = 0;
    virtual HRESULT Reset() = 0;
    // (cellWidth, cellHeight); 0 x 0 for file fonts.
    virtual const SIZE* GetCellSize() = 0;
    // False for a file font; for a system font true when it covers Shift-JIS, or for
    // codes below 0x100.
    virtual bool CanDraw(uint16_t code) = 0;
    // True unless a font file is loaded.
    virtual bool IsGdiFont() = 0;
    virtual const char* GetFaceName() = 0;
    // A null picture removes the code's extra glyph. Without metrics they follow from
    // the picture's size w x h: advance w, cellHeight h, ascent h - 2, originX 1,
    // inkWidth w - 2, leading -1.
    virtual HRESULT AddGlyph(uint16_t code, IQBg* picture, const GlyphMetrics* metrics) = 0;
    // Writes the glyphs of the codes (null: every printable single byte and every
    // Shift-JIS double-byte code) as a GFNT file. 1, or E_FAIL when no glyph could be
    // made, a glyph does not fit its record, or the file cannot be written.
    virtual HRESULT SaveFixFontFile(const char* path, const std::vector<uint16_t>* codes) = 0;
    // The glyph as a picture (white, alpha = coverage). E_FAIL for a code without glyph.
    virtual HRESULT GetChar(uint16_t code, IQBg** picture, GlyphMetrics* metrics) = 0;
    // The glyph as a coverage buffer of advance x cellHeight bytes.
    virtual HRESULT GetCharCoverage(uint16_t code, IQBuffer** coverage, GlyphMetrics* metrics) = 0;
};

class QLibFont : public QLibUnknown<IQFont> {
public:
    static constexpr GUID CLSID = MakeGUID("{07543150-28e5-42b1-ad29-6e73e43449c5}");

    QLibFont();
    ~QLibFont() override;
    QLibFont(const QLibFont&) = delete;
    QLibFont& operator=(const QLibFont&) = delete;

    HRESULT Create(int32_t height, const char* faceName, int32_t factor) override;
    HRESULT CreateIndirect(int32_t height, const FontLogFont* logFont, int32_t factor) override;
    HRESULT Load(IQStream* stream) override;
    HRESULT LoadFile(const char* path) override;
    HRESULT Reset() override;
    const SIZE* GetCellSize() override { return &m_cell; }
    bool CanDraw(uint16_t code) override;
    bool IsGdiFont() override { return !m_fileLoaded; }
    const char* GetFaceName() override { return m_logFont.faceName; }
    HRESULT AddGlyph(uint16_t code, IQBg* picture, const GlyphMetrics* metrics) override;
    HRESULT SaveFixFontFile(const char* path, const std::vector<uint16_t>* codes) override;
    HRESULT GetChar(uint16_t code, IQBg** picture, GlyphMetrics* metrics) override;
    HRESULT GetCharCoverage(uint16_t code, IQBuffer** coverage, GlyphMetrics* metrics) override;

    int32_t GetFactor() const { return m_factor; }
    int32_t GetAscent() const { return m_ascent; }
    int32_t GetHalfLeading() const { return m_halfLeading; }

private:
    struct ExtraGlyph {
        GlyphMetrics metrics;
        ref_ptr<IQBg> picture;
    };
    HRESULT InnerGetChar(uint16_t code, IQBuffer** coverage, IQBg** picture, GlyphMetrics* metrics);
    HRESULT GetFileChar(uint16_t code, IQBuffer** coverage, IQBg** picture, GlyphMetrics* metrics);
    HRESULT GetOutlineChar(uint16_t code, IQBuffer** coverage, IQBg** picture, GlyphMetrics* metrics);
    int32_t Rounded(int32_t value) const;

    bool m_fileLoaded = false;
    SIZE m_cell{};
    std::map<uint16_t, ExtraGlyph> m_extraGlyphs;
    FontLogFont m_logFont;
    std::unique_ptr<platform::GlyphFace> m_face;
    int32_t m_ascent = 0;
    int32_t m_halfLeading = 0;
    bool m_coversJapanese = false;
    std::vector<uint8_t> m_fileData;             // the data region of a loaded file
    std::vector<QLibFontFileIndex> m_fileIndex;  // 65,536 slots by code once loaded
    int32_t m_factor = 4;
};

// Writes a white picture with alpha from coverage bytes (width x height, rows back
// to back). Null when the picture cannot be made (a side of 0 gives a 0 x 0 picture
// object without storage).
ref_ptr<IQBg> MakeCoveragePicture(const uint8_t* coverage, int32_t width, int32_t height);

// Hands an object out through an out pointer with one reference added (nothing for a
// null out pointer).
template <class T>
void HandOutRef(const ref_ptr<T>& object, T** out) {
    if (!out) return;
    *out = object.Get();
    if (*out) (*out)->AddRef();
}

// Takes an object handed out with one reference (through an out pointer) into a
// ref_ptr, which then holds that reference.
template <class T>
ref_ptr<T> AdoptRef(T* handedOut) {
    ref_ptr<T> p;
    if (handedOut) {
        p.Reset(handedOut);
        handedOut->Release();
    }
    return p;
}
