/*
 * Turns decoration markup into a FontSetting and passes it to the process-wide font maker.
 * CreateFontSetting makes the font and calls ReadFontSetting, which parses first and then
 * registers; ParseFontSetting needs neither a font nor a maker. Each known tag fills its own
 * fields and its own nibble of the flags, so different tags may stand in any order and a repeated
 * tag replaces the earlier one.
 */
#include "sprite/font_setting.h"

#include <cstdio>
#include <string>

#include "core/command_string.h"
#include "core/if_singleton.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"

void WriteBigEndian32(uint8_t* destination, uint32_t value) {
    destination[0] = uint8_t(value >> 24);
    destination[1] = uint8_t(value >> 16);
    destination[2] = uint8_t(value >> 8);
    destination[3] = uint8_t(value);
}

namespace {

// "%x" of the attribute into value; false (value unchanged) when absent or not hex.
bool ReadHex(const NamedStringMap& tag, const char* key, uint32_t* value) {
    auto it = tag.attributes.find(key);
    if (it == tag.attributes.end()) return false;
    unsigned int v = 0;
    if (std::sscanf(it->second.c_str(), "%x", &v) != 1) return false;
    *value = v;
    return true;
}

// A missing or unreadable number counts as 0, so a shadow tag without dx has no horizontal offset.
int32_t ReadInt(const NamedStringMap& tag, const char* key) {
    auto it = tag.attributes.find(key);
    if (it == tag.attributes.end()) return 0;
    int v = 0;
    if (std::sscanf(it->second.c_str(), "%d", &v) != 1) return 0;
    return v;
}

// The two colours of a layer tag: color copies into color2 when it reads, then color2.
// Returns whether they differ.
bool ReadColours(const NamedStringMap& tag, uint32_t start, FontColor* c1, FontColor* c2) {
    // color alone sets both ends, so there is no gradient; color2 alone makes one that begins at
    // start. With start 0x7F and color2=ff0000ff the bytes are 0,0,0,7F and FF,0,0,FF.
    uint32_t a = start, b = start;
    if (ReadHex(tag, "color", &a)) b = a;
    ReadHex(tag, "color2", &b);
    uint8_t bytes[4];
    WriteBigEndian32(bytes, a);
    *c1 = {bytes[0], bytes[1], bytes[2], bytes[3]};
    WriteBigEndian32(bytes, b);
    *c2 = {bytes[0], bytes[1], bytes[2], bytes[3]};
    return a != b;
}

// The whole group is cleared first, or the gradient bit of an earlier tag for the same layer would
// survive. value must lie inside groupMask.
void SetGroup(uint32_t* flags, uint32_t groupMask, uint32_t value) { *flags = (*flags & ~groupMask) | value; }

// A shadow tag into its offset, colours and the flag group at bit shift.
void ReadShadow(const NamedStringMap& tag, int32_t* dx, int32_t* dy, FontColor* c1, FontColor* c2, uint32_t* flags,
                int shift) {
    *dx = ReadInt(tag, "dx");
    *dy = ReadInt(tag, "dy");
    const bool two = ReadColours(tag, 0x7F, c1, c2);
    // With shift 8, two colours give 0x300 (Shadow2 and Shadow2Gradient) and one colour gives
    // 0x100.
    SetGroup(flags, 0xFu << shift, (two ? 0x3u : 0x1u) << shift);
}

}  // namespace

bool ParseFontSetting(const char* markup, FontSetting* out) {
    std::vector<NamedStringMap> tags = ParseCommandString(markup);
    if (tags.empty()) return false;
    // An unknown tag sets nothing but still counts as a tag: markup with no other content gives an
    // all-zero record and true.
    FontSetting s;
    for (const NamedStringMap& tag : tags) {
        if (tag.name == "font") {
            bool two = ReadColours(tag, 0xFFFFFFFFu, &s.textColor, &s.textColor2);
            SetGroup(&s.flags, 0xF, two ? 0x3 : 0x1);
        } else if (tag.name == "shadow") {
            ReadShadow(tag, &s.shadowX, &s.shadowY, &s.shadowColor, &s.shadowColor2, &s.flags, 4);
        } else if (tag.name == "shadow2") {
            ReadShadow(tag, &s.shadow2X, &s.shadow2Y, &s.shadow2Color, &s.shadow2Color2, &s.flags, 8);
        } else if (tag.name == "edge") {
            s.edgeSize = ReadInt(tag, "size");
            bool two = ReadColours(tag, 0x7F, &s.edgeColor, &s.edgeColor2);
            SetGroup(&s.flags, 0xF000, two ? 0x3000 : 0x1000);
        } else if (tag.name == "blur") {
            s.blurX = ReadInt(tag, "x");
            s.blurY = ReadInt(tag, "y");
            SetGroup(&s.flags, 0xF0000, 0x10000);
        }
    }
    *out = s;
    return true;
}

HRESULT ReadFontSetting(const GUID& id, IQFont* font, const char* markup) {
    FontSetting setting;
    if (!ParseFontSetting(markup, &setting)) return QLIB_E_FAIL;
    if (ref_ptr<IQFontMaker> maker = GetFontMaker()) maker->RegisterSetting(id, font, setting);
    return QLIB_S_OK;
}

HRESULT CreateFontSetting(const GUID& id, const char* faceName, int32_t height, const char* markup) {
    ref_ptr<IQFont> font;
    CreateObject(QLibFont::CLSID, font);
    if (font) font->Create(height, faceName, 4);
    // The local font reference ends on return; the maker holds its own.
    return ReadFontSetting(id, font.Get(), markup);
}
