// Feeds arbitrary text (a page restored from a save may carry any) to the effect-line
// parameter grammars. A failure reports exactly once, a success never; a successful
// list has at least one item; nothing reads past the text.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stage/effect_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);  // parameters end at the first NUL
    size_t reports = 0;
    const EffectReportFn report = [&](const char*) { ++reports; };

    EffectParamTable table;
    HRESULT r = ParseEffectParams(report, text.c_str(), &table);
    if (r == QLIB_S_OK ? reports != 0 : reports != 1) std::abort();

    reports = 0;
    std::vector<std::string> items;
    r = ParseEffectValueList(report, text.c_str(), &items);
    if (r == QLIB_S_OK ? (reports != 0 || items.empty()) : reports != 1) std::abort();

    int32_t triple[3];
    ReadEffectTriple(text.c_str(), triple);
    (void)EffectNumber(text.c_str());
    const std::array<std::string, 9> args = SplitMacroArgs(text.c_str());
    size_t total = 0;
    for (const std::string& a : args) total += a.size();
    if (total > text.size()) std::abort();
    return 0;
}
