// Fuzz target: the table reader on arbitrary bytes (CSV text or a compiled YWV
// table). Every cell of a table that loads is read back through the accessors.
#include <cstdint>
#include <cstdlib>

#include "core/interface_mng.h"
#include "storage/csv_read.h"
#include "storage/stream.h"

namespace {
QLibInterfaceMng* g_manager = nullptr;  // buffers are made by class; lives for the whole run
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_manager) g_manager = new QLibInterfaceMng;
    if (size > 0xFFFFFFFFu) return 0;
    ref_ptr<IQStream> in = MakeRef<QLibMemStream>(data, uint32_t(size));
    QLibCsvRead table;
    if (!table.LoadFromStream(in.Get())) return 0;
    size_t chars = 0;
    for (int32_t r = 0; r <= table.GetRowCount(); ++r) {
        for (int32_t c = 0; c <= table.GetCellCount(r); ++c) {
            chars += table.GetString(c, r).size();
            chars += size_t(table.GetInt(c, r)) & 1;
            chars += table.GetFloat(c, r) > 0 ? 1 : 0;
        }
    }
    if (chars == size_t(-1)) std::abort();
    return 0;
}
