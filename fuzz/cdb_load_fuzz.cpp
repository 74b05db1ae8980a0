// Fuzz target: the configuration-tree loader (YWDB) on arbitrary bytes, through a
// stream and through a buffer. A block that loads must save and load again to the
// same size, and dump without trouble.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/interface_mng.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

namespace {
QLibInterfaceMng* Manager() {
    static QLibInterfaceMng* mng = [] {
        RegisterCDBFactoryRows();
        return new QLibInterfaceMng;  // lives for the whole run
    }();
    return mng;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Manager();
    if (size > 0xFFFFFFFFu) return 0;
    ref_ptr<IQCDBNode> node = CreateCDBNode();
    ref_ptr<IQStream> in = MakeRef<QLibMemStream>(data, uint32_t(size));
    uint32_t loaded = node->Load(in.Get());

    ref_ptr<IQBuffer> buffer = CreateBuffer();
    buffer->Allocate(uint32_t(size));
    if (size) std::memcpy(buffer->GetData(), data, size);
    ref_ptr<IQCDBNode> other = CreateCDBNode();
    if (other->LoadFromBuffer(buffer.Get()) != loaded) std::abort();
    if (!loaded) return 0;

    ref_ptr<QLibMemStream> saved = MakeRef<QLibMemStream>();
    uint32_t written = node->Save(saved.Get());
    saved->Seek(0);
    ref_ptr<IQCDBNode> again = CreateCDBNode();
    if (again->Load(saved.Get()) != written) std::abort();
    ref_ptr<QLibMemStream> text = MakeRef<QLibMemStream>();
    node->Dump(text.Get(), 0);
    return 0;
}
