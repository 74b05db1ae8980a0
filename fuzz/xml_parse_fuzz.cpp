// Parses arbitrary bytes as an XML document; the reader must end on every input.
#include <cstdint>

#include "storage/xml_reader.h"

namespace {
uint32_t CountNodes(const XML_Element& e) {
    uint32_t n = 1;
    for (const auto& child : e.GetChildren()) n += CountNodes(*child);
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>(data, static_cast<uint32_t>(size));
    ref_ptr<XML_Element> root = MakeRef<XML_Element>(nullptr);
    root->Parse(stream.Get(), "");
    (void)CountNodes(*root);
    return 0;
}
