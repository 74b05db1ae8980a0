// Fuzz target: the decoration markup reader on arbitrary text, then the decoration it
// describes painted around a small glyph (margins, mask, layers and blur).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/interface_mng.h"
#include "sprite/font_maker.h"
#include "sprite/font_setting.h"

namespace {
QLibInterfaceMng* g_manager = nullptr;  // lives for the whole run
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_manager) g_manager = new QLibInterfaceMng;
    const std::string markup(reinterpret_cast<const char*>(data), size);
    FontSetting setting;
    if (!ParseFontSetting(markup.c_str(), &setting)) return 0;
    static QLibFontMaker* maker = new QLibFontMaker;
    static ref_ptr<IQBg> glyph = [] {
        ref_ptr<IQBg> bg = CreateBg(6, 7, true, false);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 6; ++x) bg->GetRows()[y][x] = uint32_t((x * 40 + y * 7) & 0xFF) << 24 | 0xFFFFFF;
        return bg;
    }();
    IQBg* raw = nullptr;
    RECT rect{};
    if (QLibFailed(maker->DecorateGlyph(glyph.Get(), setting, &raw, &rect))) return 0;
    ref_ptr<IQBg> out = AdoptRef(raw);
    int32_t w = 0, h = 0;
    out->GetSize(&w, &h);
    if (rect.left < 0 || rect.top < 0 || rect.right > w || rect.bottom > h) std::abort();
    return 0;
}
