// Fuzz target: the font description parser on arbitrary bytes, then the markup and
// settings built from what it read (extra glyph names included).
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "sprite/font.h"
#include "sprite/font_desc.h"
#include "sprite/font_maker.h"
#include "sprite/sprite_factories.h"

namespace {
QLibInterfaceMng* g_manager = nullptr;  // lives for the whole run
constexpr GUID kId = MakeGUID("{01234567-89ab-cdef-0123-456789abcdef}");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_manager) {
        QLibAddSpriteFactoryRows();
        g_manager = new QLibInterfaceMng;
        RegisterFontMaker(new QLibFontMaker);
        QLibErrorChannel().SetEnabled(false);
    }
    FontDescMap map;
    ParseFontDescText(reinterpret_cast<const char*>(data), size, &map);
    size_t items = 0;
    for (const auto& [key, list] : map) items += key.size() + list.size();
    ref_ptr<QLibFont> font = MakeRef<QLibFont>();
    BuildFontTags(map, kId, font.Get());
    BuildBlurTag(map, kId, font.Get());
    if (items == size_t(-1)) std::abort();
    return 0;
}
