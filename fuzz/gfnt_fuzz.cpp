// Fuzz target: the GFNT font file reader on arbitrary bytes; every glyph of a file
// that loads is read as coverage and as a picture.
#include <cstdint>
#include <cstdlib>

#include "core/interface_mng.h"
#include "sprite/font.h"
#include "storage/stream.h"

namespace {
QLibInterfaceMng* g_manager = nullptr;  // lives for the whole run
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_manager) g_manager = new QLibInterfaceMng;
    if (size > 0xFFFFFFFFu) return 0;
    ref_ptr<IQStream> in = MakeRef<QLibMemStream>(data, uint32_t(size));
    QLibFont font;
    if (QLibFailed(font.Load(in.Get()))) return 0;
    // The codes named in the records (a file names few of the 65,536).
    size_t count = size >= 28 ? (size - 28) / 24 : 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < count && i < 4096; ++i) {
        const uint8_t* r = data + 28 + 24 * i;
        const uint16_t code = uint16_t(r[0] | r[1] << 8);
        GlyphMetrics m;
        IQBuffer* cov = nullptr;
        if (QLibSucceeded(font.GetCharCoverage(code, &cov, &m))) {
            ref_ptr<IQBuffer> c = AdoptRef(cov);
            if (c->GetSize() != uint32_t(m.advance) * uint32_t(m.cellHeight)) std::abort();
            for (uint32_t k = 0; k < c->GetSize(); ++k) sum += c->GetData()[k];
        }
        IQBg* pic = nullptr;
        if (QLibSucceeded(font.GetChar(code, &pic, &m))) AdoptRef(pic);
    }
    if (sum == uint64_t(-1)) std::abort();
    return 0;
}
