// Font description files: small CP932 text files of "key:item,item,..." lines that
// say how a font looks (colours and size, shadow, edge, a blurred edge for a back
// layer, extra glyphs from pictures). The loaders build a font at the described size
// and register its decoration markup with the font maker under the caller's ids.
//
// Lines end at CR or LF; empty lines and lines starting with "#" are skipped, and a
// last line without line end is not read. Spaces and tabs are removed everywhere. A
// double-byte character (a lead byte and the byte after it) is one character, so
// separators inside it do not count; half-width katakana are single bytes. Each ":"
// ends a key; the text after the last ":" is the value, split at ","; every "," ends
// an item (empty ones too), the rest after the last "," counts when not empty. Lines
// of one key append to one list. Items a key reads beyond its list read as empty.
//
// Keys: "font" (colour, colour 2, size), "shadow" (colour, colour 2, dx, dy), "edge"
// (colour, colour 2, size), "blur" (colour, colour 2, size, x, y: a separate back-layer
// setting), "gaiji" (pairs of character and picture name under "parts/font/"),
// "gaiji_dash" (picture of the code 0x9887). Colours must be hexadecimal and numbers
// decimal: an item that is not is left out of the markup (its default applies).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/guid.h"

class IQFont;

using FontDescMap = std::map<std::string, std::vector<std::string>>;

// Parses the text of a description into the map (added to what it holds).
void ParseFontDescText(const char* text, size_t size, FontDescMap* out);
// Reads the file through the stream manager; false when it cannot be opened.
bool ParseFontDescLines(const char* path, FontDescMap* out);

// The decoration markup of "font", "shadow" and "edge" (empty without "font").
std::string MakeFontTags(const FontDescMap& map);
// The markup of "blur" (empty without it).
std::string MakeBlurTag(const FontDescMap& map);

// Registers the "gaiji" and "gaiji_dash" pictures with the font and the markup of
// "font", "shadow" and "edge" under id. False (nothing done) without a font or a
// "font" key.
bool BuildFontTags(const FontDescMap& map, const GUID& id, IQFont* font);
// Registers the "blur" markup under id. False without a font or a "blur" key.
bool BuildBlurTag(const FontDescMap& map, const GUID& id, IQFont* font);

// A text font: height = size + sizeAdjust, decoration under textId, the "blur" line
// under backId (reported through hasBlur when the first registration happened).
void LoadTextFontDesc(const char* path, const GUID& textId, const GUID& backId, const char* faceName,
                      int32_t sizeAdjust, bool* hasBlur);
// A menu, history or common font: height = size; the fixed gothic face when faceName
// is empty; no blur.
void LoadMenuFontDesc(const char* path, const GUID& id, const char* faceName);
