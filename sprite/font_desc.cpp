/*
 * Turns a font description file into a font object with registered decoration markup.
 * ParseFontDescLines reads the file, ParseFontDescText cuts it into lines, and ParseLine files
 * each line into a FontDescMap. The two loaders need a "font" entry in that map, build the font at
 * the size given there and hand both to BuildFontTags, which adds the picture glyphs to the font
 * and then registers the markup composed by MakeFontTags. What one step passes to the next travels
 * in the map and the font; nothing here is kept between calls.
 */
#include "sprite/font_desc.h"

#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/sjis.h"
#include "sprite/font.h"
#include "sprite/sprite_factories.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace {

// Goes over the line twice: the first pass only finds the key and the start of the value, the
// second splits the value. Each ':' overwrites the key, so "a:b:c" files "c" under "b". A line
// without ':' is all value and goes under the empty key.
void ParseLine(const char* p, const char* end, FontDescMap* out) {
    std::string key, gathered;
    std::vector<std::string> items;
    bool haveColon = false;
    // Advances q past what it takes. A lead byte that is the last byte of the line is taken alone,
    // so q never runs beyond end.
    auto takeCharacter = [&](const char*& q) {
        // A lead byte with a byte after it in the line is one character.
        if (sjis::IsLeadByte(*q) && q + 1 < end) {
            gathered.append(q, 2);
            q += 2;
        } else {
            gathered += *q++;
        }
    };
    // Keys first: everything up to the last ':' outside double-byte characters.
    const char* q = p;
    const char* valueStart = p;
    while (q < end) {
        if (*q == ' ' || *q == '\t') {
            ++q;
        } else if (*q == ':') {
            key = gathered;
            gathered.clear();
            haveColon = true;
            ++q;
            valueStart = q;
        } else {
            takeCharacter(q);
        }
    }
    if (!haveColon) key.clear();
    // The value: items at each ','.
    gathered.clear();
    q = haveColon ? valueStart : p;
    while (q < end) {
        if (*q == ' ' || *q == '\t') {
            ++q;
        } else if (*q == ',') {
            items.push_back(gathered);
            gathered.clear();
            ++q;
        } else {
            takeCharacter(q);
        }
    }
    // The rest counts only when not empty: "a,,b" gives three items, but "a," gives one.
    if (!gathered.empty()) items.push_back(gathered);
    // The key is created even when the line has no items, so a bare "shadow:" still switches the
    // shadow on, with default values.
    std::vector<std::string>& list = (*out)[key];
    list.insert(list.end(), items.begin(), items.end());
}

// The item at the 1-based position, empty when the list is shorter.
std::string Item(const FontDescMap& map, const char* key, size_t position) {
    auto it = map.find(key);
    if (it == map.end() || position == 0 || position > it->second.size()) return {};
    return it->second[position - 1];
}

// Eight digits at most, so that the value fits in 32 bits. A prefix such as "0x" or "#" is
// refused.
bool IsHex(const std::string& s) {
    if (s.empty() || s.size() > 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Takes one optional sign and needs at least one digit after it. The limit of 11 characters is the
// length of "-2147483648".
bool IsDecimal(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i == s.size() || s.size() > 11) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// " name=value" when the value is of the kind, else nothing (the default applies).
std::string Attr(const char* name, const std::string& value, bool hex) {
    // Only digits, hex letters or a sign get into the markup, so an item holding '>' or a space
    // cannot break the tag around it.
    if (hex ? !IsHex(value) : !IsDecimal(value)) return {};
    return std::string(" ") + name + "=" + value;
}

std::string Colours(const FontDescMap& map, const char* key) {
    const std::string c1 = Item(map, key, 1), c2 = Item(map, key, 2);
    std::string out = Attr("color", c1, true);
    // The comparison is by text: a repeated colour adds no "color2", but "ff" and "FF" count as
    // different and give both attributes.
    if (c2 != c1) out += Attr("color2", c2, true);
    return out;
}

void AddPictureGlyph(IQFont* font, uint16_t code, const std::string& name) {
    const std::string path = ConfinedDataPath("parts/font", name);  // stays inside "parts/font/"
    if (path.empty()) {
        QLibSystemLog().Printf("フォントの記述にある画像の名前「%s」を使えません。\n", name.c_str());
        return;
    }
    ref_ptr<IQBg> picture = LoadBg(path.c_str());
    // A null picture makes AddGlyph remove the code's extra glyph. Without metrics they follow
    // from the picture's size: one of 24 x 24 gets advance 24 and ascent 22.
    font->AddGlyph(code, picture.Get(), nullptr);
}

int32_t DecimalValue(const std::string& s) { return IsDecimal(s) ? int32_t(std::strtol(s.c_str(), nullptr, 10)) : 0; }

ref_ptr<IQFont> NewFont(int32_t height, const char* faceName) {
    ref_ptr<IQFont> font;
    CreateObject(QLibFont::CLSID, font);
    // Falls back to building the class directly when CreateObject leaves the pointer null.
    if (!font) font = MakeRef<QLibFont>();
    font->Create(height, faceName, 4);
    return font;
}

// Parses the file and checks its "font" line and size; false when nothing is to be made.
bool ReadDescription(const char* path, FontDescMap* map, int32_t* size) {
    if (!ParseFontDescLines(path, map)) return false;
    if (!map->count("font")) {
        QLibErrorChannel().Printf("フォント記述が無効です。font行が存在しません%s", StreamSourceLine(path).c_str());
        return false;
    }
    *size = DecimalValue(Item(*map, "font", 3));
    // A size of 0 is reported but does not stop the load; only an unreadable file or a missing
    // "font" line does.
    if (*size == 0)
        QLibErrorChannel().Printf("フォント記述が無効です。フォントサイズの指定が不正%s",
                                  StreamSourceLine(path).c_str());
    return true;
}

}  // namespace

void ParseFontDescText(const char* text, size_t size, FontDescMap* out) {
    if (!text) return;
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
        if (lineEnd == end) break;  // a last line without line end is not read
        // CR LF line ends need no special case: the LF after a CR looks like an empty line and is
        // skipped. The "#" must be the first byte; after a space it is ordinary text.
        if (lineEnd > p && *p != '#') ParseLine(p, lineEnd, out);
        p = lineEnd + 1;
    }
}

