// Parses arbitrary cell text as a "$" row. A row the parser accepts holds the name
// with its "$" and no item longer than the parser's limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenario/scenario_player.h"
#include "scenario/sequence_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);  // cells end at the first NUL
    size_t reports = 0;
    SequenceCommand cmd;
    HRESULT r = ParseSequenceCommandText(text.c_str(), cmd, [&](const char*) { ++reports; });
    if (r == QLIB_E_FAIL && (reports != 0 || !cmd.name.empty())) std::abort();
    if (r == QLIB_S_OK) {
        if (reports != 0 || cmd.name.empty() || cmd.name[0] != '$') std::abort();
        if (cmd.name.size() > kSequenceItemLimit) std::abort();
        for (const std::string& p : cmd.params)
            if (p.size() > kSequenceItemLimit) std::abort();
    }
    if (r == QLIB_E_PARSE && reports != 1) std::abort();
    return 0;
}
