// Glyphs of the installed outline fonts, for the engine's font objects.
//
// A GlyphFace is one face opened by its CP932 face name at a cell height in pixels
// (the height of ascent plus descent, as a font's "character cell" is measured). It
// reports the text metrics the font code reads and renders one character's outline
// as a 1-bit bitmap. Bitmaps follow the usual outline-bitmap conventions: rows top
// first, most significant bit first, each row padded to a multiple of 4 bytes; the
// glyph origin is the left bearing and the distance from the baseline up to the top
// row of the black box.
//
// Face names: the four standard Japanese faces (gothic and mincho, fixed and
// proportional) map to the installed IPA fonts; any other name goes through
// fontconfig's matching with a Japanese language hint. A name that matches no
// installed family opens the fixed gothic face instead (logged once per name).
//
// Objects are independent; one face is used by one thread at a time. Opening and
// closing faces is thread-safe.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct GlyphTextMetrics {
    int32_t height = 0;  // ascent + descent
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;  // height minus the em height
    int32_t maxCharWidth = 0;
    int32_t aveCharWidth = 0;
    bool fixedPitch = false;
    bool coversJapanese = false;  // the face has the kana and common kanji
};

struct GlyphBitmap {
    int32_t advance = 0;        // pen advance in pixels (may be 0)
    int32_t blackBoxX = 0;      // width of the ink box (0 for a glyph without ink)
    int32_t blackBoxY = 0;      // height of the ink box
    int32_t originX = 0;        // left bearing of the ink box
    int32_t originY = 0;        // baseline to the top row of the ink box, upwards positive
    int32_t pitch = 0;          // bytes per row, a multiple of 4
    std::vector<uint8_t> bits;  // blackBoxY rows of pitch bytes; empty without ink
};

class GlyphFace {
public:
    virtual ~GlyphFace() = default;
    // The face for the CP932 name at the given cell height (above 0), or null when no
    // font at all could be opened.
    static std::unique_ptr<GlyphFace> Open(std::string_view cp932FaceName, int32_t cellHeight);

    virtual const GlyphTextMetrics& Metrics() const = 0;
    // The UTF-8 family name of the font that was opened.
    virtual const std::string& FamilyName() const = 0;
    // Renders the character (a Unicode code point). False when the face cannot render
    // it (no such glyph in the font, or a rendering error).
    virtual bool Render(uint32_t codePoint, GlyphBitmap* out) = 0;
};

struct GlyphFamily {
    std::string cp932Name;  // the family name as the engine writes it
    bool fixedPitch = false;
    GlyphTextMetrics metrics;  // at the given reference height
};

// Starts loading the font configuration and the font library on a worker thread, so
// that the first face opens sooner when other start-up work comes in between. Faces
// opened meanwhile wait for it; calling it is optional, and a second call does nothing.
void WarmUpGlyphs();

// Returns once the worker WarmUpGlyphs started is done (at once when none runs). The font
// configuration reads the environment on it: a test that changes the environment waits
// for it first.
void WaitForGlyphWarmUp();

// Waits for that worker, as the first face opened (or family list) and exit do. The
// worker is detached: an end by _exit (the termination watch's) leaves no thread of it
// unjoined. A process calls this before it forks, so that the child does not inherit the
// library's lock held by a worker it does not have.
void EndGlyphWarmUp();

// The installed families that cover Japanese, with their metrics at cellHeight.
std::vector<GlyphFamily> ListJapaneseFamilies(int32_t cellHeight);

// The Unicode code point of a CP932 character code (single bytes below 0x100,
// double bytes as lead << 8 | trail), or 0 when it has none.
uint32_t Cp932CodeToUnicode(uint16_t code);

}  // namespace platform