bool ParseFontDescLines(const char* path, FontDescMap* out) {
    ref_ptr<IQStream> stream = OpenStream(path);
    if (!stream) return false;
    const uint32_t size = stream->GetSize();
    constexpr uint32_t kMaxSize = 1u << 20;  // a description is a few lines
    // Text beyond the cap is ignored. A line cut in two by it is dropped as well, because a line
    // without line end is not read.
    std::vector<char> text(std::min(size, kMaxSize));
    const uint32_t got = text.empty() ? 0 : stream->Read(text.data(), uint32_t(text.size()));
    ParseFontDescText(text.data(), got, out);
    return true;
}

// With "font:ffffff,8080ff,24" and "shadow:0,0,2,2" the result is "<font color=ffffff
// color2=8080ff><shadow color=0 dx=2 dy=2>". The size 24 does not appear, since it is the height
// of the font object.
std::string MakeFontTags(const FontDescMap& map) {
    if (!map.count("font")) return {};
    std::string markup = "<font" + Colours(map, "font") + ">";
    if (map.count("shadow"))
        markup += "<shadow" + Colours(map, "shadow") + Attr("dx", Item(map, "shadow", 3), false) +
                  Attr("dy", Item(map, "shadow", 4), false) + ">";
    if (map.count("edge")) markup += "<edge" + Colours(map, "edge") + Attr("size", Item(map, "edge", 3), false) + ">";
    return markup;
}

std::string MakeBlurTag(const FontDescMap& map) {
    if (!map.count("blur")) return {};
    // The first three items describe an edge and the last two its blur: "blur:0,0,3,2,2" gives
    // "<edge color=0 size=3><blur x=2 y=2>".
    return "<edge" + Colours(map, "blur") + Attr("size", Item(map, "blur", 3), false) + "><blur" +
           Attr("x", Item(map, "blur", 4), false) + Attr("y", Item(map, "blur", 5), false) + ">";
}

bool BuildFontTags(const FontDescMap& map, const GUID& id, IQFont* font) {
    if (!font || !map.count("font")) return false;
    const std::string markup = MakeFontTags(map);
    if (auto it = map.find("gaiji"); it != map.end()) {
        const std::vector<std::string>& list = it->second;
        // Walks the list in pairs of character and picture name; a last character without a name
        // is left out.
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            const std::string& ch = list[i];
            if (ch.empty()) continue;
            // Only the first character of the item counts. The bytes 0x82 0xA0 give the code
            // 0x82A0, a single byte gives a code below 0x100.
            const uint16_t code = ch.size() >= 2 ? uint16_t(uint8_t(ch[0]) << 8 | uint8_t(ch[1])) : uint8_t(ch[0]);
            AddPictureGlyph(font, code, list[i + 1]);
        }
    }
    if (auto it = map.find("gaiji_dash"); it != map.end() && !it->second.empty() && !it->second[0].empty())
        AddPictureGlyph(font, kGaijiDashCode, it->second[0]);
    ReadFontSetting(id, font, markup.c_str());
    return true;
}

bool BuildBlurTag(const FontDescMap& map, const GUID& id, IQFont* font) {
    if (!font || !map.count("blur")) return false;
    return QLibSucceeded(ReadFontSetting(id, font, MakeBlurTag(map).c_str()));
}

void LoadTextFontDesc(const char* path, const GUID& textId, const GUID& backId, const char* faceName,
                      int32_t sizeAdjust, bool* hasBlur) {
    FontDescMap map;
    int32_t size = 0;
    if (!ReadDescription(path, &map, &size)) return;
    ref_ptr<IQFont> font = NewFont(size + sizeAdjust, faceName);
    if (!BuildFontTags(map, textId, font.Get())) return;
    // Both ids get the same font object, so the picture glyphs added above serve the back layer
    // too. When loading stops earlier, *hasBlur keeps the value the caller gave it.
    const bool blur = BuildBlurTag(map, backId, font.Get());
    if (hasBlur) *hasBlur = blur;
}

void LoadMenuFontDesc(const char* path, const GUID& id, const char* faceName) {
    FontDescMap map;
    int32_t size = 0;
    if (!ReadDescription(path, &map, &size)) return;
    ref_ptr<IQFont> font = NewFont(size, faceName && *faceName ? faceName : "ＭＳ ゴシック");
    BuildFontTags(map, id, font.Get());
}
