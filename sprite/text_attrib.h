// What a text sprite applies to the characters it queues: the font settings of body
// and ruby characters (FontDesc) and the text attribute (QLibTextAttrib) with its
// alignment, reveal speed and fade, character effector and colour and size overrides.
#pragma once
#include <cstdint>
#include <string>

#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "sprite/font_setting.h"

class QLibTextSpriteEffector;

// The font-maker settings a piece of text uses, with a fixed pitch and a line spacing.
struct FontDesc {
    // Fixed advance in pixels (0: proportional). A double-byte character advances by
    // the pitch and a single-byte one by half of it, the glyph centred in the cell.
    int32_t pitch = 0;
    int32_t lineSpacing = 10;  // pixels below each line
    GUID textSetting = MakeGUID("{583f21a5-7f69-4ecb-a57d-b6eb6ec4ec6c}");
    GUID rubySetting = MakeGUID("{9dc84d2e-3d74-4b61-aca5-3227af9a97e1}");
    // Faces used when a size override builds a font and the setting's font is not a
    // system font.
    std::string textFace = "ＭＳ Ｐ明朝";
    std::string rubyFace = "ＭＳ Ｐ明朝";
};

namespace TextAttribFlag {
enum : uint32_t { BodyColor = 0x1, RubyColor = 0x2, BodySize = 0x4, RubySize = 0x8, Position = 0x10 };
}

namespace TextAlign {
enum : int32_t { Left = 1, Center = 2, Right = 3 };
}

class QLibTextAttrib : public QLibObject {
public:
    QLibTextAttrib() = default;
    QLibTextAttrib(const QLibTextAttrib&) = default;
    QLibTextAttrib& operator=(const QLibTextAttrib&) = default;

    // True when everything that changes how queued text looks or is revealed matches:
    // flags, the text font's pitch, spacing and settings (not its faces), alignment,
    // effector identity, speed, fade, and the override values whose flag is set. The
    // back layer takes no part.
    bool operator==(const QLibTextAttrib& other) const;
    bool operator!=(const QLibTextAttrib& other) const { return !(*this == other); }

    uint32_t flags = 0;
    FontDesc textFont;
    uint8_t backLayerOn = 0;
    FontDesc backLayerFont;
    int32_t alignment = TextAlign::Left;
    ref_ptr<QLibTextSpriteEffector> effector;
    int32_t textSpeed = 0;  // milliseconds per 20 pixels of advance
    int32_t fadeTime = 0;   // milliseconds over which a character fades in
    FontColor bodyColor1, bodyColor2;
    FontColor rubyColor1, rubyColor2;
    int32_t bodySize = 0;
    int32_t rubySize = 0;
    int32_t positionX = 0, positionY = 0;
};
