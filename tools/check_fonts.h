// Font settings of the real-window checks: a table of (setting id, height, decoration
// markup) registered with the process-wide font maker in one face.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/guid.h"
#include "sprite/font_setting.h"

namespace windowcheck {

struct FontRow {
    GUID id;
    int32_t height;
    const char* markup;
};

// False at the first setting that could not be made.
template <size_t N>
bool RegisterFontRows(const char* face, const FontRow (&rows)[N]) {
    for (const FontRow& r : rows)
        if (QLibFailed(CreateFontSetting(r.id, face, r.height, r.markup))) return false;
    return true;
}

}  // namespace windowcheck
