// Parses arbitrary cell text as effect tags. Every error is reported exactly once,
// and a success reports nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scenario/sequence_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);  // cells end at the first NUL
    size_t reports = 0;
    std::vector<NamedStringMap> out;
    HRESULT r = ParseEffectCommandText(text.c_str(), out, [&](const char*) { ++reports; });
    if (r == QLIB_S_OK ? reports != 0 : (r != QLIB_E_PARSE || reports != 1)) std::abort();
    for (const NamedStringMap& m : out)
        if (m.name.empty()) std::abort();
    return 0;
}
