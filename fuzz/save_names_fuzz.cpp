// Fuzz target: the save screen's text and number handling on arbitrary bytes. The input
// is split at its first NUL into two titles (any CP932, broken double-byte sequences
// included). The title compare must be an order (zero with itself, antisymmetric), a
// cut must be a prefix that fits and never ends inside a double-byte character, a sort
// key of any text must give one of the six orders, and a folder number from the bytes
// must name a folder only for the twelve folders there are.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/sjis.h"
#include "game/save_scan.h"
#include "game/screens/save_item_container.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

void CheckCut(const std::string& text, size_t limit) {
    const std::string cut = CutCp932(text, limit);
    if (cut.size() > limit || text.compare(0, cut.size(), cut) != 0) std::abort();
    // Walking the text by characters must land exactly on the cut's end.
    size_t i = 0;
    while (i < cut.size()) i += (sjis::IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    if (i != cut.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t nul = all.find('\0');
    const std::string a = all.substr(0, nul);
    const std::string b = nul == std::string::npos ? std::string() : all.substr(nul + 1);

    if (CompareCp932NoCase(a, a) != 0 || CompareCp932NoCase(b, b) != 0) std::abort();
    if (Sign(CompareCp932NoCase(a, b)) != -Sign(CompareCp932NoCase(b, a))) std::abort();
    if (Sign(CompareAsciiNoCase(a, b)) != -Sign(CompareAsciiNoCase(b, a))) std::abort();
    for (size_t limit : {size_t(0), size_t(1), size_t(26), a.size() / 2, a.size()}) CheckCut(a, limit);

    const int32_t order = SortOrderFromKey(a);
    if (order < 0 || order >= SaveSortOrder::Count) std::abort();
    if (SortOrderFromKey(SortKeyFromOrder(order)) != order) std::abort();

    if (size >= 4) {
        int32_t index = 0;
        std::memcpy(&index, data, 4);
        SaveStore store;
        store.userFolder = [] { return std::string("/nonexistent-save-root/"); };
        const std::string path = GetSaveFolderPath(store, index, false);
        if (path.empty() != !IsSaveFolderIndex(index, true)) std::abort();
    }
    return 0;
}
