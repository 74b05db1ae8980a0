// A picture of a text laid out on one line, drawn with the text sprite's layout and the
// registered font maker: the picture is as wide and as high as the text plus the margin
// on every side.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "image/bg.h"

// fontId1 names the font setting of the text, fontId2 that of ruby. Tags in the text
// (colours, ruby) are honoured; the text is taken literally otherwise. Returns an empty
// pointer when a font identifier is missing or the picture cannot be made; a null text
// is an empty one.
ref_ptr<IQBg> RenderTextBg(const char* text, int32_t margin, const GUID* fontId1, const GUID* fontId2);
