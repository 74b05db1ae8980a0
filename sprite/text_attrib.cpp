/*
 * Compares two text attributes field by field, cheapest and most general first, and looks at an
 * override value only where its flag says that it is in use.
 */
#include "sprite/text_attrib.h"

#include "sprite/text_char_container.h"

bool QLibTextAttrib::operator==(const QLibTextAttrib& o) const {
    if (flags != o.flags) return false;
    if (textFont.pitch != o.textFont.pitch || textFont.lineSpacing != o.textFont.lineSpacing ||
        textFont.textSetting != o.textFont.textSetting || textFont.rubySetting != o.textFont.rubySetting)
        return false;
    if (alignment != o.alignment || effector.Get() != o.effector.Get()) return false;
    if (textSpeed != o.textSpeed || fadeTime != o.fadeTime) return false;
    // Both sides have equal flags from here on, so testing this side's bit is enough; values left
    // behind a cleared flag do not count.
    if ((flags & TextAttribFlag::BodyColor) && (bodyColor1 != o.bodyColor1 || bodyColor2 != o.bodyColor2)) return false;
    if ((flags & TextAttribFlag::RubyColor) && (rubyColor1 != o.rubyColor1 || rubyColor2 != o.rubyColor2)) return false;
    if ((flags & TextAttribFlag::BodySize) && bodySize != o.bodySize) return false;
    if ((flags & TextAttribFlag::RubySize) && rubySize != o.rubySize) return false;
    if ((flags & TextAttribFlag::Position) && (positionX != o.positionX || positionY != o.positionY)) return false;
    return true;
}
